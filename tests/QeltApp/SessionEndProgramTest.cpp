// The end of an X session with the real qelt program. At a logout the
// session sends qelt SIGTERM while its X server and its D-Bus session end
// without waiting for it; qelt was showing a large answer. Each round runs on
// a desktop of its own that the test starts (Xvfb, a D-Bus session with a
// keyring, openbox, a stand-in editor) and ends at once, so that each of
// qelt's connections and threads may be the first to notice. Whichever does,
// qelt ends in order: no heap error or abort, no Qt object touched from a
// thread that does not own it, no crash report for the next launch, and the
// history row that another program kept from the database is kept for the
// next launch, which writes it. Runs under scripts/with-desktop (for the
// tools); the desktops it ends are its own.

#include "QeltApp/Coordinator.h"
#include "QeltCore/Json.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"
#include "common/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace qelt;

namespace
{

const QString line = QStringLiteral("Please send the report by Friday.");

// A desktop of the test's own: an X server, a D-Bus session with an unlocked
// keyring and the accessibility bus switched on, a window manager.
// Its programs keep their files in a folder of its own, removed with it.
class PrivateDesktop
{
public:
    PrivateDesktop() = default;
    ~PrivateDesktop()
    {
        end();
        for (QProcess* process : { &m_keyring, &m_windowManager }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Empty when it started; else what failed.
    QString start()
    {
        m_server.start(QStringLiteral("Xvfb"),
            { "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset" });
        QByteArray number;
        if (!waitUntil([&] { return (number += m_server.readAllStandardOutput()).contains('\n'); })) {
            return QStringLiteral("Xvfb gave no display");
        }
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), display);
        const QDir folder(m_folder.path());
        if (!folder.mkpath(QStringLiteral("home")) || !folder.mkpath(QStringLiteral("runtime"))
            || !QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            return QStringLiteral("no folder for the desktop's programs");
        }
        m_environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
        m_environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        m_environment.remove(QStringLiteral("XDG_DATA_HOME"));
        m_environment.remove(QStringLiteral("XDG_CACHE_HOME"));
        m_bus.setProcessEnvironment(m_environment);
        m_bus.start(QStringLiteral("dbus-daemon"), { "--session", "--nofork", "--print-address=1" });
        QByteArray address;
        if (!waitUntil([&] { return (address += m_bus.readAllStandardOutput()).contains('\n'); })) {
            return QStringLiteral("dbus-daemon gave no address");
        }
        bus = QString::fromLatin1(address.trimmed());
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        // As the session's own would: accessibility on, a keyring unlocked.
        const QByteArray reply = run(QStringLiteral("dbus-send"),
            { "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress" });
        const qsizetype quote = reply.indexOf('"');
        accessibilityBus = QString::fromUtf8(reply.mid(quote + 1, reply.lastIndexOf('"') - quote - 1));
        run(QStringLiteral("dbus-send"),
            { "--session", "--type=method_call", "--dest=org.a11y.Bus", "/org/a11y/bus",
                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                "variant:boolean:true" });
        m_keyring.setProcessEnvironment(m_environment);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"), { "--foreground", "--unlock", "--components=secrets" });
        m_keyring.write("qelt-test-password");
        m_keyring.closeWriteChannel();
        m_windowManager.setProcessEnvironment(m_environment);
        m_windowManager.start(QStringLiteral("openbox"), { "--sm-disable" });
        if (!waitUntil([&] {
                return run(QStringLiteral("xprop"), { "-root", "_NET_SUPPORTING_WM_CHECK" }).contains("window id");
            })) {
            return QStringLiteral("openbox never came up");
        }
        return {};
    }

