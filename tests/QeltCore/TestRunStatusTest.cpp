// The status a test program ends with is what ctest and the parent tests
// judge a run by: a run in which a test skipped must not pass for one in
// which every test ran.

#include "common/TestEnvironment.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

const char* const kChildOutcome = "QELT_TEST_RUN_CHILD_OUTCOME";

TEST(TestRunStatus, ASkipInTheRunIsNeverAPass)
{
    struct Case {
        const char* outcomes;
        int status;
    };
    const Case cases[] = {
        { "pass", 0 },
        { "fail", 1 },
        { "skip", qelt::test::skippedExitCode },
        { "skip,fail", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcomes);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildOutcome), QString::fromLatin1(c.outcomes));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=TestRunChild.*"), QStringLiteral("--gtest_also_run_disabled_tests") });
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), c.status) << output.toStdString();
    }
}

// The children of the test above: each does what the variable lists for it
// (the first entry for the first test, the second for the second).
QString childOutcome(int index)
{
    return qEnvironmentVariable(kChildOutcome).split(QLatin1Char(',')).value(index, QStringLiteral("pass"));
}

void actOut(int index)
{
    const QString outcome = childOutcome(index);
    if (outcome == QLatin1String("skip")) {
        GTEST_SKIP() << "the parent asked for a skip";
    }
    if (outcome == QLatin1String("fail")) {
        ADD_FAILURE() << "the parent asked for a failure";
    }
}

TEST(TestRunChild, DISABLED_First)
{
    actOut(0);
}

TEST(TestRunChild, DISABLED_Second)
{
    actOut(1);
}

} // namespace
