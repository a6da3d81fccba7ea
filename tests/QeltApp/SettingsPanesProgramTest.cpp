// The settings window of the real qelt program, driven as a person would drive
// it (through the desktop's accessibility bus, and with the pointer and the
// keyboard where a control offers nothing else), and each change seen where it
// matters: in the capsule over a selection in mousepad, in a rewrite of
// mousepad's field, in the tray menu of the program that a restart started.
// The model service is the tests' loopback server in this process. Runs under
// scripts/with-desktop.

#include "QeltApp/support/ScreenGrab.h"
#include "RuleFiles.h"

#include "QeltApp/Relaunch.h"
#include "QeltApp/settings/DisabledAppsPaneState.h"
#include "QeltApp/settings/HistoryImageLimitSetting.h"
#include "QeltApp/settings/HotkeySetting.h"
#include "QeltApp/settings/QuestionKeys.h"
#include "QeltApp/settings/UILanguageSetting.h"
#include "QeltApp/settings/WheelFocusGuard.h"
#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltApp/support/ScreenReader.h"
#include "QeltCore/Json.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/ActionStore.h"
#include "QeltCore/rules/RuleLoader.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltPlatform/capture/ScreenOCR.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/overlay/OverlayStyle.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"
#include "common/CompositingManager.h"
#include "common/WaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPalette>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

// Xlib's names (None, Status, Bool) stay below Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

using namespace qelt;
using test::atspi::Node;
using test::atspi::Query;

namespace
{

const QString line = QStringLiteral("Please send the report by Friday.");
const QString settingsTitle = QStringLiteral("Qelt 设置");
const QString mousepadEntry = QStringLiteral("/usr/share/applications/org.xfce.mousepad.desktop");

QString bodyOf(const test::RecordedRequest& request)
{
    return QString::fromUtf8(request.body);
}

class SettingsPanesProgram : public test::ProgramFixture
{
protected:
    SettingsPanesProgram()
        : ProgramFixture({ QStringLiteral("mousepad"), QStringLiteral("xdotool"), QStringLiteral("xwininfo") })
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        UserDefaults defaults(defaultsPath());
        defaults.setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
        useService(loopbackService());
    }

    // --- the settings window ---------------------------------------------

    // "qelt --open-settings" handed to the running program, and its window on
    // the accessibility bus.
    void openSettings()
    {
        QProcess second;
        startProgram(second, { QStringLiteral("--open-settings") });
        ASSERT_TRUE(second.waitForFinished(15000));
        ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        ASSERT_TRUE(test::atspi::connect());
        const Node app = test::atspi::waitForApplication(qelt.processId());
        ASSERT_TRUE(app) << "qelt is not on the accessibility bus";
        window = test::atspi::waitForWindow(app, windowTitle);
        ASSERT_TRUE(window) << test::windowTree().toStdString();
    }

    // Selects the sidebar's entry as assistive technology does. Two entries
    // may share a name with a group heading ("通用"): the entry comes last.
    void showPane(const QString& title)
    {
        const QList<Node> entries = window.findAll(Query { ATSPI_ROLE_LIST_ITEM, title });
        ASSERT_FALSE(entries.isEmpty()) << title.toStdString();
        ASSERT_TRUE(entries.last().doAction()) << title.toStdString();
    }

    // The control once it shows, or a failed test.
    Node control(AtspiRole role, const QString& name, int timeoutMs = 30000)
    {
        const Node node = window.waitFor(Query { role, name }, timeoutMs);
        EXPECT_TRUE(node) << "no " << name.toStdString() << " in the settings window";
        return node;
    }

    // --- mousepad ------------------------------------------------------------

    // Mousepad on a note of the same English line, in front of the settings.
    void startEditor()
    {
        QString content;
        for (int i = 0; i < 16; ++i) {
            content += line + QLatin1Char('\n');
        }
        ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("note.txt"), content));
    }
    // Drags over the line until qelt has read the selection: the editor's
    // text view takes the pointer a moment after its window shows.
    QPoint selectLine(int row)
    {
        QPoint end;
        for (int attempt = 0; attempt < 3; ++attempt) {
            forgetSelectionRecord();
            end = dragLine(row);
            if (waitFor([&] { return selectionRecord().contains(QStringLiteral("选区内容 : ") + line); }, 10000)) {
                return end;
            }
            test::clickAt(onLine(14, 200));
        }
        ADD_FAILURE() << "qelt never read the selection\n" << selectionRecord().toStdString() << log().toStdString();
        return end;
    }
    // A click on an empty line closes the overlay.
    void dismissOverlay()
    {
        test::clickAt(onLine(14, 200));
        ASSERT_TRUE(waitFor([] { return !test::overlayWindow().has_value(); }));
    }
    // How many buttons a capsule of this width holds.
    static int buttonsIn(const QRect& capsule)
    {
        const OverlayStyle::SurfaceChrome chrome = OverlayGeometry::chrome();
        const double inner = capsule.width() - 56 - 2 * chrome.capsuleInset + chrome.capsuleButtonGap;
        return int(std::lround(inner / (OverlayGeometry::buttonWidth() + chrome.capsuleButtonGap)));
    }

    QList<test::RecordedRequest> chatRequests() const
    {
        return server.requests("POST", chatPath);
    }

    QList<ActionDefinition> storedActions() const
    {
        UserDefaults defaults(UserDefaults::InMemoryDocument { storedDocument() });
        return ActionStore(defaults).load().actions;
    }
    std::optional<ActionDefinition> storedAction(const QUuid& id) const
    {
        for (const ActionDefinition& action : storedActions()) {
            if (action.id == id) {
                return action;
            }
        }
        return std::nullopt;
    }

    // --- the actions pane ----------------------------------------------------

    // The row of the actions tree, scrolled into view: a click on the first
    // row gives the tree the focus, End and Up walk to the row (the tree
    // scrolls to its current row).
    Node actionRow(const QString& title)
    {
        const Node tree = control(ATSPI_ROLE_TREE, QStringLiteral("划选动作"));
        const Node first = tree.waitFor(Query { ATSPI_ROLE_TABLE_CELL, QStringLiteral("翻译") });
        if (!first) {
            ADD_FAILURE() << "the actions tree shows no rows";
            return {};
        }
        Node row = tree.find(Query { ATSPI_ROLE_TABLE_CELL, title, false });
        if (!row || !row.isShowing()) {
            activateSettings();
            test::clickAt(first.extents().center());
            test::xdotool({ "key", "End" });
            for (int i = 0; i < 12 && !(row && row.isShowing() && tree.extents().contains(row.extents())); ++i) {
                waitFor(
                    [&] {
                        row = tree.find(Query { ATSPI_ROLE_TABLE_CELL, title, false });
                        return row && row.isShowing() && tree.extents().contains(row.extents());
                    },
                    1000);
                if (!(row && row.isShowing())) {
                    test::xdotool({ "key", "Up" });
                }
            }
        }
        EXPECT_TRUE(row && row.isShowing()) << title.toStdString() << " never came into view";
        return row;
    }
    // The row's "显示" switch is drawn at its right end (26 points wide, 8 in).
    void clickShowSwitch(const Node& row)
    {
        const QRect cell = row.extents();
        activateSettings();
        test::clickAt(QPoint(cell.right() - 8 - 13, cell.center().y()));
    }

    Node window;
    // The settings window's title, in the interface's language.
    QString windowTitle = settingsTitle;
};

} // namespace

// User rule files that do not load are named in the program's rules pane,
// each with what is wrong and its line, in the words of the loader; before,
// only the log had them, and a value read as a tag not even that.
TEST_F(SettingsPanesProgram, RuleFilesThatFailToLoadAreNamedInTheRulesPane)
{
    const QString rules = home.filePath(QStringLiteral(".local/share/Qelt/rules"));
    ASSERT_TRUE(test::writeRuleFilesTwoBad(rules));
    const auto expected = RuleLoader::loadDirectory(rules);
    ASSERT_EQ(expected.errors.size(), 2u);

    startQelt();
    openSettings();
    showPane(QStringLiteral("规则"));
    for (const RuleLoader::FileError& error : expected.errors) {
        SCOPED_TRACE(error.source().toStdString());
        EXPECT_TRUE(window.waitFor(Query { std::nullopt, error.description() }))
            << error.description().toStdString() << "\n"
            << log().toStdString();
    }
}

