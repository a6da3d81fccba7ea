// The settings window standing in for a missing tray, over the real
// coordinator and its real settings window: the row under the sidebar comes
// and goes with the tray, each of its commands is the tray menu's own (pause
// and continue change the menu too and follow a pause by secure input, the
// clipboard's picture is translated into the panel, which shows beside the
// window and goes with input there, quit ends Qelt as the menu's quit does),
// and Ctrl+Q in the window quits with a tray or without, a key just typed into
// the window written whole.

#include "ScreenshotFixture.h"

#include "QeltApp/settings/SettingsBridge.h"
#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltApp/settings/SettingsWindowController.h"
#include "QeltPlatform/desktop/AppMonitor.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <string_view>
#include <thread>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

namespace
{

class TraylessCommandsTest : public ScreenshotRoadsTest
{
protected:
    // Qelt started on a desktop with or without a tray, its launch done and
    // its settings window open.
    void startWith(bool hasTray)
    {
        trayOnDesktop = hasTray;
        start();
        ASSERT_TRUE(waitFor([&] { return coordinator->launchFinished() && !coordinator->readingKeys(); }));
        // The real window, not the fixture's count of requests for it.
        coordinator->settingsPresenter = nullptr;
        coordinator->openSettings();
        ASSERT_NE(window(), nullptr);
        ASSERT_TRUE(window()->window()->isVisible());
    }