    // Stores an API key in the keyring, as the settings window would. Asked
    // before the desktop's keyring holds the secrets' name on the bus, the
    // bus would start another keyring for it, one without the login
    // collection; and on a busy machine the keyring may take long to answer
    // the first store: each store is waited for to its end.
    bool storeKey(const QString& service, const QString& account, const QByteArray& key)
    {
        const QByteArray keyring = "uint32 " + QByteArray::number(m_keyring.processId());
        if (!waitUntil([&] {
                return run(QStringLiteral("dbus-send"),
                    { "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.freedesktop.secrets" })
                    .contains(keyring);
            })) {
            return false;
        }
        return waitUntil([&] {
            QProcess store;
            store.setProcessEnvironment(m_environment);
            store.start(QStringLiteral("secret-tool"),
                { "store", "--label=Qelt", "xdg:schema", "org.freedesktop.Secret.Generic", "service", service,
                    "account", account });
            store.write(key);
            store.closeWriteChannel();
            return finished(store) && store.exitStatus() == QProcess::NormalExit && store.exitCode() == 0;
        });
    }

    // The X server and the D-Bus session end, as at a logout: asked to, and
    // not waited for.
    void end()
    {
        for (QProcess* process : { &m_server, &m_bus }) {
            stop(*process);
        }
    }
    // The X server alone ends. The end of the session bus may itself raise
    // SIGTERM in a program connected to it (GLib's exit-on-close), so only
    // with the session bus kept does the program hear of the end from its X
    // connections alone.
    void endDisplay()
    {
        stop(m_server);
    }
    // Waits for the X server that endDisplay() ended.
    bool displayEnded()
    {
        return waitUntil([this] { return m_server.state() == QProcess::NotRunning; });
    }
    // The events the process `pid` listens to, as the accessibility registry
    // lists them ("Focus::").
    QStringList eventsListenedBy(qint64 pid)
    {
        const QString onTheBus = QStringLiteral("--bus=") + accessibilityBus;
        const QStringList lines
            = QString::fromUtf8(run(QStringLiteral("dbus-send"),
                                    { onTheBus, "--print-reply", "--dest=org.a11y.atspi.Registry",
                                        "/org/a11y/atspi/registry", "org.a11y.atspi.Registry.GetRegisteredEvents" }))
                  .split(QLatin1Char('\n'));
        // Each listener: its bus name, then the event, as strings.
        QStringList strings;
        for (const QString& text : lines) {
            if (text.trimmed().startsWith(QLatin1String("string \""))) {
                strings << text.trimmed().mid(8).chopped(1);
            }
        }
        QStringList events;
        QHash<QString, bool> ours;
        for (qsizetype i = 0; i + 1 < strings.size(); i += 2) {
            const QString& name = strings.at(i);
            if (!ours.contains(name)) {
                const QByteArray owner = run(QStringLiteral("dbus-send"),
                    { onTheBus, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.GetConnectionUnixProcessID", QStringLiteral("string:") + name });
                ours.insert(name, owner.contains("uint32 " + QByteArray::number(pid) + '\n'));
            }
            if (ours.value(name)) {
                events << strings.at(i + 1);
            }
        }
        return events;
    }
    // Waits for what end() ended.
    void reap()
    {
        for (QProcess* process : { &m_server, &m_bus, &m_windowManager, &m_keyring }) {
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QProcessEnvironment environment() const
    {
        return m_environment;
    }

    QString display;
    QString bus;
    QString accessibilityBus;

private:
    static void stop(QProcess& process)
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGTERM);
        }
    }
    static bool waitUntil(const std::function<bool()>& condition)
    {
        return test::waitUntil(condition, 120000, 20);
    }
    // Waits for a tool to end, however long a busy machine takes, within a
    // limit that only a tool that hangs reaches; one that does is ended.
    static bool finished(QProcess& tool)
    {
        if (tool.waitForFinished(120000)) {
            return true;
        }
        tool.kill();
        tool.waitForFinished(5000);
        return false;
    }
    QByteArray run(const QString& program, const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.start(program, arguments);
        return finished(tool) ? tool.readAllStandardOutput() : QByteArray();
    }

    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
    QProcess m_server;
    QProcess m_bus;
    QProcess m_keyring;
    QProcess m_windowManager;
};

class SessionEndProgram : public test::ProgramFixture
{
protected:
    SessionEndProgram()
        : ProgramFixture({ QStringLiteral("Xvfb"), QStringLiteral("dbus-daemon"), QStringLiteral("dbus-send"),
            QStringLiteral("gnome-keyring-daemon"), QStringLiteral("secret-tool"), QStringLiteral("openbox"),
            QStringLiteral("sqlite3"), QStringLiteral("xdotool"), QStringLiteral("xprop") })
    {
    }

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        m_display = qgetenv("DISPLAY");
        m_bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // The one service, the loopback one; its key goes into each desktop's keyring.
        m_service = loopbackService();
        ServiceSettings settings;
        settings.instances = { m_service };
        settings.routing.defaultID = m_service.id;
        UserDefaults defaults(defaultsPath());
        defaults.setBool(QStringLiteral("qelt.diagnostics.dumpText"), true);
        KeychainStore keychain(Coordinator::applicationIdentifier);
        ASSERT_TRUE(ServiceStore(defaults, keychain).save(settings).has_value());
        // An answer of about 1 MB, in pieces.
        QStringList pieces;
        qsizetype size = 0;
        for (int i = 1; size < 1024 * 1024; ++i) {
            pieces
                << QStringLiteral("第%1行：季度数据在附件里，请在周五前把报告发来。The numbers are attached.\n").arg(i);
            size += pieces.back().toUtf8().size();
        }
        server.route("POST", chatPath, test::chatStream(pieces));
    }