// The shipped prompt action "压缩成要点" starts switched off: switched on in
// the actions pane, the next selection's capsule holds one more button, and
// that button runs the action's prompt.
TEST_F(SettingsPanesProgram, APromptActionSwitchedOnInTheActionsPaneJoinsTheCapsule)
{
    server.route("POST", chatPath, test::chatPair(QStringLiteral("- 周五前"), QStringLiteral("交报告"), 0));
    startEditor();
    startQelt();
    ASSERT_FALSE(storedAction(ActionCatalog::condenseActionID()).value_or(ActionDefinition {}).isEnabled);

    // Before: translate and rewrite.
    const QPoint first = selectLine(2);
    std::optional<QRect> capsule = capsuleNear(first);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    const int before = buttonsIn(*capsule);
    dismissOverlay();

    openSettings();
    showPane(QStringLiteral("划选动作"));
    const Node row = actionRow(QStringLiteral("压缩成要点"));
    ASSERT_TRUE(row);
    clickShowSwitch(row);
    ASSERT_TRUE(waitFor([&] {
        return storedAction(ActionCatalog::condenseActionID()).value_or(ActionDefinition {}).isEnabled;
    })) << log().toStdString();

    activateEditor();
    const QPoint second = selectLine(6);
    capsule = capsuleNear(second);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    EXPECT_EQ(buttonsIn(*capsule), before + 1);

    // The new last button is the action: its prompt goes to the model.
    test::clickAt(test::capsuleButton(*capsule, buttonsIn(*capsule) - 1));
    ASSERT_TRUE(waitFor([&] { return chatRequests().size() == 1; })) << log().toStdString();
    const QString asked = bodyOf(chatRequests().value(0));
    EXPECT_TRUE(asked.contains(QStringLiteral("把下面这段文字压缩成更紧凑的版本"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(line)) << asked.toStdString();
}

// The action list as a first launch in English stored it, the program now in
// Chinese: the actions pane names the built-in and shipped actions in Chinese,
// a title the user wrote stays as written, and the stored list keeps it.
TEST_F(SettingsPanesProgram, TitlesStoredInTheOtherLanguageFollowTheInterfaceAndTheUsersOwnStays)
{
    QList<ActionDefinition> list = ActionCatalog::seed();
    ASSERT_EQ(list.size(), 4);
    list[0].title = QStringLiteral("Translate");
    list[1].title = QStringLiteral("Polish it");
    list[2].title = QStringLiteral("Condense to key points");
    list[3].title = QStringLiteral("Write a headline");
    {
        UserDefaults defaults(defaultsPath());
        ActionStore(defaults).save(list);
    }
    startQelt();
    openSettings();
    showPane(QStringLiteral("划选动作"));
    const Node tree = control(ATSPI_ROLE_TREE, QStringLiteral("划选动作"));
    ASSERT_TRUE(tree);
    for (const QString& title : { QStringLiteral("翻译"), QStringLiteral("Polish it"), QStringLiteral("压缩成要点"),
             QStringLiteral("起标题") }) {
        EXPECT_TRUE(tree.waitFor(Query { ATSPI_ROLE_TABLE_CELL, title, false })) << title.toStdString();
    }
    for (const QString& title :
        { QStringLiteral("Translate"), QStringLiteral("Condense to key points"), QStringLiteral("Write a headline") }) {
        EXPECT_FALSE(tree.find(Query { ATSPI_ROLE_TABLE_CELL, title, false })) << title.toStdString();
    }
    EXPECT_EQ(storedAction(list[1].id).value_or(ActionDefinition {}).title, QStringLiteral("Polish it"));
}

// A prompt edited in the action editor is what the trial sends, its answer
// shows in the editor, and the capsule's button runs the edited prompt.
TEST_F(SettingsPanesProgram, AnEditedPromptIsTriedInTheWindowAndRunsFromTheCapsule)
{
    const QString prompt = QStringLiteral("Answer in one line, upper case: {{选中文本}}");
    startQelt();
    startEditor();
    openSettings();
    showPane(QStringLiteral("划选动作"));
    const Node row = actionRow(QStringLiteral("起标题"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row.doAction());
    clickShowSwitch(row);

    const Node editorField = control(ATSPI_ROLE_TEXT, QStringLiteral("提示词"));
    ASSERT_TRUE(editorField);
    ASSERT_TRUE(editorField.setText(prompt));
    ASSERT_TRUE(waitFor([&] {
        const auto action = storedAction(ActionCatalog::headlineActionID());
        return action && action->isEnabled && action->promptSpec() && action->promptSpec()->instruction == prompt;
    })) << log().toStdString();

    // The trial, against the loopback service.
    server.route("POST", chatPath, test::chatPair(QStringLiteral("TRIAL"), QStringLiteral(" ANSWER"), 0));
    const Node sample = control(ATSPI_ROLE_TEXT, QStringLiteral("示例文本"));
    ASSERT_TRUE(sample);
    ASSERT_TRUE(sample.setText(QStringLiteral("the quarterly numbers")));
    const Node tryButton = control(ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("试一下"));
    ASSERT_TRUE(tryButton);
    ASSERT_TRUE(waitFor([&] { return tryButton.isEnabled(); }));
    ASSERT_TRUE(tryButton.doAction());
    // The loopback service answers only while this test serves its events,
    // and each look at the output walks the window's whole accessible tree
    // (seconds on a busy machine), between which the exchange would take a
    // step at a time: the service's answer is waited for with looks that
    // cost nothing, the output after.
    ASSERT_TRUE(waitFor([&] { return chatRequests().size() == 1 && server.openConnections() == 0; }))
        << log().toStdString();
    ASSERT_TRUE(waitFor([&] {
        const Node output = window.find(Query { std::nullopt, QStringLiteral("试运行结果") });
        return output && output.text().value_or(QString()).contains(QStringLiteral("TRIAL ANSWER"));
    })) << log().toStdString();
    ASSERT_EQ(chatRequests().size(), 1);
    const QString tried = bodyOf(chatRequests().value(0));
    EXPECT_TRUE(tried.contains(QStringLiteral("Answer in one line, upper case: the quarterly numbers")))
        << tried.toStdString();

    // From the capsule, on a selection in mousepad.
    server.route("POST", chatPath, test::chatPair(QStringLiteral("PLEASE SEND"), QStringLiteral(" IT"), 0));
    activateEditor();
    const QPoint end = selectLine(4);
    const std::optional<QRect> capsule = capsuleNear(end);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    test::clickAt(test::capsuleButton(*capsule, buttonsIn(*capsule) - 1));
    ASSERT_TRUE(waitFor([&] { return chatRequests().size() == 2; })) << log().toStdString();
    const QString asked = bodyOf(chatRequests().value(1));
    EXPECT_TRUE(asked.contains(QStringLiteral("Answer in one line, upper case: ") + line)) << asked.toStdString();
}

// Recording on a key cap lets Qelt's own shortcuts go: Alt+R pressed on the
// screenshot cap reaches the recorder (refused, it is the rewrite's) and runs
// no rewrite. Ctrl+Alt+J recorded on the rewrite cap is registered at once:
// it rewrites mousepad's field, and Alt+R does nothing any more.
TEST_F(SettingsPanesProgram, AShortcutRecordedInTheWindowTakesOverTheRewrite)
{
    const QString draft = QStringLiteral("你今天能看一下草稿吗");
    const QString answer = QStringLiteral("Could you review the draft today?");
    server.route("POST", chatPath,
        test::chatPair(QStringLiteral("\"Could you review"), QStringLiteral(" the draft today?\""), 0));
    startQelt({ QStringLiteral("热键注册：Alt+R 改写 ✅") });
    openSettings();
    showPane(QStringLiteral("快捷键"));
    const Node rewriteCap = control(ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("改写输入框"));
    const Node screenshotCap = control(ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("截图翻译"));
    ASSERT_TRUE(rewriteCap && screenshotCap);
    auto status = [&] {
        // The line is named by what it says, described as the status.
        const QList<Node> lines = window.findAll([](const Node& node) {
            return node.role() == ATSPI_ROLE_LABEL && node.description() == QStringLiteral("快捷键状态");
        });
        return lines.isEmpty() ? QString() : lines.first().name();
    };

    activateSettings();
    ASSERT_TRUE(screenshotCap.doAction());
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("按下新的快捷键…"); })) << status().toStdString();
    test::xdotool({ "key", "alt+r" });
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("Alt+R 已经绑给另一个动作了"); }))
        << status().toStdString() << log().toStdString();

    ASSERT_TRUE(rewriteCap.doAction());
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("按下新的快捷键…"); })) << status().toStdString();
    test::xdotool({ "key", "ctrl+alt+j" });
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("已生效"); }))
        << status().toStdString() << log().toStdString();
    EXPECT_EQ(rewriteCap.description(), QStringLiteral("Ctrl+Alt+J"));
    {
        UserDefaults defaults(defaultsPath());
        EXPECT_EQ(HotkeySetting::load(defaults).rewrite.display, QStringLiteral("Ctrl+Alt+J"));
    }
    EXPECT_FALSE(log().contains(QStringLiteral("输入框改写"))) << log().toStdString();
    EXPECT_TRUE(chatRequests().isEmpty());

    // Mousepad on the draft, in front.
    ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("draft.txt"), draft));

    // Alt+R first: handled in order, a rewrite it started would come before
    // the one Ctrl+Alt+J starts. Ctrl+Alt+J is pressed until the field is
    // captured (the text view takes the focus a moment after the window).
    test::xdotool({ "key", "alt+r" });
    ASSERT_TRUE(pressUntilRewriteRequested(QStringLiteral("ctrl+alt+j"))) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("输入框改写 ✅")); })) << log().toStdString();
    test::xdotool({ "key", "--clearmodifiers", "ctrl+s" });
    EXPECT_TRUE(waitFor([&] {
        QFile note(notePath);
        const QByteArray bytes = note.open(QIODevice::ReadOnly) ? note.readAll() : QByteArray();
        return bytes == answer.toUtf8() || bytes == answer.toUtf8() + '\n';
    })) << log().toStdString();
    EXPECT_EQ(chatRequests().size(), 1) << log().toStdString();
    EXPECT_EQ(log().count(QStringLiteral("输入框改写 ✅")), 1) << log().toStdString();
}

