// The real qelt program on a desktop without a tray (a window manager alone,
// and with a compositing manager): the settings window offers the tray
// menu's commands, driven as a user does, through XTEST. Ctrl+Q in the window
// ends qelt as the tray menu's quit does on a desktop with trayer's tray (its
// status, what it logs from the quit on, the files it leaves); pause in the
// window keeps a selection from bringing up the capsule until continue; the
// clipboard's picture is translated into the panel from the window. With a
// tray the window offers no such commands. Runs under scripts/with-desktop.

#include "QeltApp/Coordinator.h"
#include "QeltApp/settings/UILanguageSetting.h"
#include "QeltApp/support/AtspiDriver.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltApp/support/ScreenReader.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltPlatform/support/TextImage.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"
#include "common/CompositingManager.h"
#include "common/RunTool.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace qelt;
using test::atspi::Node;
using test::atspi::Query;

namespace
{

const QString settingsTitle = QStringLiteral("Qelt 设置");
const QString line = QStringLiteral("Please send the report by Friday.");
const QString pauseTitle = QStringLiteral("暂停");
const QString continueTitle = QStringLiteral("继续");
const QString translateTitle = QStringLiteral("翻译剪贴板图片");
const QString quitTitle = QStringLiteral("退出 Qelt");
// The log's line of a picture from the clipboard translated, in either language.
const QString pictureAnswered = QStringLiteral("✅ Loopback · m1 / OCR ");

// How one run of qelt ended.
struct Ending {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    // What it logged from the quit on, its numbers left out.
    QStringList linesAfterQuit;
    // Every file and folder it left in its home and its runtime folder: a
    // database left open leaves its journal beside it, a listening socket
    // not closed stays, a crash leaves its pending report.
    QStringList homeEntries;
    QStringList runtimeEntries;
};

QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << QDir(folder).relativeFilePath(it.next());
    }
    entries.sort();
    return entries;
}