    SettingsWindowController* window()
    {
        return coordinator->settingsBridge().window();
    }
    QWidget* row()
    {
        return window()->rootView()->trayCommands();
    }
    bool rowShown()
    {
        return row()->isVisibleTo(window()->window());
    }
    QPushButton* button(const char* name)
    {
        auto* found = window()->rootView()->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The tray menu's pause entry as it reads now.
    QString menuPauseTitle() const
    {
        for (const StatusItemController::MenuRow& menuRow : coordinator->statusItem()->rows()) {
            if (menuRow.command == StatusItemController::Command::togglePause) {
                return menuRow.title;
            }
        }
        return {};
    }
};

TEST_F(TraylessCommandsTest, TheRowComesAndGoesWithTheTray)
{
    ASSERT_NO_FATAL_FAILURE(startWith(false));
    EXPECT_TRUE(rowShown());
    struct Step {
        const char* name;
        bool tray;
    };
    const Step steps[] = { { "a tray comes", true }, { "the tray goes", false }, { "a tray comes again", true } };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        trayOnDesktop = step.tray;
        coordinator->trayChanged();
        EXPECT_EQ(rowShown(), !step.tray);
    }
    // Presented anew, the window finds the tray as it is then.
    window()->window()->close();
    trayOnDesktop = false;
    coordinator->openSettings();
    EXPECT_TRUE(rowShown());
}

TEST_F(TraylessCommandsTest, PauseAndContinueAreTheMenusOwnAndFollowSecureInput)
{
    ASSERT_NO_FATAL_FAILURE(startWith(false));
    QPushButton* pause = button("togglePauseButton");
    QPushButton* translate = button("translateClipboardImageButton");
    ASSERT_TRUE(pause && translate);
    const auto expectState = [&](bool paused) {
        EXPECT_EQ(coordinator->isPaused(), paused);
        EXPECT_EQ(coordinator->statusItem()->isPaused, paused);
        EXPECT_EQ(pause->text(), paused ? "继续" : "暂停");
        EXPECT_EQ(menuPauseTitle(), pause->text());
        EXPECT_EQ(translate->isEnabled(), !paused);
    };
    expectState(false);

    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_TRUE(coordinator->pauseState().manual);
    expectState(true);
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_FALSE(coordinator->pauseState().manual);
    expectState(false);

    // A locked screen pauses from elsewhere; "continue" cannot end that
    // pause, and its end ends it.
    const auto settle = std::chrono::duration_cast<std::chrono::milliseconds>(SecureInputWatcher::settleTime);
    desktop->simWorkspace().setScreenLocked(true);
    advance(settle);
    ASSERT_TRUE(coordinator->pauseState().secure);
    expectState(true);
    QTest::mouseClick(pause, Qt::LeftButton);
    expectState(true);
    desktop->simWorkspace().setScreenLocked(false);
    advance(settle);
    expectState(false);
}

// The clipboard's picture (or the word that there is none) shows beside the
// window, clear of it and of its commands, as the menu's road shows it at the
// pointer; and it goes with a press, a key or a wheel turn in the window, as it
// goes with one in another application.
TEST_F(TraylessCommandsTest, TheClipboardsPictureShowsBesideTheWindowAndGoesWithInputThere)
{
    ASSERT_NO_FATAL_FAILURE(startWith(false));
    QPushButton* translate = button("translateClipboardImageButton");
    ASSERT_NE(translate, nullptr);
    QWidget* settings = window()->window();
    // The pointer on the button it clicks.
    const QPoint pointer = translate->mapToGlobal(translate->rect().center());
    desktop->simInput().moveMouse(os::current().screens().fromTopLeft(QPointF(pointer)));
    const auto panelShows = [&] { return isOnScreen(coordinator->overlay()->state()); };
    const auto drawnPanel
        = [&] { return coordinator->overlay()->panelFrame().marginsRemoved(QMarginsF(28, 28, 28, 28)); };
    const auto expectBesideTheWindow = [&] {
        const QRectF frame = window()->beside().window;
        EXPECT_FALSE(drawnPanel().intersects(frame));
        const QRectF clear = os::current().screens().toTopLeft(coordinator->overlay()->panelFrame());
        for (const char* name : { "translateClipboardImageButton", "togglePauseButton", "quitButton" }) {
            QPushButton* command = button(name);
            ASSERT_NE(command, nullptr);
            const QRectF onScreen(QPointF(command->mapToGlobal(QPoint(0, 0))), QSizeF(command->size()));
            EXPECT_FALSE(clear.intersects(onScreen)) << name;
        }
    };

    // Text only: the word that there is no picture.
    desktop->pasteboard().externalWrite(
        { os::PasteboardItem { { { os::PasteboardTypes::plainText, QByteArray("just words") } } } });
    QTest::mouseClick(translate, Qt::LeftButton);
    ASSERT_TRUE(shown().has_value());
    EXPECT_EQ(shown()->text(), QStringLiteral("剪贴板里没有图片"));
    advance(1s);
    expectBesideTheWindow();

    // A picture: its translation in the panel, beside the window too.
    QImage image(240, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    desktop->pasteboard().externalWrite({ os::PasteboardItem { { { os::PasteboardTypes::png, pngOf(image) } } } });
    forgetLogs();
    QTest::mouseClick(translate, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !linesStartingWith(QStringLiteral("剪贴板图片翻译 ✅")).isEmpty(); }))
        << recent().join('\n').toStdString();
    EXPECT_EQ(linesStartingWith(QStringLiteral("剪贴板 OCR ")).size(), 1);
    ASSERT_TRUE(waitFor([&] { return shown() && shown()->text() == QStringLiteral("你好，世界"); }));
    EXPECT_EQ(shown()->kind(), OverlayMessage::Kind::bilingual);
    advance(1s);
    expectBesideTheWindow();
    EXPECT_EQ(desktop->pasteboard().plainText(), QStringLiteral("你好，世界"));

    // Each kind of input in the window closes the panel, as in another application.
    QWidget* title = window()->rootView()->findChild<QWidget*>(QStringLiteral("paneTitle"));
    ASSERT_NE(title, nullptr);
    struct Input {
        const char* name;
        std::function<void()> give;
    };
    const Input inputs[] = {
        // As the windowing system delivers a key: to the window, which hands it on.
        { "Escape", [&] { QTest::keyClick(settings->windowHandle(), Qt::Key_Escape); } },
        { "a click", [&] { QTest::mouseClick(title, Qt::LeftButton); } },
        { "a right click", [&] { QTest::mouseClick(title, Qt::RightButton); } },
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        desktop->pasteboard().externalWrite(
            { os::PasteboardItem { { { os::PasteboardTypes::plainText, QByteArray("just words") } } } });
        QTest::mouseClick(translate, Qt::LeftButton);
        ASSERT_TRUE(panelShows());
        input.give();
        EXPECT_FALSE(panelShows());
    }
    // A modifier alone is no sign of turning to the window.
    QTest::mouseClick(translate, Qt::LeftButton);
    QTest::keyClick(settings->windowHandle(), Qt::Key_Shift);
    EXPECT_TRUE(panelShows());