// The accent picked in the appearance pane: the capsule drawn before holds
// none of it, the next one draws its buttons in it.
TEST_F(SettingsPanesProgram, TheAccentPickedInTheAppearancePaneColoursTheNextCapsule)
{
    startQelt();
    startEditor();
    // Pixels near the hue of the pink accent, strongly coloured.
    const QColor pink = OverlayStyle::accentColor(OverlayStyle::Accent::pink, QPalette());
    auto pinkPixels = [&pink](const QRect& area) {
        const QImage image = test::grabScreen(area);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const int hue = std::abs(pixel.hsvHue() - pink.hsvHue());
                if (pixel.hsvHue() >= 0 && std::min(hue, 360 - hue) < 16 && pixel.hsvSaturation() > 90
                    && pixel.value() > 90) {
                    ++count;
                }
            }
        }
        return count;
    };

    // Lines well below the top of the text: the capsule's window over the
    // editor's bars (a red one for root) would count their colours.
    const QPoint first = selectLine(8);
    std::optional<QRect> capsule = capsuleNear(first);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    // The buttons are drawn once the capsule is mapped.
    test::serveEventsFor(300);
    EXPECT_EQ(pinkPixels(*capsule), 0);
    dismissOverlay();

    openSettings();
    showPane(QStringLiteral("外观"));
    const Node swatch = control(ATSPI_ROLE_RADIO_BUTTON, QStringLiteral("粉"));
    ASSERT_TRUE(swatch);
    // Focused, then Space, as a keyboard user picks it.
    activateSettings();
    ASSERT_TRUE(swatch.doAction(QStringLiteral("SetFocus")));
    ASSERT_TRUE(waitFor([&] { return swatch.isFocused(); }));
    test::xdotool({ "key", "space" });
    ASSERT_TRUE(waitFor([&] {
        UserDefaults defaults(defaultsPath());
        return OverlayStyleSetting::load(defaults).accent == OverlayStyle::Accent::pink;
    }));

    activateEditor();
    const QPoint second = selectLine(11);
    capsule = capsuleNear(second);
    ASSERT_TRUE(capsule.has_value()) << log().toStdString();
    int seen = 0;
    EXPECT_TRUE(waitFor([&] { return (seen = pinkPixels(*capsule)) >= 12; })) << seen;
}

namespace
{

// The settings window drawn on each desktop, as the X server has its pixels.
class SettingsDrawing : public test::OnEachDesktop<SettingsPanesProgram>
{
protected:
    // The share of the settings window's pixels that are black (all of them
    // when the window is not on the screen).
    static double blackShare()
    {
        for (const test::DesktopWindow& found : test::visibleWindows({ "--class", "qelt" })) {
            if (found.title != settingsTitle) {
                continue;
            }
            const QImage image = test::grabScreen(found.area);
            qint64 black = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    black += qGray(image.pixel(x, y)) < 16 ? 1 : 0;
                }
            }
            return image.isNull() ? 1.0 : double(black) / (double(image.width()) * image.height());
        }
        return 1;
    }
    // Waits until less than a tenth of the window is black.
    bool drawn()
    {
        return waitFor([] { return blackShare() < 0.1; });
    }
};

} // namespace

// The appearance pane's preview capsule is drawn inside the window: the window
// stays drawn whole while the pane shows and after it.
TEST_P(SettingsDrawing, TheAppearancePreviewLeavesTheWindowDrawn)
{
    startQelt();
    ASSERT_NO_FATAL_FAILURE(openSettings());
    EXPECT_TRUE(drawn()) << blackShare();
    showPane(QStringLiteral("外观"));
    ASSERT_TRUE(control(ATSPI_ROLE_RADIO_BUTTON, QStringLiteral("粉")));
    EXPECT_TRUE(drawn()) << blackShare();
    showPane(QStringLiteral("通用"));
    ASSERT_TRUE(waitFor([&] { return !window.find(Query { ATSPI_ROLE_RADIO_BUTTON, QStringLiteral("粉") }); }));
    EXPECT_TRUE(drawn()) << blackShare();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SettingsDrawing, ::testing::ValuesIn(test::desktopCases), test::desktopCaseName);