    void TearDown() override
    {
        if (m_desktop) {
            m_desktop->end();
            m_desktop->reap();
        }
        ProgramFixture::TearDown();
        m_desktop.reset();
        // The tools the test ran on its own desktops find the suite's again.
        qputenv("DISPLAY", m_display);
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus);
    }

    // A desktop of its own for the next round, with qelt's key in its keyring;
    // the tools the test runs and the programs it starts use it.
    void startDesktop()
    {
        m_desktop = std::make_unique<PrivateDesktop>();
        const QString failure = m_desktop->start();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        ASSERT_TRUE(m_desktop->storeKey(Coordinator::applicationIdentifier, json::uuidString(m_service.id), "sk-e2e"))
            << "the desktop's keyring never took the key";
        environment.insert(QStringLiteral("DISPLAY"), m_desktop->display);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_desktop->bus);
        qputenv("DISPLAY", m_desktop->display.toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_desktop->bus.toLocal8Bit());
    }

    // qelt on the round's desktop, once it has written what the end before
    // kept, and the stand-in editor in front with a few lines.
    void startWithNote()
    {
        m_logStart = log().size();
        startProgram(qelt);
        ASSERT_TRUE(waitFor([&] {
            const QString text = roundLog();
            return text.contains(QStringLiteral("热键注册")) && text.contains(QStringLiteral("辅助功能授权"));
        })) << roundLog().toStdString();
        // What the end before kept is written first, while the database is free.
        ASSERT_TRUE(waitFor([&] { return !QFile::exists(keptPath()); })) << roundLog().toStdString();
        QStringList lines;
        for (int i = 0; i < 8; ++i) {
            lines << line;
        }
        ASSERT_NO_FATAL_FAILURE(openStandIn({ QStringLiteral("--like-kde"), QStringLiteral("--read-only") },
            QStringLiteral("note.txt"), lines.join(QLatin1Char('\n')) + QLatin1Char('\n')));
    }

    // A line of the editor selected with the mouse and translated from the
    // capsule.
    void translateALine()
    {
        forgetSelectionRecord();
        QPoint end;
        ASSERT_TRUE(waitFor(
            [&] {
                end = dragLine(2);
                return waitFor(
                    [&] {
                        return supportFile(QStringLiteral("last-selection.txt"))
                            .contains(QStringLiteral("选区内容 : ") + line);
                    },
                    8000);
            },
            40000))
            << roundLog().toStdString();
        std::optional<QRect> capsule;
        ASSERT_TRUE(waitFor([&] {
            capsule = test::overlayWindow();
            return capsule && std::abs(capsule->center().x() - end.x()) < 120
                && std::abs(capsule->center().y() - end.y()) < 80;
        })) << roundLog().toStdString();
        ASSERT_TRUE(clickOnOverlay(test::capsuleButton(*capsule, 0))) << roundLog().toStdString();
    }

    // qelt on the round's desktop, a line of the editor translated, its answer
    // of 1 MB shown, and its history row held up by another program (the
    // sqlite3 shell in an exclusive transaction), which `holder` runs.
    void showLargeAnswer(QProcess& holder)
    {
        ASSERT_NO_FATAL_FAILURE(startWithNote());
        holder.start(QStringLiteral("sqlite3"), { databasePath() });
        holder.write("BEGIN EXCLUSIVE;\n.print held\n");
        QByteArray said;
        ASSERT_TRUE(waitFor([&] { return (said += holder.readAllStandardOutput()).contains("held"); }));
        const qsizetype waited = log().count(QStringLiteral("历史记录暂时无法写入"));
        ASSERT_NO_FATAL_FAILURE(translateALine());
        // The whole answer came, and its row waits for the database.
        ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("历史记录暂时无法写入")) > waited; }, 120000))
            << roundLog().right(3000).toStdString();
    }

    // How qelt ended and what it said: an end in order, whichever noticed first.
    void expectEndedInOrder(const char* round)
    {
        SCOPED_TRACE(round);
        // It may have ended already, seen while the test served events.
        const bool ended = qelt.state() == QProcess::NotRunning || qelt.waitForFinished(60000);
        if (!ended) {
            qelt.kill();
            qelt.waitForFinished(5000);
        }
        const QString said = roundLog();
        ASSERT_TRUE(ended) << "qelt went on after its session ended\n" << said.right(3000).toStdString();
        EXPECT_EQ(qelt.exitStatus(), QProcess::NormalExit) << said.right(3000).toStdString();
        // 0 once the signal has come, 1 when the end of the X server ended it
        // before any signal did.
        EXPECT_TRUE(qelt.exitCode() == 0 || qelt.exitCode() == 1) << qelt.exitCode() << "\n"
                                                                  << said.right(3000).toStdString();
        for (const char* fault : { "from another thread", "malloc", "corrupted", "double free", "Sanitizer",
                 "runtime error:", "Segmentation", "invalid callback", "CRITICAL" }) {
            EXPECT_FALSE(said.contains(QString::fromLatin1(fault))) << fault << "\n" << said.right(3000).toStdString();
        }
        EXPECT_EQ(crashReports(), QStringList()) << "a crash report waits for the next launch";
    }

    // qelt on a desktop of its own, a line of the editor translated (a short
    // answer), and the round's history row written.
    void translateOnce(int round)
    {
        server.route("POST", chatPath, test::chatStream({ QStringLiteral("请在周五前把报告发来。") }));
        ASSERT_NO_FATAL_FAILURE(startDesktop());
        ASSERT_NO_FATAL_FAILURE(startWithNote());
        ASSERT_NO_FATAL_FAILURE(translateALine());
        ASSERT_TRUE(waitFor([&] { return historyRows() == round; })) << roundLog().toStdString();
    }

    // How a logout ended qelt: in order and with 0, whatever was left of the
    // desktop ending after it, the round's row and the settings kept.
    void expectLoggedOut(int round)
    {
        const std::string name = "round " + std::to_string(round);
        expectEndedInOrder(name.c_str());
        EXPECT_EQ(qelt.exitCode(), 0) << roundLog().right(3000).toStdString();
        m_desktop->end();
        m_desktop->reap();
        EXPECT_EQ(historyRows(), round) << "the row of the round was lost";
        UserDefaults stored(UserDefaults::InMemoryDocument { storedDocument() });
        KeychainStore keychain(Coordinator::applicationIdentifier);
        const ServiceSettings services = ServiceStore(stored, keychain).load();
        EXPECT_TRUE(std::any_of(services.instances.begin(), services.instances.end(),
            [this](const ServiceInstance& instance) { return instance.id == m_service.id; }))
            << storedDocument().toStdString();
        EXPECT_EQ(stored.boolValue(QStringLiteral("qelt.diagnostics.dumpText")), true);
    }

    // `rounds` logouts, each on a desktop of its own after a translation,
    // made by `logOut`; each ends qelt as expectLoggedOut says.
    void logOutRounds(int rounds, const std::function<void(int round)>& logOut)
    {
        for (int round = 1; round <= rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(translateOnce(round));
            ASSERT_NO_FATAL_FAILURE(logOut(round));
            expectLoggedOut(round);
            if (HasFailure()) {
                return;
            }
        }
    }

    // Whether the process `pid` has a thread of that name (Qt names its own).
    static bool threadRuns(qint64 pid, const QByteArray& name)
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) {
                return true;
            }
        }
        return false;
    }

    // What qelt has said since it was last started.
    QString roundLog()
    {
        return log().mid(m_logStart);
    }

    QString databasePath() const
    {
        return home.filePath(QStringLiteral(".local/share/Qelt/qelt.db"));
    }
    QString keptPath() const
    {
        return home.filePath(QStringLiteral(".local/share/Qelt/history-pending.json"));
    }
    QStringList crashReports() const
    {
        return QDir(home.filePath(QStringLiteral(".local/share/Qelt/crashes"))).entryList(QDir::Files);
    }
    // The history rows in the database and those kept for the next launch.
    qsizetype historyRows() const
    {
        qsizetype rows = 0;
        if (auto database = QeltDatabase::open(databasePath())) {
            if (const auto entries = HistoryRepository(*database).all()) {
                rows += entries->size();
            }
        }
        QFile kept(keptPath());
        if (kept.open(QIODevice::ReadOnly)) {
            rows += QJsonDocument::fromJson(kept.readAll()).array().size();
        }
        return rows;
    }

    // Lets the sqlite3 shell go: its transaction rolls back.
    static void release(QProcess& holder)
    {
        holder.closeWriteChannel();
        if (!holder.waitForFinished(10000)) {
            holder.kill();
            holder.waitForFinished(5000);
        }
    }

    // A new qelt on a new desktop writes what the ends before kept, and ends
    // as a quit from the menu does.
    void expectKeptRowsWritten(qsizetype rows)
    {
        ASSERT_NO_FATAL_FAILURE(startDesktop());
        m_logStart = log().size();
        startProgram(qelt);
        EXPECT_TRUE(waitFor([&] { return !QFile::exists(keptPath()) && historyRows() == rows; }))
            << historyRows() << " rows of " << rows << "\n"
            << roundLog().toStdString();
        if (auto database = QeltDatabase::open(databasePath())) {
            const auto entries = HistoryRepository(*database).all();
            ASSERT_TRUE(entries.has_value());
            EXPECT_EQ(entries->size(), std::size_t(rows));
            for (const HistoryEntry& entry : *entries) {
                EXPECT_TRUE(entry.output.startsWith(QStringLiteral("第1行："))) << entry.output.left(40).toStdString();
                EXPECT_GT(entry.output.toUtf8().size(), 1000 * 1000);
            }
        }
        EXPECT_EQ(crashReports(), QStringList());
        qelt.terminate();
        ASSERT_TRUE(qelt.waitForFinished(60000));
        EXPECT_EQ(qelt.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(qelt.exitCode(), 0) << roundLog().right(3000).toStdString();
    }

    // `rounds` sessions, each on a desktop of its own with a large answer
    // showing and its row held up, ended by `endSession`; qelt ends in order
    // each time (with `code` when given), the row is kept, and a last launch
    // writes every row kept.
    void endSessions(int rounds, const std::function<void(int round)>& endSession, std::optional<int> code = {})
    {
        for (int round = 1; round <= rounds; ++round) {
            const std::string name = "round " + std::to_string(round);
            SCOPED_TRACE(name);
            ASSERT_NO_FATAL_FAILURE(startDesktop());
            QProcess holder;
            ASSERT_NO_FATAL_FAILURE(showLargeAnswer(holder));
            endSession(round);
            expectEndedInOrder(name.c_str());
            if (code) {
                EXPECT_EQ(qelt.exitCode(), *code) << roundLog().toStdString();
            }
            // What endSession left of the desktop ends after qelt.
            m_desktop->end();
            m_desktop->reap();
            release(holder);
            EXPECT_EQ(historyRows(), round) << "the row of the round was lost";
            if (HasFailure()) {
                return;
            }
        }
        expectKeptRowsWritten(rounds);
    }

    std::unique_ptr<PrivateDesktop> m_desktop;

private:
    ServiceInstance m_service;
    qsizetype m_logStart = 0;
    QByteArray m_display;
    QByteArray m_bus;
};

} // namespace