    // The menu's road: at the pointer, and input in the window leaves it.
    coordinator->overlay()->dismiss();
    desktop->simInput().moveMouse(QPoint(1200, 300));
    coordinator->statusItem()->perform(StatusItemController::Command::translateClipboardImage);
    const std::optional<Point2> anchor = coordinator->overlay()->lastAnchor();
    ASSERT_TRUE(anchor.has_value());
    EXPECT_EQ(QPointF(anchor->x, anchor->y), os::current().input().mouseLocation());
    QTest::keyClick(settings->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(panelShows());

    // Paused, the command is not offered, and the menu's own guard holds too.
    forgetLogs();
    coordinator->setPaused(true, true);
    EXPECT_FALSE(translate->isEnabled());
    QTest::mouseClick(translate, Qt::LeftButton);
    settle();
    EXPECT_TRUE(linesStartingWith(QStringLiteral("剪贴板")).isEmpty()) << recent().join('\n').toStdString();
}

// Quit from the row, and Ctrl+Q in the window, tray or not: the menu's quit,
// once each.
TEST_F(TraylessCommandsTest, QuitAndCtrlQEndQeltAsTheMenusQuitDoes)
{
    for (const bool hasTray : { false, true }) {
        SCOPED_TRACE(hasTray ? "a tray" : "no tray");
        ASSERT_NO_FATAL_FAILURE(startWith(hasTray));
        quits = 0;
        coordinator->statusItem()->perform(StatusItemController::Command::quit);
        ASSERT_EQ(quits, 1) << "the menu's quit";
        if (!hasTray) {
            QTest::mouseClick(button("quitButton"), Qt::LeftButton);
            EXPECT_EQ(quits, 2);
        }
        const int before = quits;
        QWidget* settings = window()->window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        QTest::keyClick(
            QApplication::focusWidget() ? QApplication::focusWidget() : settings, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits, before + 1);
        settings->close();
        coordinator.reset();
    }
}

// A key typed into the window and still waiting behind the keyring's
// answer to the one before is written when Qelt quits, by the window's Ctrl+Q
// as by the menu's quit: the keyring does not keep a key cut short.
TEST_F(TraylessCommandsTest, AKeyTypedJustBeforeQuittingIsWrittenWhole)
{
    ASSERT_NO_FATAL_FAILURE(startWith(false));
    const ServiceInstance service = coordinator->services().instances.first();
    coordinator->settingsBridge().model()->setSelection(service.id);
    auto* field = window()->rootView()->findChild<QLineEdit*>(QStringLiteral("keyField"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitFor([&] { return !field->isReadOnly(); }));

    // The keyring takes its time over the first letter's check.
    std::atomic<bool> open = false;
    std::atomic<int> reads = 0;
    secrets.readThrough = [&](const QString&, const std::optional<QString>& stored) {
        ++reads;
        while (!open.load()) {
            std::this_thread::sleep_for(1ms);
        }
        return stored;
    };
    // Typed as the user types: into the window that has the keyboard, which
    // hands each key to its field and serves its own shortcuts first.
    QWidget* settings = window()->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    field->setFocus();
    field->selectAll();
    for (const char letter : std::string_view("sk-whole")) {
        QTest::keyClick(settings->windowHandle(), letter);
    }
    ASSERT_TRUE(waitFor([&] { return reads.load() > 0; }));
    ASSERT_TRUE(settings->isActiveWindow()) << "the window lost the keyboard before the Ctrl+Q";
    QTest::keyClick(settings->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    // As the program ends once its event loop has: the shutdown, then the
    // coordinator and everything it owns.
    coordinator->applicationWillTerminate();
    open = true;
    coordinator.reset();
    secrets.readThrough = nullptr;
    EXPECT_EQ(secrets.items[service.secretAccount()], QStringLiteral("sk-whole"));
}

} // namespace