class TraylessProgram : public test::ProgramFixture
{
protected:
    TraylessProgram()
        : ProgramFixture({ QStringLiteral("trayer"), QStringLiteral("xdotool"), QStringLiteral("xwininfo"),
            QStringLiteral("xclip"), QStringLiteral("mousepad") })
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        server.route("POST", chatPath, test::chatStream({ QStringLiteral("你好，"), QStringLiteral("世界") }));
        UserDefaults(defaultsPath()).setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
        useService(loopbackService());
    }

    // qelt started with these arguments, once its launch is done and the
    // services are read.
    void startAndSettle(const QStringList& arguments = {})
    {
        const qsizetype launches = log().count(QStringLiteral("辅助功能授权："));
        startProgram(qelt, arguments);
        ASSERT_TRUE(waitFor([&] {
            const QString text = log();
            return text.count(QStringLiteral("辅助功能授权：")) > launches
                && text.count(QStringLiteral("服务路由：")) > launches;
        })) << log().toStdString();
    }

    // A later start without an option: on a desktop without a tray, the
    // running qelt opens its settings window.
    void bareStart()
    {
        QProcess second;
        startProgram(second);
        ASSERT_TRUE(second.waitForFinished(60000)) << "a second Qelt runs";
        ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    }

    // The settings window on the accessibility bus, under its title in the
    // interface language.
    void findSettingsWindow(const QString& title = settingsTitle)
    {
        ASSERT_TRUE(test::atspi::connect());
        const Node app = test::atspi::waitForApplication(qelt.processId());
        ASSERT_TRUE(app) << "qelt is not on the accessibility bus";
        window = test::atspi::waitForWindow(app, title);
        ASSERT_TRUE(window) << test::windowTree().toStdString();
    }
    // A push button of the settings window once it shows under that name.
    Node button(const QString& name)
    {
        return window.waitFor(Query { ATSPI_ROLE_PUSH_BUTTON, name });
    }
    // A click on it through the pointer, the window in front.
    void click(const QString& name)
    {
        const Node found = button(name);
        ASSERT_TRUE(found) << "no button " << name.toStdString();
        ASSERT_NO_FATAL_FAILURE(activateSettings());
        test::clickAt(found.extents().center());
    }

    // Ends qelt by `quit` (done with the window or menu in front) and says
    // how it ended.
    Ending endBy(const std::function<void()>& quit)
    {
        Ending ending;
        const qsizetype mark = log().size();
        quit();
        if (!waitFor([&] { return qelt.state() == QProcess::NotRunning; }, 60000)) {
            ADD_FAILURE() << "qelt did not end\n" << log().toStdString();
            return ending;
        }
        ending.status = qelt.exitStatus();
        ending.code = qelt.exitCode();
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        for (const QString& logged : log().mid(mark).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            ending.linesAfterQuit << QString(logged).replace(digits, QStringLiteral("#"));
        }
        ending.homeEntries = entriesBelow(home.path());
        ending.runtimeEntries = entriesBelow(runtime.path());
        return ending;
    }

    static void expectSameEnd(const Ending& ending, const Ending& menus)
    {
        EXPECT_EQ(ending.status, QProcess::NormalExit);
        EXPECT_EQ(ending.code, 0);
        EXPECT_EQ(ending.linesAfterQuit, menus.linesAfterQuit);
        EXPECT_EQ(ending.homeEntries, menus.homeEntries);
        EXPECT_EQ(ending.runtimeEntries, menus.runtimeEntries);
    }

    // What the clipboard holds when the window's clipboard command is given:
    // words only (qelt says it holds no picture), or a picture of printed
    // words (qelt shows its translation in the panel).
    struct Content {
        const char* name;
        QStringList arguments; // xclip's
        QByteArray target;
        bool picture;
    };
    // Both, from files written into qelt's home.
    QList<Content> clipboardContents()
    {
        const QString picture = home.filePath(QStringLiteral("copied.png"));
        EXPECT_TRUE(test::renderTextLines({ QStringLiteral("Meeting moved to Thursday") }, 22, 24).save(picture));
        const QString words = home.filePath(QStringLiteral("copied.txt"));
        QFile file(words);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("Please send the report by Friday.") > 0);
        return {
            { "words only", { "-quiet", "-selection", "clipboard", "-i", words }, "UTF8_STRING", false },
            { "a picture", { "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", picture }, "image/png",
                true },
        };
    }
    // Copies `content`: its owner serves it until the next takes its place.
    // True once the clipboard offers it.
    bool copy(const Content& content)
    {
        if (m_clipboardOwner) {
            m_clipboardOwner->kill();
            m_clipboardOwner->waitForFinished(10000);
        }
        m_clipboardOwner = &launch(QStringLiteral("xclip"), content.arguments);
        return waitFor([&] {
            return test::runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", "TARGETS" }, 10000)
                .split('\n')
                .contains(content.target);
        });
    }

    // Fails, naming `what`, unless the overlay goes after it. One that
    // stays is closed by a click on the bare desktop, as by one in another
    // application, so that its next showing starts with nothing in its way.
    void expectOverlayGoneAfter(const std::string& what)
    {
        const bool gone = waitFor([] { return !test::overlayWindow().has_value(); });
        EXPECT_TRUE(gone) << "still shown after " << what;
        if (!gone) {
            const QStringList size = test::xdotool({ "getdisplaygeometry" }).split(QLatin1Char(' '));
            test::clickAt(QPoint(2, size.value(1).trimmed().toInt() - 2));
            ASSERT_TRUE(waitFor([] { return !test::overlayWindow().has_value(); }));
        }
    }

    // Takes every service away, with its key, as before a first launch.
    void forgetServices()
    {
        UserDefaults defaults(defaultsPath());
        KeychainStore keychain(Coordinator::applicationIdentifier);
        const ServiceStore store(defaults, keychain);
        for (const ServiceInstance& instance : store.load().instances) {
            ASSERT_TRUE(store.setAPIKey(std::nullopt, instance.id).has_value());
        }
        ASSERT_TRUE(store.save(ServiceSettings()).has_value());
    }

    // The names the window's services pane shows, in one language.
    struct ServiceNames {
        QString add; // the "+" under the list
        QString custom; // the preset a service of one's own starts from
        QString name; // the fields' labels
        QString model;
        QString key;
    };
    // Sets up the loopback service in the window's services pane as a user
    // does: a service of one's own from the "+" menu, its name, Base URL,
    // model and key typed in. Returns once qelt uses it.
    void setUpServiceInTheWindow(const ServiceNames& names)
    {
        const qsizetype routings = log().count(QStringLiteral("服务路由："));
        Node add;
        ASSERT_TRUE(test::atspi::waitUntil([&] {
            const QList<Node> found = window.findAll([&](const Node& node) { return node.name() == names.add; });
            add = found.size() == 1 ? found.first() : Node();
            return bool(add);
        })) << "no "
            << names.add.toStdString();
        ASSERT_TRUE(add.doAction(QStringLiteral("Press")));
        Node custom;
        ASSERT_TRUE(test::atspi::waitUntil([&] {
            const Node menu = add.childCount() == 1 ? add.child(0) : Node();
            custom = menu ? menu.find(ATSPI_ROLE_MENU_ITEM, names.custom) : Node();
            return bool(custom);
        })) << "no "
            << names.custom.toStdString() << " in the menu";
        ASSERT_TRUE(custom.doAction(QStringLiteral("Press")));
        // Each field is typed into as a user types, all that it held selected
        // first; the pane's lower fields may lie below what the window shows.
        const auto typeInto = [&](const QString& label, const QString& text) {
            Node field;
            ASSERT_TRUE(test::atspi::waitUntil([&] {
                const QList<Node> found = window.findAll(
                    [&](const Node& node) {
                        return (node.role() == ATSPI_ROLE_TEXT || node.role() == ATSPI_ROLE_PASSWORD_TEXT)
                            && node.labels().contains(label);
                    },
                    false);
                field = found.size() == 1 ? found.first() : Node();
                return bool(field);
            })) << "no field "
                << label.toStdString();
            ASSERT_NO_FATAL_FAILURE(activateSettings());
            ASSERT_TRUE(field.grabFocus());
            ASSERT_TRUE(waitFor([&] { return field.isFocused(); }));
            test::xdotool({ "key", "ctrl+a" });
            test::xdotool({ "type", text });
        };
        ASSERT_NO_FATAL_FAILURE(typeInto(names.name, QStringLiteral("Loopback")));
        ASSERT_NO_FATAL_FAILURE(typeInto(QStringLiteral("Base URL"), server.url(QStringLiteral("/v1")).toString()));
        ASSERT_NO_FATAL_FAILURE(typeInto(names.model, QStringLiteral("m1")));
        ASSERT_NO_FATAL_FAILURE(typeInto(names.key, QStringLiteral("sk-e2e")));
        // The routing qelt logs as it takes the services: the service's model, with its key.
        ASSERT_TRUE(waitFor([&] {
            const QString text = log();
            if (text.count(QStringLiteral("服务路由：")) <= routings) {
                return false;
            }
            const QString last
                = text.mid(text.lastIndexOf(QStringLiteral("服务路由："))).section(QLatin1Char('\n'), 0, 0);
            return last.contains(QStringLiteral("Loopback/m1")) && !last.contains(QStringLiteral("无 key"));
        })) << log().toStdString();
    }

    Node window;

