#include "QeltApp/settings/ShortcutRecorder.h"

#include "QeltPlatform/os/KeyCodes.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using Outcome = ShortcutRecorder::Outcome;

namespace
{

constexpr quint32 kCommand = 0x100;
constexpr quint32 kShift = 0x200;
constexpr quint32 kOption = 0x800;
constexpr quint32 kControl = 0x1000;

ShortcutRecorder::Decision decide(int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    return ShortcutRecorder::decide(event);
}

TEST(ShortcutRecorderTest, ModifiersGiveTheirStoredMasks)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        quint32 mask;
    };
    const Case cases[] = {
        { Qt::NoModifier, 0 },
        { Qt::ControlModifier, kControl },
        { Qt::AltModifier, kOption },
        { Qt::ShiftModifier, kShift },
        { Qt::MetaModifier, kCommand },
        { Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier,
            kControl | kOption | kShift | kCommand },
        // The keypad and the layout group are no part of a shortcut.
        { Qt::KeypadModifier | Qt::GroupSwitchModifier | Qt::AltModifier, kOption },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(ShortcutRecorder::modifierMask(c.modifiers), c.mask);
    }
}

TEST(ShortcutRecorderTest, RecordsTheStoredCodeMaskAndLinuxNameOfAKeyPress)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 code;
        quint32 mask;
        const char* display;
    };
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    const Case cases[] = {
        { Qt::Key_R, Qt::AltModifier, 15, kOption, "Alt+R" },
        { Qt::Key_T, Qt::AltModifier, 17, kOption, "Alt+T" },
        { Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, 38, kControl | kOption, "Ctrl+Alt+J" },
        { Qt::Key_Space, Qt::MetaModifier, 49, kCommand, "Super+Space" },
        // Names always in Ctrl, Alt, Shift, Super order.
        { Qt::Key_F5, all, 96, kControl | kOption | kShift | kCommand, "Ctrl+Alt+Shift+Super+F5" },
        { Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier, 123, kControl | kShift | kCommand,
            "Ctrl+Shift+Super+Left" },
        { Qt::Key_K, Qt::ShiftModifier | Qt::ControlModifier, 40, kControl | kShift, "Ctrl+Shift+K" },
        // The named keys of a Linux keyboard.
        { Qt::Key_Return, Qt::ControlModifier, 36, kControl, "Ctrl+Return" },
        { Qt::Key_Tab, Qt::AltModifier, 48, kOption, "Alt+Tab" },
        { Qt::Key_Backspace, Qt::ControlModifier, 51, kControl, "Ctrl+Backspace" },
        { Qt::Key_Delete, Qt::ControlModifier, 117, kControl, "Ctrl+Delete" },
        { Qt::Key_Insert, Qt::MetaModifier, 114, kCommand, "Super+Insert" },
        { Qt::Key_Home, Qt::AltModifier, 115, kOption, "Alt+Home" },
        { Qt::Key_End, Qt::AltModifier, 119, kOption, "Alt+End" },
        { Qt::Key_PageUp, Qt::AltModifier, 116, kOption, "Alt+PgUp" },
        { Qt::Key_PageDown, Qt::AltModifier, 121, kOption, "Alt+PgDown" },
        { Qt::Key_Up, Qt::ControlModifier, 126, kControl, "Ctrl+Up" },
        { Qt::Key_Down, Qt::ControlModifier, 125, kControl, "Ctrl+Down" },
        { Qt::Key_Right, Qt::ControlModifier, 124, kControl, "Ctrl+Right" },
        { Qt::Key_F1, Qt::ControlModifier, 122, kControl, "Ctrl+F1" },
        { Qt::Key_F12, Qt::AltModifier, 111, kOption, "Alt+F12" },
        { Qt::Key_7, Qt::ControlModifier, 26, kControl, "Ctrl+7" },
        { Qt::Key_BracketLeft, Qt::ControlModifier, 33, kControl, "Ctrl+[" },
        { Qt::Key_QuoteLeft, Qt::ControlModifier, 50, kControl, "Ctrl+`" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        const auto decision = decide(c.key, c.modifiers);
        ASSERT_EQ(decision.outcome, Outcome::capture);
        EXPECT_EQ(decision.shortcut, (StoredShortcut { c.code, c.mask, QString::fromUtf8(c.display) }));
    }
}