namespace
{

// A control of a pane, found by its role and the title that labels it.
struct PaneControl {
    AtspiRole role;
    QString title;
};

// A pane taller than the window, scrolled by the wheel over the controls it
// passes on its way down, then one of them given the focus and turned.
struct WheelCase {
    const char* name;
    QString pane;
    // Top to bottom: each comes under the pointer while the pane scrolls.
    std::vector<PaneControl> passed;
    PaneControl focused;
    // The stored settings once the focused control has taken a turn down.
    std::function<bool(const UserDefaults&)> turned;
    // The turn shortens the keep of the screenshots below their age.
    bool prunes = false;
    // The pane goes on far enough below the focused control to scroll it
    // past a pointer resting above it.
    bool scrollsPastFocused = false;
};

const WheelCase wheelCases[] = {
    { "History", QStringLiteral("历史"),
        { { ATSPI_ROLE_COMBO_BOX, QStringLiteral("保留时长") }, { ATSPI_ROLE_COMBO_BOX, QStringLiteral("占用上限") } },
        { ATSPI_ROLE_COMBO_BOX, QStringLiteral("保留时长") },
        [](const UserDefaults& defaults) {
            // "不限制" → "7 天".
            return HistoryImageLimitSetting::maxAge(defaults) == std::optional(7 * 86'400.0);
        },
        true, true },
    { "Appearance", QStringLiteral("外观"),
        { { ATSPI_ROLE_COMBO_BOX, QStringLiteral("字体") }, { ATSPI_ROLE_SLIDER, QStringLiteral("行间距") } },
        { ATSPI_ROLE_SLIDER, QStringLiteral("行间距") },
        [](const UserDefaults& defaults) {
            return OverlayStyleSetting::load(defaults).lineSpacing < OverlayStyle().lineSpacing;
        } },
};

class HistoryPaneProgram : public test::OnEachDesktop<SettingsPanesProgram>
{
protected:
    // Fourteen entries, five of them translations of a screenshot kept 30
    // days ago: more than a limit of 7 days keeps.
    void keepScreenshots()
    {
        const QString support = home.filePath(QStringLiteral(".local/share/Qelt"));
        const QDir images(QDir(support).filePath(QStringLiteral("history-images")));
        ASSERT_TRUE(QDir().mkpath(images.path()));
        auto db = QeltDatabase::open(QDir(support).filePath(QStringLiteral("qelt.db")));
        ASSERT_TRUE(db.has_value());
        const QDateTime monthAgo = QDateTime::currentDateTimeUtc().addDays(-30);
        for (int i = 0; i < 14; ++i) {
            HistoryEntry entry;
            entry.ts = monthAgo.addSecs(i * 60);
            entry.channel = i < 5 ? QStringLiteral("截图翻译") : QStringLiteral("翻译");
            entry.input = QStringLiteral("Line %1 of the report").arg(i);
            entry.output = QStringLiteral("报告的第 %1 行").arg(i);
            entry.service = QStringLiteral("Loopback");
            if (i < 5) {
                ASSERT_NO_FATAL_FAILURE(keepScreenshot(images, monthAgo, 0, entry.imageName));
            }
            ASSERT_TRUE(HistoryRepository(*db).record(entry).has_value());
        }
    }
    // A screenshot kept in `images` since `when`, `bytes` long where given (a
    // file with a hole: it takes no room on the disk); its name in `name`.
    void keepScreenshot(const QDir& images, const QDateTime& when, qint64 bytes, std::optional<QString>& name)
    {
        const QString kept = json::newUuidPngFileName();
        QImage picture(120, 40, QImage::Format_RGB32);
        picture.fill(Qt::white);
        ASSERT_TRUE(picture.save(images.filePath(kept), "PNG"));
        QFile file(images.filePath(kept));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (bytes > 0) {
            ASSERT_TRUE(file.resize(bytes));
        }
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
        screenshots.append(images.filePath(kept));
        name = kept;
    }
    int screenshotsLeft() const
    {
        return int(std::count_if(
            screenshots.begin(), screenshots.end(), [](const QString& path) { return QFileInfo::exists(path); }));
    }

    // The control labelled by `control.title`, once it shows.
    Node find(const PaneControl& control)
    {
        Node found;
        test::atspi::waitUntil([&] {
            const QList<Node> nodes = window.findAll([&control](const Node& node) {
                return node.role() == control.role
                    && (node.name() == control.title || node.labels().contains(control.title));
            });
            found = nodes.isEmpty() ? Node() : nodes.first();
            return bool(found);
        });
        EXPECT_TRUE(found) << "no " << control.title.toStdString() << " in the pane";
        return found;
    }
    // The pane's vertical scroll bar: the right-most one standing upright.
    Node paneScrollBar()
    {
        Node found;
        for (const Node& node : window.findAll(Query { ATSPI_ROLE_SCROLL_BAR, std::nullopt })) {
            const QRect area = node.extents();
            if (area.height() > area.width() && (!found || area.x() > found.extents().x())) {
                found = node;
            }
        }
        return found;
    }
    QRect settingsArea()
    {
        for (const test::DesktopWindow& found : test::visibleWindows({ "--class", "qelt" })) {
            if (found.title == windowTitle) {
                return found.area;
            }
        }
        return {};
    }
    // The keyboard focus moved to the control, as assistive technology moves
    // it; a drop-down, which offers no such move, is clicked, and the list
    // the click opened closed again with Escape.
    void giveFocus(const Node& control)
    {
        if (!control.grabFocus()) {
            test::clickAt(control.extents().center());
            ASSERT_TRUE(waitFor([&] {
                const Node list = control.find(Query { ATSPI_ROLE_LIST, std::nullopt });
                return list && list.isShowing();
            })) << "the drop-down's list never opened";
            test::xdotool({ "key", "Escape" });
            ASSERT_TRUE(waitFor([&] {
                const Node list = control.find(Query { ATSPI_ROLE_LIST, std::nullopt });
                return !list || !list.isShowing();
            }));
        }
        ASSERT_TRUE(waitFor([&] { return control.isFocused(); }));
    }
    QByteArray storedSettings() const
    {
        QFile file(defaultsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The question a change of a screenshot limit puts, while it is up: a
    // window of qelt's own beside the settings.
    Node question() const
    {
        const Node app = test::atspi::applicationOf(qelt.processId());
        for (const Node& child : app.children()) {
            if (child.isShowing() && child.name() != windowTitle) {
                return child;
            }
        }
        return {};
    }
    // The question's button that deletes, by its name, or its other one.
    static Node questionButton(const Node& asked, const std::optional<QString>& name)
    {
        for (const Node& button : asked.findAll(Query { ATSPI_ROLE_PUSH_BUTTON, std::nullopt })) {
            if (name ? button.name() == *name : button.name() != QStringLiteral("删除 5 张截图")) {
                return button;
            }
        }
        return {};
    }
    // Whether the question says how many screenshots go.
    static bool tellsHowManyGo(const Node& asked)
    {
        return !asked
                    .findAll([](const Node& node) {
                        return node.name().contains(QStringLiteral("已存的截图里有 5 张超出新的限制"));
                    })
                    .isEmpty();
    }
    std::optional<double> storedMaxAge() const
    {
        return HistoryImageLimitSetting::maxAge(UserDefaults(defaultsPath()));
    }
    // Escape pressed at the question until it goes: one that reached it
    // before it was drawn is not taken.
    void escapeQuestion()
    {
        for (int press = 0; press < 10 && question(); ++press) {
            test::xdotool({ "key", "Escape" });
            if (waitFor([&] { return !question(); }, 2000)) {
                return;
            }
        }
        ASSERT_FALSE(question()) << "Escape did not close the question";
    }

    QStringList screenshots;
    Node bar;
};

class SettingsWheel : public HistoryPaneProgram
{
protected:
    bool atEnd() const
    {
        return bar.value().value_or(-1) >= bar.maximumValue().value_or(-1);
    }
    // One turn of the wheel down at `point`; false when the pane did not
    // scroll by it. At the pane's end, where it cannot, the turn has been
    // handled once a turn up over the scroll bar after it has scrolled the
    // pane back.
    bool turnDown(const QPoint& point)
    {
        const double before = bar.value().value_or(-1);
        const double end = bar.maximumValue().value_or(-1);
        test::scrollAt(point, 1);
        if (before < end) {
            return waitFor([&] { return bar.value().value_or(-1) > before; });
        }
        test::scrollAt(bar.extents().center(), -1);
        EXPECT_TRUE(waitFor([&] { return bar.value().value_or(end) < end; }));
        return true;
    }

    // One turn of the wheel up over the pane's scroll bar, and the pane
    // scrolled back by it.
    void turnUpOverTheBar()
    {
        const double before = bar.value().value_or(-1);
        test::scrollAt(bar.extents().center(), -1);
        ASSERT_TRUE(waitFor([&] { return bar.value().value_or(-1) < before; })) << "the pane did not scroll up";
    }

    // How a reader turns the wheel over the history pane, the pointer still
    // above a focused "保留时长", and answers the question a turn puts: at
    // once with Escape, or with a click on Cancel.
    enum class Answer { escape, cancel };
    struct Reading {
        int notches; // a turn
        int apartMs; // between its notches
        int pauseMs; // the reading between turns
    };
    void readOverTheFocusedKeep(const Reading& reading, Answer answer)
    {
        ASSERT_NO_FATAL_FAILURE(keepScreenshots());
        startQelt();
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_NO_FATAL_FAILURE(showPane(QStringLiteral("历史")));
        const Node keep = find({ ATSPI_ROLE_COMBO_BOX, QStringLiteral("保留时长") });
        ASSERT_TRUE(keep);
        activateSettings();
        ASSERT_TRUE(waitFor([&] { return (bar = paneScrollBar()) && bar.maximumValue().value_or(0) > 0; }))
            << "the pane does not scroll";
        ASSERT_EQ(bar.value().value_or(-1), 0);
        const QByteArray stored = storedSettings();
        ASSERT_FALSE(stored.isEmpty());
        ASSERT_EQ(screenshotsLeft(), 5) << log().toStdString();

        // How far a notch scrolls the pane: one turned over its scroll bar,
        // and turned back.
        const int top = keep.extents().center().y();
        test::scrollAt(bar.extents().center(), 1);
        ASSERT_TRUE(waitFor([&] { return bar.value().value_or(0) > 0; })) << "the pane did not scroll";
        const int step = top - keep.extents().center().y();
        ASSERT_GT(step, 0);
        ASSERT_NO_FATAL_FAILURE(turnUpOverTheBar());
        ASSERT_TRUE(waitFor([&] { return bar.value().value_or(-1) == 0; }));
        // The pointer rests above the drop-down, as far as a turn (or a few)
        // brings it under the pointer: 175 or 160 px where one of them does,
        // as where readers met it.
        const int reach = keep.extents().height() / 2 - 3;
        auto lands = [&](int distance) {
            for (int notches = reading.notches; notches * step <= distance + reach; notches += reading.notches) {
                if (std::abs(distance - notches * step) < reach) {
                    return true;
                }
            }
            return false;
        };
        int distance = reading.notches * step;
        for (const int height : { 175, 160 }) {
            if (lands(height)) {
                distance = height;
                break;
            }
        }
        SCOPED_TRACE("the pointer " + std::to_string(distance) + " px above, " + std::to_string(step) + " px a notch");
        const QPoint pointer = keep.extents().center() - QPoint(0, distance);
        ASSERT_GT(pointer.y(), bar.extents().top() + 4) << "no room for the pointer above the drop-down";

        ASSERT_NO_FATAL_FAILURE(giveFocus(keep));
        ASSERT_TRUE(waitFor([&] { return keep.name() == QStringLiteral("不限制"); })) << keep.name().toStdString();

        int questions = 0;
        for (int turn = 0; turn < 12; ++turn) {
            SCOPED_TRACE("turn " + std::to_string(turn + 1));
            test::scrollAt(pointer, reading.notches, reading.apartMs);
            QElapsedTimer sinceTurn;
            sinceTurn.start();
            // The reader reads on; a question the turn put up is read too.
            Node asked;
            waitFor([&] { return bool(asked = question()); }, reading.pauseMs);
            if (!asked) {
                EXPECT_EQ(screenshotsLeft(), 5) << "a screenshot went without a question\n" << log().toStdString();
                EXPECT_TRUE(storedSettings() == stored) << storedSettings().toStdString();
                continue;
            }
            // Asked, and nothing deleted or stored while the question is up:
            // it names the new limit and how many screenshots go.
            EXPECT_EQ(++questions, 1) << "the same reading asked again";
            EXPECT_EQ(asked.name(), QStringLiteral("保留时长改为「7 天」？"));
            EXPECT_TRUE(tellsHowManyGo(asked));
            const Node remove = questionButton(asked, QStringLiteral("删除 5 张截图"));
            const Node cancel = questionButton(asked, std::nullopt);
            ASSERT_TRUE(remove && cancel) << "the question has not its two buttons";
            EXPECT_EQ(screenshotsLeft(), 5) << log().toStdString();
            EXPECT_TRUE(storedSettings() == stored) << storedSettings().toStdString();
            if (answer == Answer::escape) {
                // The safe button holds the question's focus.
                ASSERT_TRUE(waitFor([&] { return cancel.isFocused(); })) << "the question has not the keyboard";
                ASSERT_NO_FATAL_FAILURE(escapeQuestion());
            } else {
                test::clickAt(cancel.extents().center());
                ASSERT_TRUE(waitFor([&] { return !question(); })) << "the question stayed up";
            }
            // The previous limit, stored and shown, and every screenshot.
            EXPECT_TRUE(waitFor([&] { return keep.name() == QStringLiteral("不限制"); })) << keep.name().toStdString();
            EXPECT_EQ(screenshotsLeft(), 5) << log().toStdString();
            EXPECT_TRUE(storedSettings() == stored) << storedSettings().toStdString();
            EXPECT_TRUE(waitFor([&] { return keep.isFocused(); })) << "the drop-down lost the focus";
            // The rest of the reading.
            waitFor([&] { return sinceTurn.elapsed() >= reading.pauseMs; }, reading.pauseMs);
        }
        EXPECT_EQ(questions, 1) << "the reader's turns did not turn the focused drop-down\n" << log().toStdString();
        // Said no, the reader read on past the drop-down.
        EXPECT_LT(keep.extents().bottom(), pointer.y())
            << "the pane stopped where the drop-down came under the pointer";
        EXPECT_TRUE(keep.isFocused());

        // A deliberate change later: the pointer moved onto the drop-down, a
        // turn over it asks again, and confirmed, the five named go.
        while (keep.extents().top() < bar.extents().top()) {
            ASSERT_NO_FATAL_FAILURE(turnUpOverTheBar());
        }
        const QPoint on = keep.extents().center();
        test::xdotool({ "mousemove", QString::number(on.x()), QString::number(on.y()) });
        QElapsedTimer sinceNotch;
        sinceNotch.start();
        ASSERT_TRUE(
            waitFor([&] { return sinceNotch.elapsed() > qint64(WheelFocusGuard::gesturePauseMs) + 250; }, 5000));
        test::scrollAt(on, 1);
        Node again;
        ASSERT_TRUE(waitFor([&] { return bool(again = question()); })) << "the deliberate turn asked nothing";
        const Node remove = questionButton(again, QStringLiteral("删除 5 张截图"));
        ASSERT_TRUE(remove);
        test::clickAt(remove.extents().center());
        ASSERT_TRUE(waitFor([&] { return !question(); }));
        EXPECT_TRUE(waitFor([&] { return screenshotsLeft() == 0; })) << log().toStdString();
        EXPECT_EQ(storedMaxAge(), std::optional(7 * 86'400.0));
        EXPECT_TRUE(waitFor([&] { return keep.name() == QStringLiteral("7 天"); })) << keep.name().toStdString();
    }
};

// The history pane's words in the interface's language.
struct Words {
    const char* language;
    UILanguageSetting::Choice choice;
    QString settings;
    QString history;
    QString keepFor;
    QString sizeLimit;
    QString noLimit;
    QString sevenDays;
    // How the question's button that deletes begins.
    QString deleting;
};

const Words chinese { "Chinese", UILanguageSetting::Choice::chinese, QStringLiteral("Qelt 设置"),
    QStringLiteral("历史"), QStringLiteral("保留时长"), QStringLiteral("占用上限"), QStringLiteral("不限制"),
    QStringLiteral("7 天"), QStringLiteral("删除 ") };
const Words english { "English", UILanguageSetting::Choice::english, QStringLiteral("Qelt Settings"),
    QStringLiteral("History"), QStringLiteral("Keep for"), QStringLiteral("Size limit"), QStringLiteral("No limit"),
    QStringLiteral("7 days"), QStringLiteral("Delete ") };

// Keys a keyboard user types on a focused limit, a few presses at a time: the
// first one asks, the others are on their way to the question.
struct TypedAhead {
    const char* name;
    // On "占用上限", stepped up from 2 GB to 1 GB; else on "保留时长",
    // stepped down from no limit to 7 days.
    bool onSize;
    // xdotool's command line.
    QStringList keys;
    // Then Return, as soon as the question shows.
    bool returnOnceAsked;
};

const TypedAhead typedAhead[] = {
    { "Down three times 60 ms apart, then Return once asked", false, { "key", "--delay", "60", "Down", "Down", "Down" },
        true },
    { "Down held for 1.2 s, then Return", false, { "keydown", "Down", "sleep", "1.2", "keyup", "Down" }, true },
    { "Down Down Down Return in one burst", false, { "key", "Down", "Down", "Down", "Return" }, false },
    { "Down Down Down Space in one burst", false, { "key", "Down", "Down", "Down", "space" }, false },
    { "Down Down Down Return typed 80 ms apart", false, { "key", "--delay", "80", "Down", "Down", "Down", "Return" },
        false },
    { "Up held for 1.2 s on the size limit, then Return", true, { "keydown", "Up", "sleep", "1.2", "keyup", "Up" },
        true },
};

// The X server's key repeat, as a user has it: off (`xset r off`), slow, or as
// the server had it. Set back as it was when the holder goes.
class KeyRepeat
{
public:
    enum class Setting { off, slow, asItWas };

    explicit KeyRepeat(Setting setting)
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display) {
            return;
        }
        XKeyboardState state {};
        XGetKeyboardControl(m_display, &state);
        m_wasOn = state.global_auto_repeat == AutoRepeatModeOn;
        m_knownRate = XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &m_delay, &m_interval);
        if (setting == Setting::off) {
            setOn(false);
        } else if (setting == Setting::slow) {
            // A key held repeats after 1.5 s, 25 times a second.
            setOn(true);
            XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, 1500, 40);
        }
        XSync(m_display, False);
    }
    ~KeyRepeat()
    {
        if (!m_display) {
            return;
        }
        if (m_knownRate) {
            XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, m_delay, m_interval);
        }
        setOn(m_wasOn);
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }
    KeyRepeat(const KeyRepeat&) = delete;
    KeyRepeat& operator=(const KeyRepeat&) = delete;

    bool set() const
    {
        return m_display != nullptr;
    }

private:
    void setOn(bool on)
    {
        XKeyboardControl control {};
        control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
        XChangeKeyboardControl(m_display, KBAutoRepeatMode, &control);
    }

    Display* m_display = nullptr;
    bool m_wasOn = true;
    bool m_knownRate = false;
    unsigned int m_delay = 0;
    unsigned int m_interval = 0;
};

// The atom of the mark qelt puts on a question's window (an empty property)
// each time it asks the X server which keys are down: once the question's
// drawing has reached the server, the moment from which it counts the
// keyboard's rest, and whenever it is active again after another window was.
xcb_atom_t questionMark(xcb_connection_t* connection)
{
    const QByteArray name = QByteArrayLiteral("_QELT_DRAWN");
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
    const xcb_atom_t mark = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    return mark;
}

// The window of qelt's on the screen that is a question whose drawing has
// reached the X server, once there is one.
std::optional<QString> drawnQuestion()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection)) {
        return std::nullopt;
    }
    const xcb_atom_t mark = questionMark(connection);
    for (const test::DesktopWindow& window : test::visibleWindows({ "--class", "qelt" })) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, xcb_window_t(window.id.toULong()), mark, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr);
        const bool marked = property && property->type != XCB_ATOM_NONE;
        std::free(property);
        if (marked) {
            return window.id;
        }
    }
    return std::nullopt;
}