private:
    QProcess* m_clipboardOwner = nullptr;
};

class TraylessDesktops : public test::OnEachDesktop<TraylessProgram>
{
};

} // namespace

// With trayer's tray the window offers none of the menu's commands, and the
// menu's quit is the end to compare with; Ctrl+Q in the window ends qelt the
// same way with the tray and once the tray is gone, where the window offers
// the menu's commands.
TEST_P(TraylessDesktops, CtrlQInTheWindowEndsQeltAsTheTrayMenusQuitDoes)
{
    QProcess& tray = launch(QStringLiteral("trayer"),
        { "--edge", "top", "--align", "right", "--widthtype", "request", "--expand", "false", "--transparent", "false",
            "--SetDockType", "true" });
    ASSERT_TRUE(waitFor(test::trayPanelShown));

    // The reference: the tray menu's last entry, "退出 Qelt".
    ASSERT_NO_FATAL_FAILURE(startAndSettle({ QStringLiteral("--open-settings") }));
    ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << test::windowTree().toStdString();
    ASSERT_NO_FATAL_FAILURE(findSettingsWindow());
    ASSERT_TRUE(window.find(ATSPI_ROLE_LIST, QStringLiteral("设置页面")));
    for (const QString& title : { translateTitle, pauseTitle, quitTitle }) {
        EXPECT_FALSE(window.find(ATSPI_ROLE_PUSH_BUTTON, title)) << title.toStdString() << " beside a tray";
    }
    const Ending menus = endBy([] {
        const std::optional<QRect> menu = test::openTrayMenu();
        ASSERT_TRUE(menu.has_value()) << test::windowTree().toStdString();
        test::clickAt(QPoint(menu->center().x(), menu->bottom() - 10));
    });
    EXPECT_EQ(menus.status, QProcess::NormalExit);
    EXPECT_EQ(menus.code, 0) << log().toStdString();
    EXPECT_FALSE(menus.runtimeEntries.contains(QStringLiteral("qelt.sock")));

    struct Run {
        const char* name;
        bool tray;
    };
    const Run runs[] = { { "with the tray", true }, { "once the tray is gone", false } };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        if (!run.tray && tray.state() != QProcess::NotRunning) {
            tray.terminate();
            ASSERT_TRUE(tray.waitForFinished(10000));
            ASSERT_TRUE(waitFor([] { return !test::trayPanelShown(); }));
        }
        ASSERT_NO_FATAL_FAILURE(startAndSettle({ QStringLiteral("--open-settings") }));
        ASSERT_NO_FATAL_FAILURE(findSettingsWindow());
        EXPECT_EQ(bool(window.find(ATSPI_ROLE_PUSH_BUTTON, quitTitle)), !run.tray);
        ASSERT_NO_FATAL_FAILURE(activateSettings());
        const Ending ending = endBy([] { test::xdotool({ "key", "ctrl+q" }); });
        expectSameEnd(ending, menus);
        EXPECT_FALSE(test::trayIcon().has_value());
    }
}