// Shift changes the symbol a key types but not the key: the stored code is
// the key's own, as the global grab of that code will see it.
TEST(ShortcutRecorderTest, ShiftedSymbolsRecordTheirUnshiftedKey)
{
    struct Case {
        int key;
        quint32 code;
        const char* display;
    };
    const Case cases[] = {
        { Qt::Key_Exclam, 18, "Ctrl+Shift+1" },
        { Qt::Key_At, 19, "Ctrl+Shift+2" },
        { Qt::Key_ParenRight, 29, "Ctrl+Shift+0" },
        { Qt::Key_Plus, 24, "Ctrl+Shift+=" },
        { Qt::Key_Underscore, 27, "Ctrl+Shift+-" },
        { Qt::Key_Question, 44, "Ctrl+Shift+/" },
        { Qt::Key_Colon, 41, "Ctrl+Shift+;" },
        { Qt::Key_QuoteDbl, 39, "Ctrl+Shift+'" },
        { Qt::Key_Bar, 42, "Ctrl+Shift+\\" },
        { Qt::Key_AsciiTilde, 50, "Ctrl+Shift+`" },
        { Qt::Key_BraceRight, 30, "Ctrl+Shift+]" },
        { Qt::Key_Greater, 47, "Ctrl+Shift+." },
        // Shift+Tab arrives as its own key.
        { Qt::Key_Backtab, 48, "Ctrl+Shift+Tab" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        const auto decision = decide(c.key, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_EQ(decision.outcome, Outcome::capture);
        EXPECT_EQ(decision.shortcut, (StoredShortcut { c.code, kControl | kShift, QString::fromUtf8(c.display) }));
    }
}

TEST(ShortcutRecorderTest, EscAloneCancelsAndEscWithACommandModifierIsRecordedByName)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        Outcome outcome;
        const char* display;
    };
    const Case cases[] = {
        { Qt::NoModifier, Outcome::cancel, "" },
        { Qt::ShiftModifier, Outcome::cancel, "" },
        { Qt::ControlModifier, Outcome::capture, "Ctrl+Esc" },
        { Qt::AltModifier, Outcome::capture, "Alt+Esc" },
        { Qt::MetaModifier, Outcome::capture, "Super+Esc" },
        { Qt::ControlModifier | Qt::ShiftModifier, Outcome::capture, "Ctrl+Shift+Esc" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        // The event's text is Esc's control character, which names nothing.
        const auto decision = decide(Qt::Key_Escape, c.modifiers, QStringLiteral("\x1b"));
        EXPECT_EQ(decision.outcome, c.outcome);
        if (c.outcome == Outcome::capture) {
            EXPECT_EQ(decision.shortcut.keyCode, os::KeyCodes::escape);
            EXPECT_EQ(decision.shortcut.display, QString::fromUtf8(c.display));
        }
    }
}

TEST(ShortcutRecorderTest, KeysThatMakeNoShortcutAreIgnored)
{
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        { "a letter alone", Qt::Key_R, Qt::NoModifier },
        { "a letter with Shift", Qt::Key_R, Qt::ShiftModifier },
        { "a function key alone", Qt::Key_F5, Qt::NoModifier },
        { "Ctrl pressed", Qt::Key_Control, Qt::ControlModifier },
        { "Alt pressed", Qt::Key_Alt, Qt::AltModifier },
        { "Super pressed", Qt::Key_Super_L, Qt::MetaModifier },
        { "Meta pressed", Qt::Key_Meta, Qt::MetaModifier },
        { "Shift pressed with Ctrl held", Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier },
        { "AltGr with Ctrl", Qt::Key_AltGr, Qt::ControlModifier },
        { "Caps Lock with Ctrl", Qt::Key_CapsLock, Qt::ControlModifier },
        { "a media key", Qt::Key_MediaPlay, Qt::ControlModifier },
        { "keypad Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier },
        { "a keypad digit", Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier },
        { "a letter of another script", 0x0416, Qt::ControlModifier },
        { "no key at all", Qt::Key_unknown, Qt::AltModifier },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decide(c.key, c.modifiers).outcome, Outcome::ignore);
    }
}

