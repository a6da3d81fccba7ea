// The general pane's state: launch at login through the autostart entry in a
// temporary home, the interface language, the diagnostics switch and the
// restart.
#include "QeltApp/settings/GeneralPaneState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using Choice = UILanguageSetting::Choice;

namespace
{

class GeneralPaneStateTest : public ::testing::Test
{
protected:
    // The autostart entry goes below this home.
    GeneralPaneStateTest()
        : m_formerHome(qgetenv("HOME"))
    {
        qputenv("HOME", home.path().toUtf8());
    }
    ~GeneralPaneStateTest() override
    {
        qputenv("HOME", m_formerHome);
    }

    static QString entryPath()
    {
        return LaunchAtLogin::entryPath();
    }

    QTemporaryDir home;
    UserDefaults defaults;

private:
    QByteArray m_formerHome;
};

} // namespace

TEST_F(GeneralPaneStateTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    ASSERT_TRUE(entryPath().startsWith(home.path()));
    GeneralPaneState state({}, defaults);
    EXPECT_FALSE(state.launchAtLogin());
    EXPECT_EQ(state.launchState(), LaunchAtLogin::State::disabled);

    state.applyLaunchAtLogin(true);
    EXPECT_TRUE(state.launchAtLogin());
    EXPECT_EQ(state.launchState(), LaunchAtLogin::State::enabled);
    EXPECT_FALSE(state.launchFailure().has_value());
    EXPECT_TRUE(QFile::exists(entryPath()));

    // Removed behind the pane's back: switching off removes nothing and fails not.
    ASSERT_TRUE(QFile::remove(entryPath()));
    state.applyLaunchAtLogin(false);
    EXPECT_FALSE(state.launchAtLogin());
    EXPECT_FALSE(state.launchFailure().has_value());

    // Coming back to the pane shows what holds now.
    GeneralPaneState again({}, defaults);
    EXPECT_FALSE(again.launchAtLogin());
}

TEST_F(GeneralPaneStateTest, AFailedRegistrationShowsWhyAndTheSwitchShowsWhatHolds)
{
    // A file where the autostart folder should be.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QFileInfo(entryPath()).absolutePath()).absolutePath()));
    QFile blocker(QFileInfo(entryPath()).absolutePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    GeneralPaneState state({}, defaults);
    state.applyLaunchAtLogin(true);
    EXPECT_FALSE(state.launchAtLogin());
    ASSERT_TRUE(state.launchFailure().has_value());
    EXPECT_TRUE(state.launchFailure()->startsWith(QStringLiteral("设置开机启动失败：写不了自启动项：")))
        << state.launchFailure()->toStdString();
    // Coming on screen again keeps the text.
    state.refreshLaunchAtLogin();
    EXPECT_TRUE(state.launchFailure().has_value());

    // The next switch that works removes it.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    state.applyLaunchAtLogin(true);
    EXPECT_TRUE(state.launchAtLogin());
    EXPECT_FALSE(state.launchFailure().has_value());
}

TEST_F(GeneralPaneStateTest, TheLanguageIsStoredAtOnceAndOffersARestart)
{
    struct Case {
        Choice pick;
        std::optional<QStringList> stored;
        bool restart;
    };
    const Case cases[] = {
        { Choice::english, QStringList { QStringLiteral("en") }, true },
        { Choice::chinese, QStringList { QStringLiteral("zh-Hans") }, true },
        { Choice::system, std::nullopt, false },
    };
    GeneralPaneState state({}, defaults);
    ASSERT_EQ(state.initialUILanguage(), Choice::system);
    for (const Case& c : cases) {
        SCOPED_TRACE(UILanguageSetting::rawValue(c.pick).toStdString());
        state.chooseUILanguage(c.pick);
        EXPECT_EQ(state.uiLanguage(), c.pick);
        EXPECT_EQ(defaults.stringList(QStringLiteral("AppleLanguages")), c.stored);
        EXPECT_EQ(state.showsRestartRow(), c.restart);
    }
}

TEST_F(GeneralPaneStateTest, TheRestartRowComparesWithTheLanguageThisRunShows)
{
    UILanguageSetting::setLaunchChoice(Choice::system);
    GeneralPaneState first({}, defaults);
    first.chooseUILanguage(Choice::english);
    // Built again without a restart: the running interface is still the system's.
    GeneralPaneState second({}, defaults);
    EXPECT_EQ(second.uiLanguage(), Choice::english);
    EXPECT_TRUE(second.showsRestartRow());
}

TEST_F(GeneralPaneStateTest, TheDiagnosticsSwitchWritesFalseToo)
{
    GeneralPaneState state({}, defaults);
    EXPECT_FALSE(state.dumpText());
    state.setDumpText(false);
    EXPECT_FALSE(defaults.contains(QStringLiteral("qelt.diagnostics.dumpText")));
    state.setDumpText(true);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("qelt.diagnostics.dumpText")), true);
    state.setDumpText(false);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("qelt.diagnostics.dumpText")), false);
}

TEST_F(GeneralPaneStateTest, ARestartThatCannotStartKeepsThisOneRunning)
{
    struct Case {
        const char* name;
        bool starts;
    };
    const Case cases[] = { { "starts", true }, { "fails", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralPaneState state({}, defaults);
        int quits = 0;
        state.relaunch([&](const QString&, const QStringList&) { return c.starts; }, [&] { ++quits; });
        EXPECT_EQ(quits, c.starts ? 1 : 0);
        EXPECT_EQ(state.relaunchFailure().has_value(), !c.starts);
    }
}
