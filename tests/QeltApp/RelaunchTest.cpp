// Starting a new Qelt in place of the running one: the running one quits only
// once the new one runs, and the new one waits for the old one to end.
#include "QeltApp/Relaunch.h"
#include "QeltApp/settings/UILanguageSetting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

using namespace qelt;
using namespace std::chrono_literals;

namespace
{

// Sets the variable for one test and removes it after.
struct ReplacesVariable {
    explicit ReplacesVariable(const QString& mark)
    {
        qputenv(Relaunch::replacesVariable, mark.toLatin1());
    }
    ~ReplacesVariable()
    {
        qunsetenv(Relaunch::replacesVariable);
    }
};

} // namespace

TEST(Relaunch, TheRunningOneQuitsOnlyOnceTheNewOneRuns)
{
    struct Case {
        const char* name;
        bool started;
        bool quits;
    };
    const Case cases[] = {
        { "the new one starts", true, true },
        { "the new one cannot start", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QString> program;
        QStringList arguments { QStringLiteral("not called") };
        QString mark;
        int quits = 0;
        const auto outcome = Relaunch::relaunch(
            [&](const QString& started, const QStringList& with) {
                program = started;
                arguments = with;
                mark = qEnvironmentVariable(Relaunch::replacesVariable);
                return c.started;
            },
            [&] { ++quits; });
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        EXPECT_EQ(outcome.has_value(), c.started);
        if (!c.started) {
            EXPECT_EQ(outcome.error(), QStringLiteral("没能启动新的 Qelt，当前这个继续运行。"));
        }
        // An ordinary launch of this program, marked as this process's
        // replacement in the environment it inherits, and only in that one.
        EXPECT_EQ(program, QCoreApplication::applicationFilePath());
        EXPECT_TRUE(arguments.isEmpty());
        EXPECT_EQ(mark, Relaunch::processMark(QCoreApplication::applicationPid()));
        EXPECT_TRUE(Relaunch::isRunning(mark));
        EXPECT_FALSE(qEnvironmentVariableIsSet(Relaunch::replacesVariable));
    }
}

TEST(Relaunch, AMarkNamesOneProcessOnly)
{
    const QString own = Relaunch::processMark(QCoreApplication::applicationPid());
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const QString endedMark = Relaunch::processMark(ended.processId());
    ASSERT_TRUE(ended.waitForFinished());
    struct Case {
        const char* name;
        QString mark;
        bool running;
    };
    const Case cases[] = {
        { "this process", own, true },
        { "an id given to a later process", own.section(QLatin1Char(':'), 0, 0) + QStringLiteral(":1"), false },
        { "a process that ended", endedMark, false },
        { "no start time", own.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':'), false },
        { "no id", QStringLiteral(":12"), false },
        { "not a mark", QStringLiteral("qelt"), false },
        { "empty", QString(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Relaunch::isRunning(c.mark), c.running);
    }
}

TEST(Relaunch, TheNewOneWaitsUntilTheOldOneHasEnded)
{
    EXPECT_EQ(Relaunch::waitForPredecessor(10ms), Relaunch::Wait::notAReplacement);

    QProcess old;
    old.start(QStringLiteral("sleep"), { QStringLiteral("0.4") });
    ASSERT_TRUE(old.waitForStarted());
    {
        ReplacesVariable variable(Relaunch::processMark(old.processId()));
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(Relaunch::waitForPredecessor(10s, 10ms), Relaunch::Wait::predecessorEnded);
        EXPECT_GE(waited.elapsed(), 300);
        // The programs this one starts do not inherit the mark.
        EXPECT_FALSE(qEnvironmentVariableIsSet(Relaunch::replacesVariable));
    }
    old.waitForFinished();

    QProcess stuck;
    stuck.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(stuck.waitForStarted());
    {
        ReplacesVariable variable(Relaunch::processMark(stuck.processId()));
        EXPECT_EQ(Relaunch::waitForPredecessor(100ms, 10ms), Relaunch::Wait::timedOut);
        EXPECT_FALSE(qEnvironmentVariableIsSet(Relaunch::replacesVariable));
    }
    stuck.kill();
    stuck.waitForFinished();

    // A mark whose process is gone does not hold the start up.
    ReplacesVariable variable(QStringLiteral("999999999:1"));
    EXPECT_EQ(Relaunch::waitForPredecessor(10s, 10ms), Relaunch::Wait::predecessorEnded);
}

TEST(UILanguageSetting, TheInterfaceShowsTheChosenLanguageElseTheSystems)
{
    using Choice = UILanguageSetting::Choice;
    const QLocale china(QLocale::Chinese, QLocale::China);
    const QLocale taiwan(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    const QLocale britain(QLocale::English, QLocale::UnitedKingdom);
    const QLocale france(QLocale::French, QLocale::France);
    struct Case {
        const char* name;
        Choice choice;
        QLocale system;
        const char* language;
        QString locale;
    };
    const Case cases[] = {
        { "system, Chinese", Choice::system, china, "zh-Hans", QStringLiteral("zh_CN") },
        { "system, Taiwan", Choice::system, taiwan, "zh-Hans", QStringLiteral("zh_TW") },
        { "system, British", Choice::system, britain, "en", QStringLiteral("en_GB") },
        { "system, French", Choice::system, france, "en", QStringLiteral("fr_FR") },
        { "Chinese on a Chinese system", Choice::chinese, taiwan, "zh-Hans", QStringLiteral("zh_TW") },
        { "Chinese on a British system", Choice::chinese, britain, "zh-Hans", QStringLiteral("zh_CN") },
        { "English on a Chinese system", Choice::english, china, "en", QStringLiteral("en_US") },
        { "English on a British system", Choice::english, britain, "en", QStringLiteral("en_GB") },
        { "English on a French system", Choice::english, france, "en", QStringLiteral("en_US") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UILanguageSetting::interfaceLanguage(c.choice, c.system), QString::fromUtf8(c.language));
        EXPECT_EQ(UILanguageSetting::interfaceLocale(c.choice, c.system).name(), c.locale);
    }
}