// The logout: SIGTERM and the end of the desktop at the same moment, the
// signal first in half of the rounds and the desktop first in the others.
TEST_F(SessionEndProgram, ALogoutWhileALargeAnswerShowsEndsInOrderAndKeepsTheRows)
{
    endSessions(12, [this](int round) {
        if (round % 2 == 0) {
            qelt.terminate();
            m_desktop->end();
        } else {
            m_desktop->end();
            qelt.terminate();
        }
    });
}

// The X server goes away and no signal comes: qelt notices it itself, on
// whichever connection first, and ends in order all the same, with 1.
TEST_F(SessionEndProgram, TheXServerEndingWithoutASignalEndsItInOrder)
{
    endSessions(
        6, [this](int) { m_desktop->endDisplay(); }, 1);
}

// A logout as a session ends it: SIGTERM, and the X server ends 0 to 150 ms
// later, wherever that falls in qelt's quitting (its event loop, the
// coordinator's end, the end of main and after). qelt had been asked to end,
// so it ends with 0 every time, without an abort, its row and its settings
// kept.
TEST_F(SessionEndProgram, ALogoutWhoseXServerEndsWhileItQuitsEndsItWithZero)
{
    constexpr int rounds = 16;
    logOutRounds(rounds, [this](int round) {
        qelt.terminate();
        // The X server's end follows the signal by 0, 10, … 150 ms.
        test::serveEventsFor((round - 1) * 150 / (rounds - 1));
        m_desktop->endDisplay();
    });
}

