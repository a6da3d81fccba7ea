// The real qelt program rewrites a real mousepad field: the rewrite hotkey is
// pressed through xdotool, the local model service answers over HTTP, and the
// field's whole text is replaced; a click while the answer streams cancels the
// rewrite and leaves the field as it was. Runs under scripts/with-desktop.

#include "QeltApp/Coordinator.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "common/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;

namespace
{

const QByteArray chatPath = QByteArrayLiteral("/v1/chat/completions");
const QString draft = QStringLiteral("你今天能看一下草稿吗");
const QString answer = QStringLiteral("Could you review the draft today?");

QString tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Serves our own events (the loopback server lives on this thread) while
// looking at the condition.
bool serveUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return test::waitUntil(condition, timeoutMs, 10);
}

QByteArray chatEvent(const QString& content)
{
    const QJsonObject delta { { QStringLiteral("content"), content } };
    const QJsonObject choice { { QStringLiteral("delta"), delta } };
    const QJsonObject event { { QStringLiteral("choices"), QJsonArray { choice } } };
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

test::ScriptedReply chatStream(int pauseMs)
{
    test::ScriptedReply reply = test::ScriptedReply::events(QByteArray());
    reply.pieces = { { chatEvent(QStringLiteral("\"Could you review")), 0 },
        { chatEvent(QStringLiteral(" the draft today?\"")), pauseMs }, { QByteArrayLiteral("data: [DONE]\n\n"), 0 } };
    return reply;
}

class QeltRewriteProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "no X display: run the suite under scripts/with-desktop";
        }
        if (QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty()) {
            GTEST_SKIP() << "no mousepad: run scripts/bootstrap";
        }
        ASSERT_TRUE(home.isValid() && runtime.isValid() && editorHome.isValid());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LANG", "zh_CN.UTF-8");

        // One service, the loopback one, its key in the session keyring.
        ServiceInstance instance(QUuid::createUuid(), QStringLiteral("Loopback"), std::nullopt, true,
            ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")), QStringLiteral("m1"));
        ServiceSettings settings;
        settings.instances = { instance };
        settings.routing.defaultID = instance.id;
        UserDefaults defaults(home.filePath(".config/Qelt/defaults.json"));
        ServiceStore store(defaults, keychain);
        ASSERT_TRUE(store.save(settings).has_value());
        ASSERT_TRUE(store.setAPIKey(QStringLiteral("sk-e2e"), instance.id).has_value());
        serviceID = instance.id;
    }

    void TearDown() override
    {
        if (!serviceID.isNull()) {
            UserDefaults defaults(home.filePath(".config/Qelt/defaults.json"));
            (void)ServiceStore(defaults, keychain).setAPIKey(std::nullopt, serviceID);
        }
        for (QProcess* process : { &qelt, &editor }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void startQelt()
    {
        qelt.setProcessEnvironment(environment);
        qelt.start(QStringLiteral(QELT_BINARY_DIR "/src/QeltApp/qelt"), {});
        ASSERT_TRUE(qelt.waitForStarted());
        ASSERT_TRUE(serveUntil([&] { return log().contains(QStringLiteral("热键注册：Alt+R 改写 ✅")); }))
            << log().toStdString();
    }

    // Mousepad on a file holding the draft, in front.
    void startEditor()
    {
        file = editorHome.filePath(QStringLiteral("note.txt"));
        QFile note(file);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(draft.toUtf8());
        note.close();
        QProcessEnvironment editorEnvironment = environment;
        editorEnvironment.insert("HOME", editorHome.path());
        editorEnvironment.insert("XDG_CONFIG_HOME", editorHome.filePath(".config"));
        editorEnvironment.insert("XDG_DATA_HOME", editorHome.filePath(".local/share"));
        editor.setProcessEnvironment(editorEnvironment);
        editor.start(QStringLiteral("mousepad"), { file });
        ASSERT_TRUE(editor.waitForStarted());
        ASSERT_TRUE(serveUntil([&] {
            return tool("xdotool", { "getactivewindow", "getwindowpid" }) == QString::number(editor.processId());
        })) << "mousepad never came to the front";
    }

    // Whether the file holds the text once mousepad has saved (some editors
    // end a saved file with a line break).
    bool savedAs(const QString& expected)
    {
        tool("xdotool", { "key", "--clearmodifiers", "ctrl+s" });
        return serveUntil([&] {
            QFile note(file);
            const QByteArray bytes = note.open(QIODevice::ReadOnly) ? note.readAll() : QByteArray();
            return bytes == expected.toUtf8() || bytes == expected.toUtf8() + '\n';
        });
    }
    // Mousepad marks a changed document with "*" before its name.
    bool documentChanged()
    {
        return tool("xdotool", { "getactivewindow", "getwindowname" }).startsWith(QLatin1Char('*'));
    }

    // Presses the rewrite hotkey until qelt has captured the field and asked
    // the model: the editor's text view may take the focus a moment after its
    // window comes to the front, and a press before that is refused.
    bool pressUntilRequested()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const qsizetype failures = log().count(QStringLiteral("输入框改写 ❌"));
            tool("xdotool", { "key", "alt+r" });
            if (!serveUntil([&] {
                    return server.requestCount("POST", chatPath) > 0
                        || log().count(QStringLiteral("输入框改写 ❌")) > failures;
                })) {
                return false;
            }
            if (server.requestCount("POST", chatPath) > 0) {
                return true;
            }
            QThread::msleep(300);
        }
        return false;
    }

    QString log()
    {
        output += QString::fromUtf8(qelt.readAllStandardError());
        return output;
    }

    QTemporaryDir home;
    QTemporaryDir runtime;
    QTemporaryDir editorHome;
    QProcessEnvironment environment;
    test::LoopbackServer server;
    KeychainStore keychain { Coordinator::applicationIdentifier };
    QUuid serviceID;
    QProcess qelt;
    QProcess editor;
    QString file;
    QString output;
};