// A question the window asks stays until it is answered: Ctrl+Q while it
// shows ends nothing and answers nothing, the history it asks about stays
// whole, and once it is answered Ctrl+Q in the window ends qelt.
TEST_F(TraylessProgram, CtrlQLeavesAQuestionOfTheWindowAndWhatItAsksAbout)
{
    const QString support = home.filePath(QStringLiteral(".local/share/Qelt"));
    const auto historyRows = [&]() -> qsizetype {
        auto database = QeltDatabase::open(QDir(support).filePath(QStringLiteral("qelt.db")));
        if (!database) {
            return -1;
        }
        const auto entries = HistoryRepository(*database).all();
        return entries ? qsizetype(entries->size()) : -1;
    };
    {
        ASSERT_TRUE(QDir().mkpath(support));
        auto database = QeltDatabase::open(QDir(support).filePath(QStringLiteral("qelt.db")));
        ASSERT_TRUE(database.has_value());
        HistoryEntry entry;
        entry.ts = QDateTime::currentDateTimeUtc();
        entry.channel = QStringLiteral("划选翻译");
        entry.input = line;
        entry.output = QStringLiteral("请在周五前把报告发来。");
        entry.service = QStringLiteral("Loopback · m1");
        ASSERT_TRUE(HistoryRepository(*database).record(entry).has_value());
    }
    ASSERT_EQ(historyRows(), 1);
    ASSERT_NO_FATAL_FAILURE(startAndSettle());
    ASSERT_NO_FATAL_FAILURE(bareStart());
    ASSERT_NO_FATAL_FAILURE(findSettingsWindow());
    const QList<Node> entries = window.findAll(Query { ATSPI_ROLE_LIST_ITEM, QStringLiteral("历史") });
    ASSERT_FALSE(entries.isEmpty());
    ASSERT_TRUE(entries.last().doAction());
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("清空…")));
    const QString question = QStringLiteral("清空全部历史？");
    const Node app = test::atspi::applicationOf(qelt.processId());
    // A message box is an alert to assistive technology.
    const Node dialog = app.waitFor(Query { ATSPI_ROLE_ALERT, question });
    ASSERT_TRUE(dialog) << test::windowTree().toStdString();

    test::xdotool({ "key", "ctrl+q" });
    // Waiting on what should not come cannot fail on a busy machine, only take longer.
    EXPECT_FALSE(waitFor([&] { return qelt.state() == QProcess::NotRunning; }, 3000)) << "Ctrl+Q ended qelt";
    EXPECT_TRUE(dialog.isShowing()) << "Ctrl+Q answered the question";
    test::xdotool({ "key", "Escape" });
    ASSERT_TRUE(waitFor([&] { return !dialog.isShowing(); }));

    ASSERT_NO_FATAL_FAILURE(activateSettings());
    const Ending ending = endBy([] { test::xdotool({ "key", "ctrl+q" }); });
    EXPECT_EQ(ending.status, QProcess::NormalExit);
    EXPECT_EQ(ending.code, 0);
    EXPECT_EQ(historyRows(), 1);
}