// On a busy machine qelt may get no time between the logout's SIGTERM and
// the end of the X server: held still meanwhile, it finds both at once, and
// whichever it takes first, it ends with 0.
TEST_F(SessionEndProgram, AnXServerEndingBeforeItGetsToTheSignalStillEndsItWithZero)
{
    logOutRounds(2, [this](int) {
        const auto pid = pid_t(qelt.processId());
        ::kill(pid, SIGSTOP);
        qelt.terminate();
        m_desktop->endDisplay();
        const bool ended = m_desktop->displayEnded();
        ::kill(pid, SIGCONT);
        ASSERT_TRUE(ended) << "the X server did not end";
    });
}

// Quitting lets go of the accessibility bus while the program still stands:
// by the time its application object goes (and with it its X connection,
// whose reader thread qelt's end is watched by), the registry lists no
// event qelt listened to. Nothing is left for after main, when the session
// may be ending under it.
TEST_F(SessionEndProgram, ItsAccessibilityListenersAreGoneBeforeItsApplicationObjectIs)
{
    logOutRounds(2, [this](int) {
        const auto pid = pid_t(qelt.processId());
        ASSERT_TRUE(threadRuns(pid, "QXcbEventQueue"));
        const QStringList listened = m_desktop->eventsListenedBy(pid);
        ASSERT_TRUE(listened.contains(QStringLiteral("Focus::"))) << listened.join(QLatin1Char(' ')).toStdString();
        qelt.terminate();
        // Held the moment the thread has gone, before the end of main.
        ASSERT_TRUE(test::waitUntil([pid] { return !threadRuns(pid, "QXcbEventQueue"); }, 60000, 0));
        ::kill(pid, SIGSTOP);
        const QStringList left = m_desktop->eventsListenedBy(pid);
        ::kill(pid, SIGCONT);
        EXPECT_TRUE(left.isEmpty()) << "still listened to as the application object went: "
                                    << left.join(QLatin1Char(' ')).toStdString();
        m_desktop->endDisplay();
    });
}