// The marks put on a window from now on, as a client of the test's own hears
// them.
class QuestionMarks
{
public:
    explicit QuestionMarks(const QString& window)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        m_mark = questionMark(m_connection);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_void_cookie_t selected = xcb_change_window_attributes_checked(
            m_connection, xcb_window_t(window.toULong()), XCB_CW_EVENT_MASK, &mask);
        xcb_generic_error_t* error = xcb_request_check(m_connection, selected);
        m_listening = error == nullptr;
        std::free(error);
    }
    ~QuestionMarks()
    {
        xcb_disconnect(m_connection);
    }
    QuestionMarks(const QuestionMarks&) = delete;
    QuestionMarks& operator=(const QuestionMarks&) = delete;

    bool listening() const
    {
        return m_listening;
    }
    int count()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == m_mark) {
                ++m_count;
            }
            std::free(event);
        }
        return m_count;
    }

private:
    xcb_connection_t* m_connection;
    xcb_atom_t m_mark = XCB_ATOM_NONE;
    bool m_listening = false;
    int m_count = 0;
};

// A key held from before the question a focused limit puts showed, and keys
// pressed at the question while it is still held, once the question has been
// drawn longer than the keyboard's rest. Held on the limit, it goes down
// before the question is drawn: with the keyboard's repeat off (or slow), no
// key event of it reaches the question before the others. Held in another
// application while the question waits behind it, it is down as the question
// is made active again.
struct HeldAhead {
    const char* name;
    // On "占用上限", stepped up from 2 GB to 1 GB; else on "保留时长",
    // stepped down from no limit to 7 days.
    bool onSize;
    KeyRepeat::Setting repeat;
    // Pressed one after the other while the key is held.
    QStringList keys;
    // Held in the editor once the question asked, down as the question is
    // made active again.
    bool elsewhere = false;
};

const HeldAhead heldAhead[] = {
    { "Down held, the repeat off; Tab and Return", false, KeyRepeat::Setting::off, { "Tab", "Return" } },
    { "Down held, the repeat off; Tab and Space", false, KeyRepeat::Setting::off, { "Tab", "space" } },
    { "Down held, a repeat after 1.5 s; Tab and Return", false, KeyRepeat::Setting::slow, { "Tab", "Return" } },
    { "Down held, the repeat as the server has it; Tab and Return", false, KeyRepeat::Setting::asItWas,
        { "Tab", "Return" } },
    { "Down held, the repeat as the server has it; Tab and Space", false, KeyRepeat::Setting::asItWas,
        { "Tab", "space" } },
    { "Up held on the size limit, the repeat off; Tab and Return", true, KeyRepeat::Setting::off, { "Tab", "Return" } },
    { "Down held in an editor, the question made active again, the repeat off; Tab and Return", false,
        KeyRepeat::Setting::off, { "Tab", "Return" }, true },
};

class QuestionKeysProgram : public HistoryPaneProgram
{
protected:
    // Two more screenshots, kept yesterday, 600 MB each (files with a hole:
    // they take no room on the disk): with the others more than 1 GB.
    void keepLargeScreenshots()
    {
        const QString support = home.filePath(QStringLiteral(".local/share/Qelt"));
        const QDir images(QDir(support).filePath(QStringLiteral("history-images")));
        ASSERT_TRUE(QDir().mkpath(images.path()));
        auto db = QeltDatabase::open(QDir(support).filePath(QStringLiteral("qelt.db")));
        ASSERT_TRUE(db.has_value());
        const QDateTime yesterday = QDateTime::currentDateTimeUtc().addDays(-1);
        for (int i = 0; i < 2; ++i) {
            HistoryEntry entry;
            entry.ts = yesterday.addSecs(i * 60);
            entry.channel = QStringLiteral("截图翻译");
            entry.input = QStringLiteral("A large screenshot %1").arg(i);
            entry.output = QStringLiteral("一张大截图 %1").arg(i);
            entry.service = QStringLiteral("Loopback");
            ASSERT_NO_FATAL_FAILURE(keepScreenshot(images, yesterday, 600'000'000, entry.imageName));
            ASSERT_TRUE(HistoryRepository(*db).record(entry).has_value());
        }
    }
    // The question's button that deletes.
    static Node deletingButton(const Node& asked, const Words& words)
    {
        for (const Node& button : asked.findAll(Query { ATSPI_ROLE_PUSH_BUTTON, std::nullopt })) {
            if (button.name().startsWith(words.deleting)) {
                return button;
            }
        }
        return {};
    }

    // qelt started in the language of `words`, its settings window open on
    // the history pane.
    void openHistoryIn(const Words& words)
    {
        {
            UserDefaults defaults(defaultsPath());
            UILanguageSetting::apply(words.choice, defaults);
        }
        windowTitle = words.settings;
        startQelt();
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_NO_FATAL_FAILURE(showPane(words.history));
    }