// A recorder in a window with a text field and a window shortcut on Ctrl+Alt+J.
class ShortcutRecorderWidgetTest : public ::testing::Test
{
public:
    ShortcutRecorderWidgetTest()
    {
        auto* layout = new QVBoxLayout(&window);
        recorder = new ShortcutRecorder(QStringLiteral("Alt+R"), &window);
        field = new QLineEdit(&window);
        layout->addWidget(recorder);
        layout->addWidget(field);
        windowShortcut = new QAction(&window);
        windowShortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J));
        window.addAction(windowShortcut);
        recorder->onBegin = [this] {
            events << "begin";
            recorder->setRecording(true);
        };
        recorder->onCapture = [this](const StoredShortcut& shortcut) {
            events << "capture " + shortcut.display + (recorder->isFiltering() ? " filtering" : "");
            recorder->setRecording(false);
        };
        recorder->onCancel = [this] {
            events << QStringLiteral("cancel") + (recorder->isFiltering() ? " filtering" : "");
            recorder->setRecording(false);
        };
        recorder->onFilterChanged = [this](bool on) { events << (on ? "filter on" : "filter off"); };
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }

    void typeIntoField(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(field, Qt::Key(key), modifiers);
    }

    QWidget window;
    ShortcutRecorder* recorder;
    QLineEdit* field;
    QAction* windowShortcut;
    QStringList events;
};

TEST_F(ShortcutRecorderWidgetTest, ACaptureRemovesTheFilterBeforeItIsReported)
{
    QSignalSpy triggered(windowShortcut, &QAction::triggered);
    QTest::mouseClick(recorder, Qt::LeftButton);
    EXPECT_TRUE(recorder->isFiltering());
    EXPECT_EQ(recorder->text(), "按下快捷键…");

    // While it records, no key reaches any window: not the text field, not
    // the window's own shortcut.
    typeIntoField(Qt::Key_R);
    typeIntoField(Qt::Key_R, Qt::ShiftModifier);
    typeIntoField(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(events, (QStringList { "begin", "filter on" }));

    typeIntoField(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(events, (QStringList { "begin", "filter on", "filter off", "capture Ctrl+Alt+J" }));
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_FALSE(recorder->isFiltering());
    EXPECT_EQ(recorder->text(), "Alt+R");

    // Afterwards keys reach the windows again.
    typeIntoField(Qt::Key_Q);
    EXPECT_EQ(field->text(), "q");
    typeIntoField(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(ShortcutRecorderWidgetTest, EveryWayOutRemovesTheFilter)
{
    struct Case {
        const char* what;
        std::function<void(ShortcutRecorderWidgetTest&)> stop;
        QStringList after;
    };
    const Case cases[] = {
        { "Esc", [](ShortcutRecorderWidgetTest& t) { t.typeIntoField(Qt::Key_Escape); }, { "filter off", "cancel" } },
        { "Shift+Esc", [](ShortcutRecorderWidgetTest& t) { t.typeIntoField(Qt::Key_Escape, Qt::ShiftModifier); },
            { "filter off", "cancel" } },
        { "a second click", [](ShortcutRecorderWidgetTest& t) { QTest::mouseClick(t.recorder, Qt::LeftButton); },
            { "filter off", "cancel" } },
        // The owner gave the recording to another cap: no callback.
        { "the owner", [](ShortcutRecorderWidgetTest& t) { t.recorder->setRecording(false); }, { "filter off" } },
        // The pane was left or the window closed: no callback.
        { "hiding", [](ShortcutRecorderWidgetTest& t) { t.recorder->hide(); }, { "filter off" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->show();
        events.clear();
        field->clear();
        QTest::mouseClick(recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder->isFiltering());
        c.stop(*this);
        EXPECT_EQ(events, (QStringList { "begin", "filter on" } + c.after));
        EXPECT_FALSE(recorder->isFiltering());
        field->setFocus();
        typeIntoField(Qt::Key_X);
        EXPECT_EQ(field->text(), "x");
    }
}

TEST_F(ShortcutRecorderWidgetTest, ADestroyedRecorderLeavesNoFilterBehind)
{
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isFiltering());
    delete recorder;
    typeIntoField(Qt::Key_X);
    EXPECT_EQ(field->text(), "x");
}

// The owner may answer a capture by building a new cap and dropping this one.
TEST_F(ShortcutRecorderWidgetTest, AnOwnerMayDeleteTheCapFromItsCallback)
{
    recorder->onCapture = [this](const StoredShortcut&) {
        events << "capture";
        delete recorder;
        recorder = nullptr;
    };
    QTest::mouseClick(recorder, Qt::LeftButton);
    typeIntoField(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(events.last(), "capture");
    typeIntoField(Qt::Key_X);
    EXPECT_EQ(field->text(), "x");
}

} // namespace