// A tray that goes while qelt runs leaves the window offering the menu's
// commands, and one that comes takes them away again, as it takes the icon.
TEST_F(TraylessProgram, TheWindowFollowsATrayThatGoesAndComesWhileQeltRuns)
{
    const QStringList trayer { "--edge", "top", "--align", "right", "--widthtype", "request", "--expand", "false",
        "--transparent", "false", "--SetDockType", "true" };
    QProcess* tray = &launch(QStringLiteral("trayer"), trayer);
    ASSERT_TRUE(waitFor(test::trayPanelShown));
    ASSERT_NO_FATAL_FAILURE(startAndSettle({ QStringLiteral("--open-settings") }));
    ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << test::windowTree().toStdString();
    ASSERT_NO_FATAL_FAILURE(findSettingsWindow());
    const auto offered = [&] { return bool(window.find(ATSPI_ROLE_PUSH_BUTTON, quitTitle)); };
    EXPECT_FALSE(offered());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first" : "again");
        tray->terminate();
        ASSERT_TRUE(tray->waitForFinished(10000));
        EXPECT_TRUE(waitFor(offered)) << "the tray went and the window offers nothing";
        tray = &launch(QStringLiteral("trayer"), trayer);
        ASSERT_TRUE(waitFor(test::trayPanelShown));
        ASSERT_TRUE(waitFor([] { return test::trayIcon().has_value(); })) << test::windowTree().toStdString();
        EXPECT_TRUE(waitFor([&] { return !offered(); })) << "the tray came and the window still offers its menu";
    }
}

// Paused from the window, a selection brings up no capsule; continued from
// the window, it does.
TEST_P(TraylessDesktops, PauseAndContinueInTheWindowHoldAndFreeTheCapsule)
{
    ASSERT_NO_FATAL_FAILURE(openNote(QStringLiteral("note.txt"), QString(line + QLatin1Char('\n')).repeated(16)));
    ASSERT_NO_FATAL_FAILURE(startAndSettle());
    ASSERT_TRUE(log().contains(QStringLiteral("桌面没有系统托盘"))) << log().toStdString();
    ASSERT_NO_FATAL_FAILURE(bareStart());
    ASSERT_NO_FATAL_FAILURE(findSettingsWindow());
    ASSERT_NO_FATAL_FAILURE(click(pauseTitle));
    ASSERT_TRUE(button(continueTitle)) << "the window does not say the pause";
    const Node translate = button(translateTitle);
    ASSERT_TRUE(translate);
    EXPECT_FALSE(translate.isEnabled()) << "the clipboard's picture offered while paused";

    // The selection is not even read: no record of it, no capsule. Waiting
    // on what should not come cannot fail on a busy machine, only take longer.
    ASSERT_NO_FATAL_FAILURE(activateEditor());
    forgetSelectionRecord();
    dragLine(3);
    EXPECT_FALSE(waitFor([] { return test::overlayWindow().has_value(); }, 3000)) << "a capsule while paused";
    EXPECT_TRUE(selectionRecord().isEmpty()) << selectionRecord().toStdString();

    ASSERT_NO_FATAL_FAILURE(click(continueTitle));
    ASSERT_TRUE(button(pauseTitle)) << "the window does not say it continued";
    EXPECT_TRUE(translate.isEnabled());
    ASSERT_NO_FATAL_FAILURE(activateEditor());
    // The editor's text view takes the pointer a moment after its window
    // comes to the front: dragged again until the selection is read.
    bool read = false;
    QPoint end;
    for (int attempt = 0; attempt < 3 && !read; ++attempt) {
        forgetSelectionRecord();
        end = dragLine(5);
        read = waitFor([&] { return selectionRecord().contains(QStringLiteral("选区内容 : ") + line); }, 10000);
    }
    ASSERT_TRUE(read) << selectionRecord().toStdString() << log().toStdString();
    EXPECT_TRUE(waitFor([&] {
        const std::optional<QRect> capsule = test::overlayWindow();
        return capsule && std::abs(capsule->center().x() - end.x()) < 120
            && std::abs(capsule->center().y() - end.y()) < 80;
    })) << "no capsule after continue\n"
        << test::windowTree().toStdString();
}

