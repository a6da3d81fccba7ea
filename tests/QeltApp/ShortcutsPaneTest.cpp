#include "QeltApp/settings/ShortcutsPaneView.h"

#include "QeltApp/settings/ModifierKeySetting.h"
#include "QeltApp/settings/SettingsKeys.h"
#include "QeltApp/settings/SettingsStyle.h"
#include "QeltApp/settings/ShortcutRecorder.h"
#include "common/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace qelt;
using HotkeyTarget = ShortcutsPaneState::HotkeyTarget;
using Registration = SettingsContext::HotkeyRegistration;

namespace
{

const StoredShortcut altR { 15, 0x800, "Alt+R" };
const StoredShortcut altT { 17, 0x800, "Alt+T" };
const StoredShortcut ctrlAltJ { 38, 0x1800, "Ctrl+Alt+J" };

// A context whose callbacks write what they were given, in order, and answer
// hotkey registrations from a script (both registered when it runs out).
class ShortcutsPaneTest : public ::testing::Test
{
public:
    UserDefaults defaults;
    QStringList calls;
    std::deque<Registration> registrations;
    QList<HotkeyBindings> registered;
    std::function<void()> inCallback;

    SettingsContext context()
    {
        SettingsContext c;
        c.onHotkeysChanged = [this](const HotkeyBindings& bindings) {
            registered << bindings;
            calls << "hotkeys " + bindings.rewrite.display + " " + bindings.screenshot.display;
            if (registrations.empty()) {
                return Registration { true, true };
            }
            const Registration next = registrations.front();
            registrations.pop_front();
            return next;
        };
        c.onHoldKeyChanged = [this](std::optional<ModifierKey> key) {
            calls << "hold " + (key ? rawValue(*key) : QStringLiteral("none"));
            if (inCallback) {
                inCallback();
            }
        };
        c.onTapKeyChanged = [this](std::optional<ModifierKey> key) {
            calls << "tap " + (key ? rawValue(*key) : QStringLiteral("none"));
            if (inCallback) {
                inCallback();
            }
        };
        c.onShortcutRecording = [this](bool recording) { calls << (recording ? "let go" : "take back"); };
        return c;
    }

    std::unique_ptr<ShortcutsPaneState> state()
    {
        return std::make_unique<ShortcutsPaneState>(context(), defaults);
    }