    // Each way of typing ahead on its limit, the screenshots kept and the
    // limit as it was unless "Delete" was chosen after the question showed;
    // then "Delete" chosen so, with Tab and Return.
    void typeAheadOfTheQuestion(const Words& words)
    {
        ASSERT_NO_FATAL_FAILURE(keepScreenshots());
        ASSERT_NO_FATAL_FAILURE(keepLargeScreenshots());
        ASSERT_NO_FATAL_FAILURE(openHistoryIn(words));
        const Node keep = find({ ATSPI_ROLE_COMBO_BOX, words.keepFor });
        const Node size = find({ ATSPI_ROLE_COMBO_BOX, words.sizeLimit });
        ASSERT_TRUE(keep && size);
        const QByteArray stored = storedSettings();
        ASSERT_FALSE(stored.isEmpty());
        const int kept = screenshotsLeft();
        ASSERT_EQ(kept, 7) << log().toStdString();

        for (const TypedAhead& c : typedAhead) {
            SCOPED_TRACE(std::string(words.language) + ": " + c.name);
            const Node& control = c.onSize ? size : keep;
            const QString before = c.onSize ? QStringLiteral("2 GB") : words.noLimit;
            ASSERT_TRUE(waitFor([&] { return !question() && control.name() == before; }))
                << control.name().toStdString();
            activateSettings();
            ASSERT_NO_FATAL_FAILURE(giveFocus(control));
            test::xdotool(c.keys);
            if (c.returnOnceAsked) {
                ASSERT_TRUE(waitFor([&] { return bool(question()); })) << "nothing asked\n" << log().toStdString();
                test::xdotool({ "key", "Return" });
            }
            // The question up, or what the keys did: then Escape, after
            // every key typed, keeps everything.
            waitFor([&] { return question() || screenshotsLeft() < kept; }, 10000);
            if (question()) {
                ASSERT_NO_FATAL_FAILURE(escapeQuestion());
            }
            EXPECT_TRUE(waitFor([&] { return control.name() == before; }, 10000))
                << "the limit changed to " << control.name().toStdString();
            EXPECT_TRUE(storedSettings() == stored) << storedSettings().toStdString();
            ASSERT_EQ(screenshotsLeft(), kept) << "keys typed ahead deleted kept screenshots\n" << log().toStdString();
        }

        for (const HeldAhead& c : heldAhead) {
            SCOPED_TRACE(std::string(words.language) + ": " + c.name);
            const Node& control = c.onSize ? size : keep;
            const QString before = c.onSize ? QStringLiteral("2 GB") : words.noLimit;
            const QString held = c.onSize ? QStringLiteral("Up") : QStringLiteral("Down");
            ASSERT_TRUE(waitFor([&] { return !question() && control.name() == before; }))
                << control.name().toStdString();
            activateSettings();
            ASSERT_NO_FATAL_FAILURE(giveFocus(control));
            ASSERT_NO_FATAL_FAILURE(holdAheadOfTheQuestion(c, held));
            // Let go, then Escape keeps everything; each key typed before it
            // has been handled once it closes the question.
            if (question()) {
                ASSERT_NO_FATAL_FAILURE(escapeQuestion());
            }
            EXPECT_TRUE(waitFor([&] { return control.name() == before; }, 10000))
                << "the limit changed to " << control.name().toStdString();
            EXPECT_TRUE(storedSettings() == stored) << storedSettings().toStdString();
            ASSERT_EQ(screenshotsLeft(), kept) << "keys pressed while a key held from before the question was down "
                                                  "deleted kept screenshots\n"
                                               << log().toStdString();
        }

        // Chosen after reading: the question read, Tab moves to the button
        // that deletes and Return presses it; the five it named go.
        activateSettings();
        ASSERT_NO_FATAL_FAILURE(giveFocus(keep));
        test::xdotool({ "key", "Down" });
        Node asked;
        ASSERT_TRUE(waitFor([&] { return bool(asked = question()); })) << log().toStdString();
        const Node remove = deletingButton(asked, words);
        ASSERT_TRUE(remove) << "the question has no button that deletes";
        EXPECT_FALSE(remove.isFocused());
        QElapsedTimer sinceKey;
        sinceKey.start();
        for (int press = 0; press < 5 && !remove.isFocused(); ++press) {
            // Read, the keyboard resting a while.
            ASSERT_TRUE(waitFor([&] { return sinceKey.elapsed() > QuestionKeys::restMs + 300; }, 5000));
            test::xdotool({ "key", "Tab" });
            sinceKey.start();
            waitFor([&] { return remove.isFocused(); }, 5000);
        }
        ASSERT_TRUE(remove.isFocused()) << "Tab never reached the button that deletes";
        EXPECT_EQ(screenshotsLeft(), kept);
        test::xdotool({ "key", "Return" });
        ASSERT_TRUE(waitFor([&] { return !question(); })) << "Return on the button that deletes left the question up";
        EXPECT_TRUE(waitFor([&] { return screenshotsLeft() == kept - 5; })) << log().toStdString();
        EXPECT_TRUE(waitFor([&] { return keep.name() == words.sevenDays; })) << keep.name().toStdString();

        // A key held from before the question and let go once it is drawn,
        // the keyboard's repeat off: the question read, Tab and Return after
        // the rest delete the screenshots it named, and no others.
        const int left = screenshotsLeft();
        ASSERT_TRUE(waitFor([&] { return !question() && size.name() == QStringLiteral("2 GB"); }))
            << size.name().toStdString();
        activateSettings();
        ASSERT_NO_FATAL_FAILURE(giveFocus(size));
        Node sizeAsked;
        {
            const KeyRepeat repeat(KeyRepeat::Setting::off);
            ASSERT_TRUE(repeat.set());
            test::xdotool({ "keydown", "Up" });
            auto letGo = qScopeGuard([] { test::xdotool({ "keyup", "Up" }); });
            ASSERT_TRUE(waitFor([&] { return bool(sizeAsked = question()); })) << log().toStdString();
            ASSERT_TRUE(waitFor([] { return drawnQuestion().has_value(); })) << "the question never got drawn";
        }
        const Node sizeRemove = deletingButton(sizeAsked, words);
        ASSERT_TRUE(sizeRemove) << "the question has no button that deletes";
        // "删除 N 张截图", "Delete N screenshots".
        const int named = sizeRemove.name().mid(words.deleting.size()).section(QLatin1Char(' '), 0, 0).toInt();
        ASSERT_GT(named, 0) << sizeRemove.name().toStdString();
        ASSERT_LE(named, left);
        sinceKey.start();
        for (int press = 0; press < 5 && !sizeRemove.isFocused(); ++press) {
            ASSERT_TRUE(waitFor([&] { return sinceKey.elapsed() > QuestionKeys::restMs + 300; }, 5000));
            test::xdotool({ "key", "Tab" });
            sinceKey.start();
            waitFor([&] { return sizeRemove.isFocused(); }, 5000);
        }
        ASSERT_TRUE(sizeRemove.isFocused()) << "Tab never reached the button that deletes, after a key held from "
                                               "before the question was let go";
        EXPECT_EQ(screenshotsLeft(), left);
        test::xdotool({ "key", "Return" });
        ASSERT_TRUE(waitFor([&] { return !question(); })) << "Return on the button that deletes left the question up";
        EXPECT_TRUE(waitFor([&] { return screenshotsLeft() == left - named; })) << log().toStdString();
        EXPECT_TRUE(waitFor([&] { return size.name() == QStringLiteral("1 GB"); })) << size.name().toStdString();
        EXPECT_EQ(screenshotsLeft(), left - named);
    }