// The clipboard's picture translated from the window in front: the answer
// shows in the panel and goes to the clipboard, as from the tray menu.
TEST_P(TraylessDesktops, TheClipboardsPictureIsTranslatedFromTheWindowIntoThePanel)
{
    ASSERT_NO_FATAL_FAILURE(startAndSettle());
    const QString picture = home.filePath(QStringLiteral("copied.png"));
    ASSERT_TRUE(test::renderTextLines({ QStringLiteral("Meeting moved to Thursday") }, 22, 24).save(picture));
    launch(QStringLiteral("xclip"), { "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", picture });
    ASSERT_TRUE(waitFor([&] {
        return test::runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard", "-t", "TARGETS" }, 10000)
            .contains("image/png");
    }));
    ASSERT_NO_FATAL_FAILURE(bareStart());
    ASSERT_NO_FATAL_FAILURE(findSettingsWindow());
    ASSERT_TRUE(button(translateTitle));
    ASSERT_NO_FATAL_FAILURE(click(translateTitle));

    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("[qelt] 剪贴板图片翻译 ✅ Loopback · m1 / OCR ")); }))
        << log().toStdString();
    const QList<test::RecordedRequest> requests = server.requests("POST", chatPath);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(requests.first().body).contains(QStringLiteral("Meeting moved to Thursday")));
    const Node app = test::atspi::applicationOf(qelt.processId());
    EXPECT_TRUE(waitFor([&] {
        return !app.findAll([](const Node& node) {
                       return node.role() == ATSPI_ROLE_TEXT
                           && node.text().value_or(QString()) == QStringLiteral("你好，世界");
                   })
                    .isEmpty();
    })) << "the panel does not show the answer";
    EXPECT_TRUE(waitFor([] { return test::overlayWindow().has_value(); })) << test::windowTree().toStdString();
    EXPECT_TRUE(waitFor([] {
        return test::runTool(QStringLiteral("xclip"), { "-o", "-selection", "clipboard" }, 10000)
            == QByteArray("你好，世界");
    }));
    EXPECT_TRUE(settingsWindow().has_value()) << "the settings window went away";
}

