// A test program keeps its home and temporary files in a folder of its own
// inside the TMPDIR it was given, and takes it along however it ends: tests
// end the copies of their program they start with a signal, and a program
// whose display went away leaves without its static destructors.

#include "common/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace
{

const char* const kChildEnd = "QELT_TEST_ENVIRONMENT_CHILD_END";

QStringList entriesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next().mid(folder.size() + 1);
    }
    return found;
}

TEST(TestEnvironment, AProgramLeavesNothingInItsTmpdirHoweverItEnds)
{
    struct Case {
        const char* end;
        int signal;
    };
    const Case cases[] = {
        { "return", 0 },
        { "_exit", 0 },
        { "quick_exit", 0 },
        { "wait", SIGTERM },
        { "wait", SIGKILL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.end) + (c.signal != 0 ? " for signal " + std::to_string(c.signal) : ""));
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), tmp.path());
        environment.insert(QString::fromLatin1(kChildEnd), QString::fromLatin1(c.end));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=TestEnvironmentChild.*"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        QByteArray said;
        ASSERT_TRUE(qelt::test::waitUntil(
            [&] {
                said += child.readAllStandardOutput();
                return said.contains("ready\n") || child.state() == QProcess::NotRunning;
            },
            30000));
        ASSERT_TRUE(said.contains("ready\n")) << said.toStdString();
        // Its home and temporary files were in the TMPDIR given.
        const QString home = QString::fromUtf8(said.mid(said.indexOf("home=") + 5).split('\n').first());
        EXPECT_TRUE(home.startsWith(tmp.path() + QLatin1Char('/'))) << home.toStdString();
        if (c.signal != 0) {
            ::kill(pid_t(child.processId()), c.signal);
        }
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(30000));
        EXPECT_TRUE(qelt::test::waitUntil([&] { return entriesUnder(tmp.path()).isEmpty(); }, 60000))
            << entriesUnder(tmp.path()).join(QLatin1Char(' ')).toStdString();
    }
}

// The child of the test above: it leaves files in its home and its TMPDIR,
// says so, and ends the way the variable names.
TEST(TestEnvironmentChild, DISABLED_EndsAsItsParentAsks)
{
    const QByteArray end = qgetenv(kChildEnd);
    ASSERT_FALSE(end.isEmpty()) << "runs as a child of TestEnvironment.AProgramLeavesNothingInItsTmpdirHoweverItEnds";
    for (const QString& path :
        { QDir::homePath() + QStringLiteral("/note.txt"), QDir::tempPath() + QStringLiteral("/scratch.txt") }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("left by the child");
    }
    std::printf("home=%s\nready\n", qPrintable(QDir::homePath()));
    std::fflush(stdout);
    if (end == "_exit") {
        ::_exit(0);
    }
    if (end == "quick_exit") {
        std::quick_exit(0);
    }
    if (end == "wait") {
        for (;;) {
            ::pause();
        }
    }
}

} // namespace
