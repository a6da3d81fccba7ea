// The general pane: launch at login in a temporary home, the interface
// language and its restart through the seams, the diagnostics switch and
// folder, and the permission rows.

#include "PaneWidgetFixture.h"
#include "QeltApp/Relaunch.h"
#include "QeltPlatform/support/LaunchAtLogin.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

using namespace qelt;
using namespace qelt::test;

namespace
{

class GeneralPaneTest : public PaneWidgetFixture
{
protected:
    GeneralPaneTest()
        : m_formerHome(qgetenv("HOME"))
    {
        qputenv("HOME", home.path().toUtf8());
        fake.values.supportDirectory = QUrl::fromLocalFile(dir.path());
    }
    ~GeneralPaneTest() override
    {
        qputenv("HOME", m_formerHome);
    }

    std::unique_ptr<QWidget> build()
    {
        return showPane(SettingsPane::general, QSize(640, 900));
    }

    QTemporaryDir home;

private:
    QByteArray m_formerHome;
};

QStringList permissionStates(const QWidget* pane)
{
    QStringList states;
    for (const QLabel* label : pane->findChildren<QLabel*>(QStringLiteral("permissionState"))) {
        states << label->text();
    }
    return states;
}

} // namespace

TEST_F(GeneralPaneTest, LaunchAtLoginFollowsTheAutostartEntry)
{
    auto pane = build();
    auto* launch = find<QAbstractButton>(pane.get(), "generalLaunchAtLogin");
    EXPECT_FALSE(launch->isChecked());
    launch->click();
    EXPECT_TRUE(launch->isChecked());
    EXPECT_TRUE(QFile::exists(LaunchAtLogin::entryPath()));
    EXPECT_FALSE(shown(find<QLabel>(pane.get(), "generalLaunchFailure")));
    launch->click();
    EXPECT_FALSE(QFile::exists(LaunchAtLogin::entryPath()));

    // The autostart folder cannot be made: the switch stays off and says why.
    const QString folder = QFileInfo(LaunchAtLogin::entryPath()).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    launch->click();
    EXPECT_FALSE(launch->isChecked());
    EXPECT_TRUE(shown(find<QLabel>(pane.get(), "generalLaunchFailure")));
    EXPECT_TRUE(
        find<QLabel>(pane.get(), "generalLaunchFailure")->text().startsWith(QStringLiteral("设置开机启动失败：")));
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(GeneralPaneTest, ALanguagePickedIsStoredAndOffersARestart)
{
    auto pane = build();
    auto* language = find<QComboBox>(pane.get(), "generalInterfaceLanguage");
    EXPECT_EQ(language->currentText(), QStringLiteral("跟随系统"));
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "generalRestartRow")));
    language->setCurrentIndex(2);
    Q_EMIT language->activated(2);
    EXPECT_EQ(defaults->stringList(QStringLiteral("AppleLanguages")), QStringList { QStringLiteral("en") });
    EXPECT_TRUE(shown(find<QWidget>(pane.get(), "generalRestartRow")));
    language->setCurrentIndex(0);
    Q_EMIT language->activated(0);
    EXPECT_FALSE(defaults->contains(QStringLiteral("AppleLanguages")));
    EXPECT_FALSE(shown(find<QWidget>(pane.get(), "generalRestartRow")));
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(GeneralPaneTest, TheRestartStartsTheNewOneFirstAndKeepsRunningWhenItCannot)
{
    struct Case {
        const char* name;
        bool starts;
    };
    const Case cases[] = { { "cannot start", false }, { "starts", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seams.requests.clear();
        seams.processStarts = c.starts;
        auto pane = build();
        auto* language = find<QComboBox>(pane.get(), "generalInterfaceLanguage");
        Q_EMIT language->activated(2);
        find<QPushButton>(pane.get(), "generalRestart")->click();
        ASSERT_EQ(seams.kinds(), QStringList { QStringLiteral("startProcess") });
        EXPECT_EQ(seams.requests[0].values, QStringList { QCoreApplication::applicationFilePath() });
        EXPECT_EQ(shown(find<QWidget>(pane.get(), "generalRestartFailure")), !c.starts);
    }
}

TEST_F(GeneralPaneTest, DiagnosticsAndPermissions)
{
    fake.values.accessibilityTrusted = false;
    fake.values.screenRecordingGranted = true;
    auto pane = build();
    EXPECT_EQ(permissionStates(pane.get()), (QStringList { QStringLiteral("未授权"), QStringLiteral("已授权") }));
    find<QPushButton>(pane.get(), "generalGrantAccessibility")->click();
    EXPECT_EQ(fake.names(), QStringList { QStringLiteral("onRequestAccessibility") });
    EXPECT_EQ(pane->findChild<QPushButton*>(QStringLiteral("generalGrantScreenRecording")), nullptr);

    find<QAbstractButton>(pane.get(), "generalDumpText")->click();
    EXPECT_EQ(defaults->boolValue(QStringLiteral("qelt.diagnostics.dumpText")), true);
    find<QAbstractButton>(pane.get(), "generalDumpText")->click();
    EXPECT_EQ(defaults->boolValue(QStringLiteral("qelt.diagnostics.dumpText")), false);

    find<QPushButton>(pane.get(), "generalShowDiagnostics")->click();
    ASSERT_EQ(seams.kinds().last(), QStringLiteral("showFolder"));
    EXPECT_EQ(seams.requests.last().values, QStringList { dir.path() });

    fake.values.accessibilityTrusted = true;
    auto granted = build();
    EXPECT_EQ(permissionStates(granted.get()), (QStringList { QStringLiteral("已授权"), QStringLiteral("已授权") }));
    EXPECT_EQ(granted->findChild<QPushButton*>(QStringLiteral("generalGrantAccessibility")), nullptr);
}