// What the window's clipboard command shows, in either language, the word
// that the clipboard holds no picture or the picture's translation, covers
// none of the commands at the window's foot, and goes with Escape typed in
// the window and with a click in it, as it goes with either in another
// application.
TEST_P(TraylessDesktops, WhatTheClipboardCommandShowsLeavesTheWindowsCommandsAndGoesWithInputThere)
{
    const QList<Content> contents = clipboardContents();
    ASSERT_FALSE(HasFailure());

    struct Language {
        const char* name;
        UILanguageSetting::Choice choice;
        QString title;
        QStringList foot; // translate, pause, quit
        QString paneTitle;
    };
    const Language languages[] = {
        { "Chinese", UILanguageSetting::Choice::chinese, settingsTitle, { translateTitle, pauseTitle, quitTitle },
            QStringLiteral("模型") },
        { "English", UILanguageSetting::Choice::english, QStringLiteral("Qelt Settings"),
            { QStringLiteral("Translate clipboard image"), QStringLiteral("Pause"), QStringLiteral("Quit Qelt") },
            QStringLiteral("Models") },
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.name);
        {
            UserDefaults defaults(defaultsPath());
            UILanguageSetting::apply(language.choice, defaults);
        }
        ASSERT_NO_FATAL_FAILURE(startAndSettle());
        ASSERT_NO_FATAL_FAILURE(bareStart());
        ASSERT_NO_FATAL_FAILURE(findSettingsWindow(language.title));
        QList<QRect> foot;
        for (const QString& name : language.foot) {
            const Node command = button(name);
            ASSERT_TRUE(command) << name.toStdString();
            foot << command.extents();
        }
        // The pane's title at the top of the window: a click there does nothing else.
        QList<Node> titles = window.findAll(Query { ATSPI_ROLE_LABEL, language.paneTitle });
        ASSERT_FALSE(titles.isEmpty());
        std::sort(titles.begin(), titles.end(),
            [](const Node& a, const Node& b) { return a.extents().top() < b.extents().top(); });
        const QPoint inTheWindow = titles.first().extents().center();

        struct Dismissal {
            const char* name;
            std::function<void()> give;
        };
        const Dismissal dismissals[] = {
            { "Escape in the window",
                [&] {
                    ASSERT_NO_FATAL_FAILURE(activateSettings());
                    test::xdotool({ "key", "Escape" });
                } },
            { "a click in the window", [&] { test::clickAt(inTheWindow); } },
        };
        for (const Content& content : contents) {
            SCOPED_TRACE(content.name);
            for (const Dismissal& dismissal : dismissals) {
                SCOPED_TRACE(dismissal.name);
                // Copied anew each time: a translation puts its answer in the picture's place.
                ASSERT_TRUE(copy(content));
                const qsizetype answers = log().count(pictureAnswered);
                ASSERT_NO_FATAL_FAILURE(click(language.foot.first()));
                // From its first showing until it is whole and at rest, it
                // covers none of the foot's commands.
                QList<QRect> seen;
                int still = 0;
                const bool settled = waitFor(
                    [&] {
                        const std::optional<QRect> shown = test::overlayWindow();
                        if (!shown) {
                            return false;
                        }
                        still = !seen.isEmpty() && seen.last() == *shown ? still + 1 : 0;
                        seen << *shown;
                        const bool whole = !content.picture || log().count(pictureAnswered) > answers;
                        return whole && still >= 10;
                    },
                    120000); // the recognition alone may take half a minute on a busy machine
                ASSERT_TRUE(settled) << test::windowTree().toStdString() << log().toStdString();
                // Nor, at rest, any other command of the window the screen leaves room for.
                const QRect drawn = seen.last().marginsRemoved(QMargins(28, 28, 28, 28));
                for (const Node& command : window.findAll([](const Node& node) {
                         return node.role() == ATSPI_ROLE_PUSH_BUTTON || node.role() == ATSPI_ROLE_LIST_ITEM;
                     })) {
                    EXPECT_FALSE(drawn.intersects(command.extents())) << command.name().toStdString();
                }
                for (const QRect& shown : std::as_const(seen)) {
                    for (const QRect& command : std::as_const(foot)) {
                        EXPECT_FALSE(shown.intersects(command))
                            << "the overlay " << shown.x() << "," << shown.y() << " " << shown.width() << "×"
                            << shown.height() << " covers a command at " << command.x() << "," << command.y();
                    }
                }
                dismissal.give();
                ASSERT_NO_FATAL_FAILURE(expectOverlayGoneAfter(dismissal.name));
            }
        }
        ASSERT_NO_FATAL_FAILURE(activateSettings());
        const Ending ended = endBy([] { test::xdotool({ "key", "ctrl+q" }); });
        EXPECT_EQ(ended.code, 0);
    }
}