TEST_F(QeltRewriteProgram, TheHotkeyReplacesTheFieldWithTheModelsAnswer)
{
    server.route("POST", chatPath, chatStream(50));
    startQelt();
    startEditor();
    ASSERT_TRUE(pressUntilRequested()) << log().toStdString();
    ASSERT_TRUE(serveUntil([&] { return log().contains(QStringLiteral("输入框改写 ✅")); })) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("输入框改写 ✅ Loopback · m1 / 取文 "))) << log().toStdString();
    EXPECT_EQ(server.requestCount("POST", chatPath), 1);
    EXPECT_TRUE(savedAs(answer));
}

TEST_F(QeltRewriteProgram, AClickWhileTheAnswerStreamsLeavesTheFieldUntouched)
{
    server.route("POST", chatPath, chatStream(3000));
    startQelt();
    startEditor();
    // The request is sent once the field has been captured: the interrupt
    // monitor is armed by then.
    ASSERT_TRUE(pressUntilRequested()) << log().toStdString();
    const qsizetype before = log().size();
    tool("xdotool", { "click", "1" });
    ASSERT_TRUE(serveUntil([&] { return log().contains(QStringLiteral("输入框改写被用户操作打断，已取消")); }))
        << log().toStdString();
    // The cancelled run drops its request at once; nothing can arrive late.
    EXPECT_TRUE(serveUntil([&] { return server.openConnections() == 0; }, 2000));
    EXPECT_FALSE(log().mid(before).contains(QStringLiteral("输入框改写 ✅"))) << log().toStdString();
    EXPECT_FALSE(log().mid(before).contains(QStringLiteral("输入框改写 ❌"))) << log().toStdString();
    EXPECT_FALSE(documentChanged()) << tool("xdotool", { "getactivewindow", "getwindowname" }).toStdString();
    QFile note(file);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(note.readAll()), draft);
}

// A terminal would take the capture's Ctrl+C as an interrupt of its program:
// it is refused before any key, and the user reads why.
TEST_F(QeltRewriteProgram, ATerminalIsRefusedWithoutAKeyTyped)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) {
        GTEST_SKIP() << "no xterm: run scripts/bootstrap";
    }
    server.route("POST", chatPath, chatStream(0));
    startQelt();
    QProcessEnvironment terminalEnvironment = environment;
    terminalEnvironment.insert("HOME", editorHome.path());
    editor.setProcessEnvironment(terminalEnvironment);
    editor.start(QStringLiteral("xterm"), {});
    ASSERT_TRUE(editor.waitForStarted());
    ASSERT_TRUE(serveUntil([&] {
        return tool("xdotool", { "getactivewindow", "getwindowpid" }) == QString::number(editor.processId());
    })) << "xterm never came to the front";
    tool("xdotool", { "key", "alt+r" });
    ASSERT_TRUE(serveUntil([&] { return log().contains(QStringLiteral("输入框改写 ❌")); })) << log().toStdString();
    EXPECT_TRUE(
        log().contains(QStringLiteral("输入框改写 ❌ 焦点处是只读的（终端这类地方 Ctrl+A 选的是整屏内容，不是输入框）")))
        << log().toStdString();
    EXPECT_EQ(server.requestCount("POST", chatPath), 0);
}

} // namespace