    // `held` pressed on the focused limit and held while the question it puts
    // shows and is drawn, or, `elsewhere`, tapped on the limit and held in
    // the editor once the question is drawn, while the question is made
    // active again; once the question has been drawn longer than the
    // keyboard's rest, and has asked which keys are down as it is active
    // again, the case's keys pressed at it; then `held` let go. The keys are
    // pressed only where a key typed then would count, were nothing held.
    void holdAheadOfTheQuestion(const HeldAhead& c, const QString& held)
    {
        const KeyRepeat repeat(c.repeat);
        ASSERT_TRUE(repeat.set()) << "the key repeat could not be set";
        bool down = !c.elsewhere;
        test::xdotool({ down ? "keydown" : "key", held });
        const auto letGo = qScopeGuard([&] {
            if (down) {
                test::xdotool({ "keyup", held });
            }
        });
        ASSERT_TRUE(waitFor([&] { return bool(question()); })) << "nothing asked\n" << log().toStdString();
        std::optional<QString> drawn;
        ASSERT_TRUE(waitFor([&] { return (drawn = drawnQuestion()).has_value(); })) << "the question never got drawn";
        QElapsedTimer sinceDrawn;
        sinceDrawn.start();
        if (c.elsewhere) {
            // The editor in front, the question behind it waiting.
            if (!editor) {
                ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("held.txt"), line));
            } else {
                ASSERT_NO_FATAL_FAILURE(activateEditor());
            }
            QuestionMarks marks(*drawn);
            ASSERT_TRUE(marks.listening());
            const int before = marks.count();
            down = true;
            test::xdotool({ "keydown", held });
            test::xdotool({ "windowactivate", "--sync", *drawn });
            ASSERT_TRUE(waitFor([&] { return test::xdotool({ "getactivewindow" }).trimmed() == *drawn; }))
                << "the question did not come to the front";
            // Asked, the question has learnt which keys are down (a key
            // pressed while it waits for the answer goes nowhere either way).
            EXPECT_TRUE(waitFor([&] { return marks.count() > before; }))
                << "the question did not ask which keys are down as it became active again";
        }
        ASSERT_TRUE(waitFor([&] { return sinceDrawn.elapsed() > QuestionKeys::restMs + 300; }, 5000));
        QStringList keys { QStringLiteral("key") };
        keys += c.keys;
        test::xdotool(keys);
    }

    // Down held on "保留时长" from before the question showed; while it is
    // held, a screen reader begins to listen, which puts Qt's accessibility
    // bridge before every other filter of qelt's; then Down comes up and
    // Return follows at once. The question still asks, its focus where it
    // was, and nothing kept goes.
    void holdWhileAScreenReaderBeginsToListen(const Words& words)
    {
        ASSERT_NO_FATAL_FAILURE(keepScreenshots());
        ASSERT_NO_FATAL_FAILURE(openHistoryIn(words));
        const Node keep = find({ ATSPI_ROLE_COMBO_BOX, words.keepFor });
        ASSERT_TRUE(keep);
        const QByteArray stored = storedSettings();
        ASSERT_FALSE(stored.isEmpty());
        const int kept = screenshotsLeft();
        ASSERT_EQ(kept, 5) << log().toStdString();

        activateSettings();
        ASSERT_NO_FATAL_FAILURE(giveFocus(keep));
        test::xdotool({ "keydown", "Down" });
        Node asked;
        const bool shown = waitFor([&] { return bool(asked = question()); });
        Node cancel;
        for (const Node& button : asked.findAll(Query { ATSPI_ROLE_PUSH_BUTTON, std::nullopt })) {
            if (!button.name().startsWith(words.deleting)) {
                cancel = button;
            }
        }
        std::optional<test::ScreenReader> reader;
        if (shown) {
            reader.emplace();
            // Held on while the screen reader comes: a repeat of Down that
            // reached the question would move its focus.
            waitFor([&] { return !question() || !cancel.isFocused(); }, 5000);
        }
        test::xdotool({ "keyup", "Down", "key", "Return" });
        ASSERT_TRUE(shown) << "nothing asked\n" << log().toStdString();
        ASSERT_TRUE(reader->listening()) << reader->said().toStdString();
        // Waiting on what should not come cannot fail on a busy machine, only take longer.
        EXPECT_FALSE(waitFor([&] { return !question(); }, 3000)) << "keys held ahead answered the question";
        if (question()) {
            EXPECT_TRUE(cancel.isFocused()) << "keys held ahead moved the question's focus";
            ASSERT_NO_FATAL_FAILURE(escapeQuestion());
        }
        EXPECT_TRUE(waitFor([&] { return keep.name() == words.noLimit; }, 10000))
            << "the limit changed to " << keep.name().toStdString();
        EXPECT_TRUE(storedSettings() == stored) << storedSettings().toStdString();
        EXPECT_EQ(screenshotsLeft(), kept) << "keys held ahead deleted kept screenshots\n" << log().toStdString();
    }
};

} // namespace

// A wheel turned over a settings pane scrolls it, whatever drop-down, slider
// or number field passes under the pointer: the stored settings stay as they
// were, and none of the kept screenshots goes, as a change of their limits
// would prune them; so too when the control that comes under the pointer has
// the focus, while the notches of the turn follow each other closely. A
// control given the focus takes a turn begun over it: a limit chosen that way
// still prunes at once.
TEST_P(SettingsWheel, TheWheelScrollsThePaneAndTurnsOnlyAFocusedControl)
{
    ASSERT_NO_FATAL_FAILURE(keepScreenshots());
    startQelt();
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_EQ(screenshotsLeft(), 5) << log().toStdString();
    for (const WheelCase& c : wheelCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(showPane(c.pane));
        for (const PaneControl& control : c.passed) {
            ASSERT_TRUE(find(control));
        }
        activateSettings();
        ASSERT_TRUE(waitFor([&] { return (bar = paneScrollBar()) && bar.maximumValue().value_or(0) > 0; }))
            << "the pane does not scroll";
        const double top = bar.value().value_or(-1);
        const QRect view = settingsArea();
        ASSERT_FALSE(view.isEmpty());
        const QByteArray stored = storedSettings();
        ASSERT_FALSE(stored.isEmpty());
        const int kept = screenshotsLeft();

        for (const PaneControl& control : c.passed) {
            SCOPED_TRACE(control.title.toStdString());
            const Node node = find(control);
            // The pointer rests low in the pane while the control comes up
            // (and whatever is above it passes under the pointer)...
            QRect area = node.extents();
            const QPoint rest(area.center().x(), view.bottom() - 24);
            while (area.center().y() > rest.y()) {
                ASSERT_FALSE(atEnd()) << "the pane ends before the control shows";
                ASSERT_TRUE(turnDown(rest)) << "the pane stopped scrolling";
                area = node.extents();
            }
            // ...then a turn right over the control, which has no focus.
            EXPECT_FALSE(node.isFocused());
            EXPECT_TRUE(turnDown(area.center())) << "the control took the wheel";
            EXPECT_FALSE(node.isFocused()) << "the wheel gave the control the focus";
        }
        EXPECT_GT(bar.value().value_or(-1), top);
        EXPECT_TRUE(storedSettings() == stored) << "a wheel turned to scroll changed a setting:\n"
                                                << storedSettings().toStdString();
        EXPECT_EQ(screenshotsLeft(), kept) << log().toStdString();

        // Given the focus (a drop-down clicked, its list closed again with
        // Escape), the control keeps it while the user turns the wheel with
        // the pointer resting above it to read on: the turn began over the
        // pane, and its notches, close together, go on scrolling the pane
        // when the control comes under the pointer.
        const Node focused = find(c.focused);
        // About 120 px above: on the third notch the control is under the
        // pointer.
        constexpr int distance = 120;
        while (c.scrollsPastFocused && focused.extents().center().y() - distance < bar.extents().top() + 20
            && bar.value().value_or(0) > 0) {
            ASSERT_NO_FATAL_FAILURE(turnUpOverTheBar());
        }
        ASSERT_NO_FATAL_FAILURE(giveFocus(focused));
        QElapsedTimer sinceNotch;
        sinceNotch.start();
        if (c.scrollsPastFocused) {
            const QPoint above = focused.extents().center() - QPoint(0, distance);
            ASSERT_GT(above.y(), bar.extents().top()) << "no room for the pointer above the control";
            const double before = bar.value().value_or(-1);
            test::scrollAt(above, 4);
            sinceNotch.start();
            EXPECT_TRUE(waitFor([&] { return focused.extents().bottom() < above.y(); }))
                << "the pane stopped scrolling where the focused control came under the pointer";
            EXPECT_GT(bar.value().value_or(-1), before);
            EXPECT_TRUE(focused.isFocused());
            EXPECT_TRUE(storedSettings() == stored) << "a wheel turned to scroll changed a focused control's setting:\n"
                                                    << storedSettings().toStdString();
            EXPECT_EQ(screenshotsLeft(), kept) << log().toStdString();
        }

        // A pause ends that gesture: then the focused control under the
        // still pointer takes the wheel, and the change is the user's own:
        // a shorter keep prunes the kept screenshots at once.
        while (focused.extents().top() < bar.extents().top()) {
            ASSERT_NO_FATAL_FAILURE(turnUpOverTheBar());
            sinceNotch.start();
        }
        test::xdotool({ "mousemove", QString::number(focused.extents().center().x()),
            QString::number(focused.extents().center().y()) });
        ASSERT_TRUE(
            waitFor([&] { return sinceNotch.elapsed() > qint64(WheelFocusGuard::gesturePauseMs) + 250; }, 5000));
        test::scrollAt(focused.extents().center(), 1);
        if (c.prunes) {
            // The shorter keep would delete the kept screenshots: it asks
            // first, and nothing goes until the user confirms.
            Node asked;
            ASSERT_TRUE(waitFor([&] { return bool(asked = question()); })) << log().toStdString();
            EXPECT_TRUE(tellsHowManyGo(asked));
            EXPECT_EQ(screenshotsLeft(), kept) << log().toStdString();
            const Node remove = questionButton(asked, QStringLiteral("删除 5 张截图"));
            ASSERT_TRUE(remove);
            test::clickAt(remove.extents().center());
            ASSERT_TRUE(waitFor([&] { return !question(); }));
        }
        EXPECT_TRUE(waitFor([&] { return c.turned(UserDefaults(defaultsPath())); })) << storedSettings().toStdString();
        if (c.prunes) {
            EXPECT_TRUE(waitFor([&] { return screenshotsLeft() == 0; })) << log().toStdString();
        }
    }
}

// A reader scrolls the history pane past a focused "保留时长" in turns of
// three notches 0.3 s apart, reading 3 s between turns: a turn that ends with
// the drop-down under the still pointer leaves the next turn to begin over
// it, and that turn changes the keep to 7 days. The kept screenshots, 30 days
// old, stay until the user confirms a question that says how many go. Escape
// at once keeps the previous limit and every screenshot, and the reading goes
// on past the drop-down without asking again; a deliberate turn later, the
// pointer moved onto the drop-down, asks again, and confirmed, the five it
// named go.
TEST_P(SettingsWheel, AReadersTurnsOverAFocusedKeepAskBeforeAnyScreenshotGoes)
{
    readOverTheFocusedKeep({ 3, 300, 3000 }, Answer::escape);
}