// However the settings window came to be opened (as qelt started, with the
// option or at a first launch with no service set up, or by a later start)
// and whatever listens on the accessibility bus (a screen reader listening
// since before qelt started, or one that begins to listen while the window
// shows), a key typed in the window closes what the clipboard command showed
// beside it: Escape the word that the clipboard holds no picture and the
// panel of a picture's translation, another key the word; in either
// language.
TEST_P(TraylessDesktops, AKeyInTheWindowClosesWhatTheClipboardCommandShowsHoweverTheWindowCameAndWhoeverListens)
{
    const QList<Content> contents = clipboardContents();
    ASSERT_FALSE(HasFailure());
    enum class Start {
        withTheWindow, // qelt --open-settings
        firstLaunch, // no service set up yet: qelt opens the window itself
        later, // qelt first, then a later start opens the window
    };
    struct Opening {
        const char* name;
        Start start;
        bool listenerBefore; // a screen reader listens before qelt starts
        bool listenerAfter; // a screen reader begins to listen once the window shows
    };
    const Opening openings[] = {
        { "as qelt started", Start::withTheWindow, false, false },
        { "at a first launch, the service then set up there", Start::firstLaunch, false, false },
        { "as qelt started, a screen reader listening since before", Start::withTheWindow, true, false },
        { "by a later start, a screen reader listening since before", Start::later, true, false },
        { "by a later start, a screen reader listening from then on", Start::later, false, true },
    };
    struct Language {
        const char* name;
        UILanguageSetting::Choice choice;
        QString title;
        QString translate;
        ServiceNames services;
    };
    const Language languages[] = {
        { "Chinese", UILanguageSetting::Choice::chinese, settingsTitle, translateTitle,
            { QStringLiteral("添加"), QStringLiteral("自定义"), QStringLiteral("名称"), QStringLiteral("模型"),
                QStringLiteral("API Key") } },
        { "English", UILanguageSetting::Choice::english, QStringLiteral("Qelt Settings"),
            QStringLiteral("Translate clipboard image"),
            { QStringLiteral("Add"), QStringLiteral("Custom"), QStringLiteral("Name"), QStringLiteral("Model"),
                QStringLiteral("API key") } },
    };
    struct Press {
        const char* key; // as xdotool names it
        const Content& content;
    };
    const Press presses[] = {
        { "Escape", contents[0] },
        { "Escape", contents[1] },
        { "Tab", contents[0] },
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name);
        for (const Language& language : languages) {
            SCOPED_TRACE(language.name);
            if (opening.start == Start::firstLaunch) {
                ASSERT_NO_FATAL_FAILURE(forgetServices());
            }
            {
                UserDefaults defaults(defaultsPath());
                UILanguageSetting::apply(language.choice, defaults);
            }
            std::optional<test::ScreenReader> reader;
            if (opening.listenerBefore) {
                reader.emplace();
                ASSERT_TRUE(reader->listening()) << reader->said().toStdString();
            }
            switch (opening.start) {
            case Start::withTheWindow:
                ASSERT_NO_FATAL_FAILURE(startAndSettle({ QStringLiteral("--open-settings") }));
                break;
            case Start::firstLaunch:
                ASSERT_NO_FATAL_FAILURE(startAndSettle());
                break;
            case Start::later:
                ASSERT_NO_FATAL_FAILURE(startAndSettle());
                ASSERT_NO_FATAL_FAILURE(bareStart());
                break;
            }
            ASSERT_NO_FATAL_FAILURE(findSettingsWindow(language.title));
            if (opening.start == Start::firstLaunch) {
                ASSERT_NO_FATAL_FAILURE(setUpServiceInTheWindow(language.services));
            }
            if (opening.listenerAfter) {
                reader.emplace();
                ASSERT_TRUE(reader->listening()) << reader->said().toStdString();
            }
            for (const Press& press : presses) {
                SCOPED_TRACE(std::string(press.key) + " after " + press.content.name);
                ASSERT_TRUE(copy(press.content));
                const qsizetype answers = log().count(pictureAnswered);
                ASSERT_NO_FATAL_FAILURE(click(language.translate));
                ASSERT_TRUE(waitFor(
                    [&] {
                        return test::overlayWindow().has_value()
                            && (!press.content.picture || log().count(pictureAnswered) > answers);
                    },
                    120000)) // the recognition alone may take half a minute on a busy machine
                    << test::windowTree().toStdString() << log().toStdString();
                ASSERT_NO_FATAL_FAILURE(activateSettings());
                test::xdotool({ "key", press.key });
                ASSERT_NO_FATAL_FAILURE(expectOverlayGoneAfter(press.key));
            }
            ASSERT_NO_FATAL_FAILURE(activateSettings());
            const Ending ended = endBy([] { test::xdotool({ "key", "ctrl+q" }); });
            EXPECT_EQ(ended.code, 0);
            reader.reset();
            if (opening.start == Start::firstLaunch) {
                // The service set up in the window goes, and the loopback one
                // stands again for the openings that follow.
                ASSERT_NO_FATAL_FAILURE(forgetServices());
                ASSERT_NO_FATAL_FAILURE(useService(loopbackService()));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, TraylessDesktops, ::testing::ValuesIn(test::desktopCases), test::desktopCaseName);
