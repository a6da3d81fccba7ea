// The real qelt program started in place of a running one, as "立即重启" in
// the settings starts it: it waits while the running one still holds the
// single-instance socket and the global keys, takes both once that one has
// quit, and shows the interface language stored meanwhile. Runs under
// scripts/with-desktop.

#include "QeltApp/Relaunch.h"
#include "QeltApp/settings/UILanguageSetting.h"
#include "QeltApp/support/DesktopWindows.h"
#include "QeltApp/support/ProgramFixture.h"
#include "QeltCore/UserDefaults.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

class RestartProgram : public test::ProgramFixture
{
protected:
    RestartProgram()
        : ProgramFixture({ QStringLiteral("xdotool"), QStringLiteral("xwininfo") })
    {
    }

    void TearDown() override
    {
        if (successor.state() != QProcess::NotRunning) {
            successor.terminate();
            EXPECT_TRUE(successor.waitForFinished(60000));
            EXPECT_EQ(successor.exitStatus(), QProcess::NormalExit) << successorLog().toStdString();
            EXPECT_EQ(successor.exitCode(), 0) << successorLog().toStdString();
        }
        ProgramFixture::TearDown();
    }

    QString successorLog()
    {
        m_successorOutput += QString::fromUtf8(successor.readAllStandardError());
        return m_successorOutput;
    }

    QProcess successor;

private:
    QString m_successorOutput;
};

const QString kRewriteKeyTaken = QStringLiteral("热键注册：Alt+R 改写 ✅");

} // namespace

TEST_F(RestartProgram, TheNewOneWaitsForTheOldOneThenTakesItsPlaceInTheNewLanguage)
{
    // Its launch done, keyring work included: the first launch's steps that
    // store their results on the worker of the keyring (the former product's
    // keys, the services made from a former configuration) write the whole
    // settings document, and would put back the language written beside it.
    startQelt({ kRewriteKeyTaken, QStringLiteral("服务路由：") });
    // English chosen in the general pane: stored at once, shown from the next start.
    {
        UserDefaults defaults(defaultsPath());
        UILanguageSetting::apply(UILanguageSetting::Choice::english, defaults);
    }

    QProcessEnvironment marked = environment;
    marked.insert(QString::fromLatin1(Relaunch::replacesVariable), Relaunch::processMark(qelt.processId()));
    successor.setProcessEnvironment(marked);
    successor.start(QStringLiteral(QELT_BINARY_DIR "/src/QeltApp/qelt"), {});
    ASSERT_TRUE(successor.waitForStarted());

    // While the old one runs, the new one neither hands over to it nor takes the keys.
    EXPECT_FALSE(waitFor([&] { return successor.state() == QProcess::NotRunning; }, 2000))
        << successorLog().toStdString();
    EXPECT_FALSE(successorLog().contains(QStringLiteral("热键注册"))) << successorLog().toStdString();

    // The old one quits, as the restart quits it once the new one runs.
    qelt.terminate();
    ASSERT_TRUE(qelt.waitForFinished(60000));
    ASSERT_TRUE(waitFor([&] { return successorLog().contains(kRewriteKeyTaken); })) << successorLog().toStdString();
    EXPECT_EQ(successor.state(), QProcess::Running);

    // It is the one instance now, and it speaks English.
    QProcess second;
    startProgram(second, { QStringLiteral("--open-settings") });
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    static const QRegularExpression englishSettings(QStringLiteral("\"Qelt Settings\""));
    EXPECT_TRUE(waitFor([] { return test::windowTree().contains(englishSettings); }))
        << test::windowTree().toStdString() << successorLog().toStdString();
}