    void store(const HotkeyBindings& bindings)
    {
        HotkeySetting::save(bindings, defaults);
    }
};

TEST_F(ShortcutsPaneTest, BuildingReadsTheStoresAndCallsNothing)
{
    struct Case {
        const char* what;
        std::optional<QString> hold;
        std::optional<QString> tap;
        std::optional<ModifierKey> holdKey;
        std::optional<ModifierKey> tapKey;
    };
    const Case cases[] = {
        { "nothing stored", std::nullopt, std::nullopt, ModifierKey::control, std::nullopt },
        { "both off", "off", "off", std::nullopt, std::nullopt },
        { "unknown names", "shift", "Control", std::nullopt, std::nullopt },
        { "keys", "command", "control", ModifierKey::command, ModifierKey::control },
        { "a tap key the picker does not offer", "option", "option", ModifierKey::option, ModifierKey::option },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults fresh;
        if (c.hold) {
            fresh.setString(SettingsKeys::holdScreenshot, *c.hold);
        }
        if (c.tap) {
            fresh.setString(SettingsKeys::tapRewrite, *c.tap);
        }
        const QStringList keys = fresh.keys();
        calls.clear();
        ShortcutsPaneView pane(context(), fresh);
        pane.show();
        EXPECT_EQ(pane.state().holdKey(), c.holdKey);
        EXPECT_EQ(pane.state().tapKey(), c.tapKey);
        EXPECT_EQ(pane.state().bindings(), HotkeyBindings::defaults());
        EXPECT_FALSE(pane.state().status());
        // Even the same key for both gestures shows no note until a picker changes.
        EXPECT_FALSE(pane.state().gestureNote());
        EXPECT_EQ(calls, QStringList {});
        EXPECT_EQ(fresh.keys(), keys);
        auto* hold = pane.findChild<QComboBox*>("holdKey");
        auto* tap = pane.findChild<QComboBox*>("tapKey");
        EXPECT_EQ(hold->currentText(), ShortcutsPaneState::choiceLabel(c.holdKey));
        EXPECT_EQ(tap->currentText(), ShortcutsPaneState::choiceLabel(c.tapKey));
    }
}

TEST_F(ShortcutsPaneTest, PickersOfferTheirKeysInOrder)
{
    ShortcutsPaneView pane(context(), defaults);
    const auto texts = [&](const char* name) {
        QStringList list;
        auto* picker = pane.findChild<QComboBox*>(name);
        for (int i = 0; i < picker->count(); ++i) {
            list << picker->itemText(i);
        }
        return list;
    };
    EXPECT_EQ(texts("holdKey"), (QStringList { "关闭", "Ctrl", "Alt", "Super" }));
    EXPECT_EQ(texts("tapKey"), (QStringList { "关闭", "Ctrl", "Super" }));
}

TEST_F(ShortcutsPaneTest, ACombinationTheOtherShortcutHoldsIsRefused)
{
    struct Case {
        const char* what;
        HotkeyTarget target;
        StoredShortcut recorded;
    };
    const Case cases[] = {
        { "Alt+T on the rewrite row", HotkeyTarget::rewrite, altT },
        { "Alt+R on the screenshot row", HotkeyTarget::screenshot, altR },
        // Only the key and the modifiers count, not the text.
        { "same key, other text", HotkeyTarget::rewrite, { 17, 0x800, "⌥T" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        auto pane = state();
        pane->begin(c.target);
        pane->capture(c.recorded, c.target);
        EXPECT_EQ(pane->status(), c.recorded.display + " 已经绑给另一个动作了");
        EXPECT_TRUE(pane->statusIsError());
        EXPECT_FALSE(pane->recording());
        EXPECT_EQ(pane->bindings(), HotkeyBindings::defaults());
        EXPECT_FALSE(defaults.contains(SettingsKeys::hotkeys));
        EXPECT_EQ(calls, QStringList {});
    }
}

TEST_F(ShortcutsPaneTest, ARecordedShortcutIsStoredThenRegistered)
{
    auto pane = state();
    pane->begin(HotkeyTarget::rewrite);
    EXPECT_EQ(pane->status(), "按下新的快捷键…");
    EXPECT_FALSE(pane->statusIsError());
    EXPECT_EQ(pane->recording(), HotkeyTarget::rewrite);
    pane->capture(ctrlAltJ, HotkeyTarget::rewrite);
    const HotkeyBindings expected { ctrlAltJ, altT };
    EXPECT_EQ(pane->bindings(), expected);
    EXPECT_EQ(HotkeySetting::load(defaults), expected);
    EXPECT_EQ(calls, QStringList { "hotkeys Ctrl+Alt+J Alt+T" });
    EXPECT_EQ(pane->status(), "已生效");
    EXPECT_FALSE(pane->statusIsError());
    EXPECT_FALSE(pane->recording());

    // The combination the row already has is not refused: stored and registered again.
    calls.clear();
    pane->begin(HotkeyTarget::screenshot);
    pane->capture(altT, HotkeyTarget::screenshot);
    EXPECT_EQ(calls, QStringList { "hotkeys Ctrl+Alt+J Alt+T" });
    EXPECT_EQ(pane->status(), "已生效");

    // Esc clears the status and changes nothing.
    calls.clear();
    pane->begin(HotkeyTarget::rewrite);
    pane->cancel();
    EXPECT_FALSE(pane->status());
    EXPECT_FALSE(pane->recording());
    EXPECT_EQ(pane->bindings(), expected);
    EXPECT_EQ(calls, QStringList {});
}

// A refused pair goes back to the previous one, stored and registered again;
// the status tells whether the previous pair came back.
TEST_F(ShortcutsPaneTest, ARefusedPairIsRolledBackAndTheRollbackIsChecked)
{
    struct Case {
        const char* what;
        Registration first;
        Registration second;
        const char* status;
        bool logged;
    };
    const Case cases[] = {
        { "the screenshot shortcut refused", { true, false }, { true, true },
            "「截图翻译」的组合注册失败（可能被其他 App 占用），已还原", false },
        { "the rewrite shortcut refused", { false, true }, { true, true },
            "「改写」的组合注册失败（可能被其他 App 占用），已还原", false },
        { "both refused", { false, false }, { true, true }, "「改写」的组合注册失败（可能被其他 App 占用），已还原",
            false },
        { "the previous pair refused too", { true, false }, { true, false },
            "「截图翻译」的组合注册失败（可能被其他 App 占用），原来的快捷键也没能恢复", true },
        { "nothing registers any more", { false, false }, { false, false },
            "「改写」的组合注册失败（可能被其他 App 占用），原来的快捷键也没能恢复", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture logs;
        UserDefaults fresh;
        const HotkeyBindings previous { ctrlAltJ, altT };
        HotkeySetting::save(previous, fresh);
        calls.clear();
        registrations = { c.first, c.second };
        ShortcutsPaneState pane(context(), fresh);
        pane.begin(HotkeyTarget::screenshot);
        pane.capture({ 35, 0x1000, "Ctrl+P" }, HotkeyTarget::screenshot);
        EXPECT_EQ(calls, (QStringList { "hotkeys Ctrl+Alt+J Ctrl+P", "hotkeys Ctrl+Alt+J Alt+T" }));
        EXPECT_EQ(pane.bindings(), previous);
        EXPECT_EQ(HotkeySetting::load(fresh), previous);
        EXPECT_EQ(pane.status(), QString::fromUtf8(c.status));
        EXPECT_TRUE(pane.statusIsError());
        EXPECT_EQ(logs.contains("快捷键还原失败：Ctrl+Alt+J 改写"), c.logged) << logs.lines().join('\n').toStdString();
    }
}

TEST_F(ShortcutsPaneTest, RestoreDefaultsIsOfferedExactlyWhenThePairDiffersFromTheDefaults)
{
    struct Case {
        const char* what;
        std::optional<HotkeyBindings> stored;
        bool enabled;
    };
    const Case cases[] = {
        { "nothing stored", std::nullopt, false },
        { "the defaults stored", HotkeyBindings::defaults(), false },
        { "other texts for the same keys", HotkeyBindings { { 15, 0x800, "⌥R" }, { 17, 0x800, "⌥T" } }, true },
        { "another key", HotkeyBindings { ctrlAltJ, altT }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults fresh;
        if (c.stored) {
            HotkeySetting::save(*c.stored, fresh);
        }
        ShortcutsPaneView pane(context(), fresh);
        EXPECT_EQ(pane.findChild<QPushButton*>("restoreDefaults")->isEnabled(), c.enabled);
    }

    // Pressed while a cap records: the defaults apply, the cap goes on recording.
    store({ ctrlAltJ, altT });
    auto pane = state();
    pane->begin(HotkeyTarget::screenshot);
    calls.clear();
    pane->restoreDefaults();
    EXPECT_EQ(calls, QStringList { "hotkeys Alt+R Alt+T" });
    EXPECT_EQ(HotkeySetting::load(defaults), HotkeyBindings::defaults());
    EXPECT_EQ(pane->status(), "已生效");
    EXPECT_EQ(pane->recording(), HotkeyTarget::screenshot);
    EXPECT_FALSE(pane->canRestoreDefaults());
}

// Each choice is stored, then handed to the running system, then the note
// follows: the callback already finds the key stored and the note not yet changed.
TEST_F(ShortcutsPaneTest, GesturePickersStoreThenCallThenUpdateTheNote)
{
    auto pane = state();
    QStringList seen;
    inCallback = [&] {
        seen << QString("%1/%2 note:%3")
                    .arg(defaults.string(SettingsKeys::holdScreenshot).value_or("-"),
                        defaults.string(SettingsKeys::tapRewrite).value_or("-"), pane->gestureNote().value_or("none"));
    };
    struct Step {
        bool hold;
        std::optional<ModifierKey> key;
        const char* note;
    };
    const Step steps[] = {
        { false, ModifierKey::control, "Ctrl 一个键两用：快按两下改写，按住不放截图翻译" },
        { true, std::nullopt, "" },
        { false, std::nullopt, "" },
        { true, ModifierKey::command, "" },
        { false, ModifierKey::command, "Super 一个键两用：快按两下改写，按住不放截图翻译" },
        { true, ModifierKey::command, "Super 一个键两用：快按两下改写，按住不放截图翻译" },
        { true, ModifierKey::option, "" },
    };
    for (const Step& step : steps) {
        if (step.hold) {
            pane->chooseHoldKey(step.key);
        } else {
            pane->chooseTapKey(step.key);
        }
        EXPECT_EQ(pane->gestureNote().value_or(QString()), QString::fromUtf8(step.note));
    }
    EXPECT_EQ(calls,
        (QStringList {
            "tap control", "hold none", "tap none", "hold command", "tap command", "hold command", "hold option" }));
    EXPECT_EQ(seen,
        (QStringList { "-/control note:none", "off/control note:Ctrl 一个键两用：快按两下改写，按住不放截图翻译",
            "off/off note:none", "command/off note:none", "command/command note:none",
            "command/command note:Super 一个键两用：快按两下改写，按住不放截图翻译",
            "option/command note:Super 一个键两用：快按两下改写，按住不放截图翻译" }));
}

// The pane's widgets, driven as a user drives them.
class ShortcutsPaneWidgetTest : public ShortcutsPaneTest
{
public:
    ShortcutsPaneWidgetTest()
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        pane = new ShortcutsPaneView(context(), defaults, window.get());
        field = new QLineEdit(window.get());
        layout->addWidget(pane);
        layout->addWidget(field);
        window->resize(640, 700);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    ShortcutRecorder* cap(const char* name)
    {
        return pane->findChild<ShortcutRecorder*>(name);
    }
    QLabel* status()
    {
        return pane->findChild<QLabel*>("status");
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(field, Qt::Key(key), modifiers);
    }

    std::unique_ptr<QWidget> window;
    ShortcutsPaneView* pane;
    QLineEdit* field;
};

TEST_F(ShortcutsPaneWidgetTest, RecordingLetsTheGlobalShortcutsGoUntilItEndsAnyWay)
{
    struct Case {
        const char* what;
        std::function<void(ShortcutsPaneWidgetTest&)> end;
        QStringList calls;
    };
    const Case cases[] = {
        { "a capture", [](ShortcutsPaneWidgetTest& t) { t.press(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier); },
            { "let go", "take back", "hotkeys Ctrl+Alt+J Alt+T" } },
        { "a refused capture", [](ShortcutsPaneWidgetTest& t) { t.press(Qt::Key_T, Qt::AltModifier); },
            { "let go", "take back" } },
        { "Esc", [](ShortcutsPaneWidgetTest& t) { t.press(Qt::Key_Escape); }, { "let go", "take back" } },
        { "a second click",
            [](ShortcutsPaneWidgetTest& t) { QTest::mouseClick(t.cap("rewriteShortcut"), Qt::LeftButton); },
            { "let go", "take back" } },
        { "the window hidden", [](ShortcutsPaneWidgetTest& t) { t.window->hide(); }, { "let go", "take back" } },
        { "the pane destroyed",
            [](ShortcutsPaneWidgetTest& t) {
                delete t.pane;
                t.pane = nullptr;
            },
            { "let go", "take back" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!pane) {
            pane = new ShortcutsPaneView(context(), defaults, window.get());
            window->layout()->addWidget(pane);
            pane->show();
        }
        HotkeySetting::save(HotkeyBindings::defaults(), defaults);
        window->show();
        ASSERT_TRUE(cap("rewriteShortcut")->isVisible());
        calls.clear();
        QTest::mouseClick(cap("rewriteShortcut"), Qt::LeftButton);
        EXPECT_EQ(cap("rewriteShortcut")->text(), "按下快捷键…");
        EXPECT_EQ(status()->text(), "按下新的快捷键…");
        c.end(*this);
        EXPECT_EQ(calls, c.calls);
        field->clear();
        field->setFocus();
        press(Qt::Key_X);
        EXPECT_EQ(field->text(), "x") << "keys reach the windows again";
        if (pane) {
            delete pane;
            pane = nullptr;
        }
    }
}

// Starting on the second cap while the first records takes the first cap's
// filter away at once: the next key binds the second cap's action only.
TEST_F(ShortcutsPaneWidgetTest, TheSecondCapTakesTheRecordingFromTheFirst)
{
    ShortcutRecorder* rewrite = cap("rewriteShortcut");
    ShortcutRecorder* screenshot = cap("screenshotShortcut");
    QTest::mouseClick(rewrite, Qt::LeftButton);
    QTest::mouseClick(screenshot, Qt::LeftButton);
    EXPECT_FALSE(rewrite->isFiltering());
    EXPECT_EQ(rewrite->text(), "Alt+R");
    EXPECT_TRUE(screenshot->isFiltering());
    EXPECT_EQ(pane->state().recording(), HotkeyTarget::screenshot);
    calls.clear();
    press(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(calls, (QStringList { "take back", "hotkeys Alt+R Ctrl+Alt+J" }));
    EXPECT_EQ(screenshot->text(), "Ctrl+Alt+J");
    EXPECT_EQ(rewrite->text(), "Alt+R");
    EXPECT_EQ(status()->text(), "已生效");
}

TEST_F(ShortcutsPaneWidgetTest, TheStatusLineShowsErrorsInRed)
{
    QTest::mouseClick(cap("rewriteShortcut"), Qt::LeftButton);
    press(Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(status()->isVisible());
    EXPECT_EQ(status()->text(), "Alt+T 已经绑给另一个动作了");
    EXPECT_EQ(status()->palette().color(QPalette::WindowText), SettingsStyle::errorColor(pane));
    EXPECT_EQ(cap("rewriteShortcut")->text(), "Alt+R");
    // Assistive technology hears the refusal itself, not only what the line is.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(status());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Alt+T 已经绑给另一个动作了");
    EXPECT_EQ(accessible->text(QAccessible::Description), "快捷键状态");

    QTest::mouseClick(cap("rewriteShortcut"), Qt::LeftButton);
    press(Qt::Key_Escape);
    EXPECT_FALSE(status()->isVisible());
}

// The restore button keeps the width of its text: it does not stretch over the
// row while no status shows beside it.
TEST_F(ShortcutsPaneWidgetTest, TheRestoreButtonIsAsWideAsItsText)
{
    auto* restore = pane->findChild<QPushButton*>("restoreDefaults");
    ASSERT_NE(restore, nullptr);
    window->resize(900, 700);
    window->show();
    QApplication::processEvents();
    ASSERT_FALSE(status()->isVisible());
    EXPECT_LE(restore->width(), restore->sizeHint().width());
    QTest::mouseClick(cap("rewriteShortcut"), Qt::LeftButton);
    press(Qt::Key_T, Qt::AltModifier);
    QApplication::processEvents();
    ASSERT_TRUE(status()->isVisible());
    EXPECT_LE(restore->width(), restore->sizeHint().width());
}

TEST_F(ShortcutsPaneWidgetTest, EveryControlHasAnAccessibleNameAndEveryFieldALabel)
{
    for (QWidget* control : pane->findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractButton*>(control)) {
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_FALSE(control->accessibleName().isEmpty());
        }
    }
    for (const char* name : { "rewriteShortcut", "screenshotShortcut", "holdKey", "tapKey" }) {
        SCOPED_TRACE(name);
        bool labelled = false;
        for (QLabel* label : pane->findChildren<QLabel*>()) {
            labelled = labelled || (label->buddy() && label->buddy()->objectName() == name);
        }
        EXPECT_TRUE(labelled);
    }
}

} // namespace