// The same with single notches 1.8 s apart, each beginning a gesture, and
// Cancel clicked.
TEST_P(SettingsWheel, SingleNotchesOverAFocusedKeepAskBeforeAnyScreenshotGoes)
{
    readOverTheFocusedKeep({ 1, 0, 1800 }, Answer::cancel);
}

INSTANTIATE_TEST_SUITE_P(Desktops, SettingsWheel, ::testing::ValuesIn(test::desktopCases), test::desktopCaseName);

// Keys a keyboard user types ahead on a focused "保留时长" or "占用上限"
// (three Downs, a held one, a burst that ends in Return or Space, a held Up)
// reach the question the first one puts before it is drawn or before anyone
// could read it: none of them moves its answer or answers it, and nothing
// kept goes; the user still deletes by choosing "Delete" after reading it.
TEST_P(QuestionKeysProgram, KeysTypedAheadOfTheQuestionDeleteNothingInChinese)
{
    typeAheadOfTheQuestion(chinese);
}

TEST_P(QuestionKeysProgram, KeysTypedAheadOfTheQuestionDeleteNothingInEnglish)
{
    typeAheadOfTheQuestion(english);
}

// However late a screen reader begins to listen: a key held from before the
// question showed, and Return as it comes up, move and answer nothing, in
// either language.
TEST_P(QuestionKeysProgram, AKeyHeldWhileAScreenReaderBeginsToListenDeletesNothingInChinese)
{
    holdWhileAScreenReaderBeginsToListen(chinese);
}

TEST_P(QuestionKeysProgram, AKeyHeldWhileAScreenReaderBeginsToListenDeletesNothingInEnglish)
{
    holdWhileAScreenReaderBeginsToListen(english);
}

INSTANTIATE_TEST_SUITE_P(Desktops, QuestionKeysProgram, ::testing::ValuesIn(test::desktopCases), test::desktopCaseName);

// Mousepad picked in the disabled-apps pane from its desktop entry, through
// the file picker the pane opens: its selections bring up no capsule any more.
TEST_F(SettingsPanesProgram, MousepadPickedInTheDisabledAppsPaneGetsNoCapsule)
{
    if (!QFileInfo::exists(mousepadEntry)) {
        GTEST_SKIP() << "mousepad's desktop entry is missing";
    }
    startQelt();
    startEditor();
    const QPoint first = selectLine(2);
    ASSERT_TRUE(capsuleNear(first).has_value()) << log().toStdString();
    dismissOverlay();

    openSettings();
    showPane(QStringLiteral("禁用"));
    const Node add = control(ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("添加"));
    ASSERT_TRUE(add);
    activateSettings();
    // The picker is modal: its accessible action would wait for it to close.
    test::clickAt(add.extents().center());
    const Node app = test::atspi::applicationOf(qelt.processId());
    Node field;
    ASSERT_TRUE(waitFor([&] {
        for (const Node& child : app.children()) {
            if (child.isShowing() && child.name() != settingsTitle) {
                field = child.find(Query { ATSPI_ROLE_TEXT, std::nullopt });
                for (const Node& entry : child.findAll(Query { ATSPI_ROLE_TEXT, std::nullopt })) {
                    if (entry.isFocused()) {
                        field = entry;
                    }
                }
                return bool(field);
            }
        }
        return false;
    })) << test::windowTree().toStdString();
    ASSERT_TRUE(field.setText(mousepadEntry));
    test::xdotool({ "key", "Return" });
    QString stored;
    ASSERT_TRUE(waitFor([&] {
        UserDefaults defaults(defaultsPath());
        const DisabledAppsPaneState pane(defaults, { QStringLiteral("/usr/share/applications") });
        return pane.apps().size() == 1;
    })) << log().toStdString();

    activateEditor();
    const qsizetype before = log().size();
    dragLine(6);
    EXPECT_FALSE(waitFor([] { return test::overlayWindow().has_value(); }, 3000)) << log().toStdString();
    EXPECT_FALSE(log().mid(before).contains(QStringLiteral("选区内容"))) << log().toStdString();
    EXPECT_TRUE(chatRequests().isEmpty());
}

namespace
{

// The same window with a tray host: "立即重启" in the general pane starts a
// new qelt in place of the running one.
class SettingsRestartProgram : public SettingsPanesProgram
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            GTEST_SKIP() << "trayer is missing: run scripts/bootstrap";
        }
        SettingsPanesProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The successor writes on into the same log once the first has quit.
        logToFile();
        startTray();
    }

    void TearDown() override
    {
        // The successor is no child of this process: it is asked to quit as
        // at logout and watched until it has gone.
        if (successor > 0) {
            const QString mark = Relaunch::processMark(successor);
            ::kill(pid_t(successor), SIGTERM);
            EXPECT_TRUE(waitFor([&] { return !Relaunch::isRunning(mark); }, 60000)) << "the new qelt did not end";
            EXPECT_FALSE(log().contains(QStringLiteral("Sanitizer"))) << log().toStdString();
            EXPECT_FALSE(log().contains(QStringLiteral("runtime error:"))) << log().toStdString();
        }
        SettingsPanesProgram::TearDown();
    }

    // Another qelt of this test's home: the one the restart started.
    qint64 findSuccessor() const
    {
        const QString binary = QFileInfo(QStringLiteral(QELT_BINARY_DIR "/src/QeltApp/qelt")).canonicalFilePath();
        const QByteArray ownHome = "HOME=" + home.path().toUtf8();
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (!numeric || pid == qelt.processId()) {
                continue;
            }
            if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != binary) {
                continue;
            }
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(ownHome)) {
                return pid;
            }
        }
        return 0;
    }

    qint64 successor = 0;
};

} // namespace

// English chosen in the general pane, then "立即重启": the running qelt quits
// once the new one has started, the new one takes the global keys after it,
// its tray menu speaks English, and Alt+R rewrites mousepad's field.
TEST_F(SettingsRestartProgram, RestartedFromTheGeneralPaneInEnglishTheNewQeltTakesOver)
{
    const QString draft = QStringLiteral("你今天能看一下草稿吗");
    server.route("POST", chatPath,
        test::chatPair(QStringLiteral("\"Could you review"), QStringLiteral(" the draft today?\""), 0));
    startQelt({ QStringLiteral("热键注册：Alt+R 改写 ✅") });
    ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << log().toStdString();
    openSettings();
    const QList<Node> general = window.findAll(Query { ATSPI_ROLE_LIST_ITEM, QStringLiteral("通用") });
    ASSERT_FALSE(general.isEmpty());
    ASSERT_TRUE(general.last().doAction());

    // The interface language: the picker opened with the pointer, its last
    // entry (English) chosen with the keyboard.
    const Node picker = control(ATSPI_ROLE_COMBO_BOX, QStringLiteral("跟随系统"));
    ASSERT_TRUE(picker);
    activateSettings();
    test::clickAt(picker.extents().center());
    ASSERT_TRUE(waitFor([&] {
        const Node list = picker.find(Query { ATSPI_ROLE_LIST, std::nullopt });
        return list && list.isShowing();
    })) << "the picker's list never opened";
    test::xdotool({ "key", "End", "Return" });
    ASSERT_TRUE(waitFor([&] {
        UserDefaults defaults(defaultsPath());
        return UILanguageSetting::current(defaults) == UILanguageSetting::Choice::english;
    })) << log().toStdString();

    const Node restart = control(ATSPI_ROLE_PUSH_BUTTON, QStringLiteral("立即重启"));
    ASSERT_TRUE(restart);
    ASSERT_TRUE(restart.doAction());
    ASSERT_TRUE(qelt.waitForFinished(60000)) << log().toStdString();
    EXPECT_EQ(qelt.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(qelt.exitCode(), 0) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return (successor = findSuccessor()) > 0; })) << log().toStdString();
    // The keys are taken a second time, by the new one.
    ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("热键注册：Alt+R 改写 ✅")) == 2; }))
        << log().toStdString();

    // Its tray menu, in English. A tray menu is a pop-up, which Qt leaves out
    // of the accessibility tree: it is read off the screen by the recogniser
    // the screenshot road uses.
    ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << log().toStdString();
    const std::optional<QRect> menu = test::openTrayMenu();
    ASSERT_TRUE(menu.has_value()) << test::windowTree().toStdString();
    test::serveEventsFor(300);
    const QImage picture = test::grabScreen(*menu);
    ASSERT_FALSE(picture.isNull());
    auto reading = ScreenOCR::recognizeImage(picture, { QStringLiteral("en-US") }, std::nullopt);
    const ScreenOCR::Outcome read = QCoro::waitFor(reading);
    ASSERT_TRUE(read.has_value()) << read.error().description().toStdString();
    EXPECT_TRUE(read->text.contains(QStringLiteral("Settings"))) << read->text.toStdString();
    EXPECT_TRUE(read->text.contains(QStringLiteral("Quit Qelt"))) << read->text.toStdString();
    test::xdotool({ "key", "Escape" });
    ASSERT_TRUE(waitFor([] { return !test::trayMenu().has_value(); }));

    // Alt+R, answered by the new one.
    ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("draft.txt"), draft));
    ASSERT_TRUE(pressUntilRewriteRequested(QStringLiteral("alt+r"))) << log().toStdString();
    // The log names the channel in the interface language.
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Field rewrite ✅")); })) << log().toStdString();
    test::xdotool({ "key", "--clearmodifiers", "ctrl+s" });
    EXPECT_TRUE(waitFor([&] {
        QFile note(notePath);
        const QByteArray bytes = note.open(QIODevice::ReadOnly) ? note.readAll() : QByteArray();
        return bytes.startsWith("Could you review the draft today?");
    })) << log().toStdString();
}
