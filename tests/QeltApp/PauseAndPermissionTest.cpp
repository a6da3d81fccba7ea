// Pause and accessibility permission on the virtual clock: which pauses hold,
// what a pause stops, the tray's look in each state, the trust checks, the 2 s
// poll and the re-check after the desktop's notification.

#include "AppFixture.h"

#include "QeltLLM/ProviderPreset.h"

#include <QFile>

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

class PauseTest : public AppFixture
{
};

TEST_F(PauseTest, ManualAndSecurePausesCombine)
{
    struct Step {
        bool paused;
        bool userInitiated;
        bool manual;
        bool secure;
        bool effective;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "manual pause and resume", { { true, true, true, false, true }, { false, true, false, false, false } } },
        { "secure input on and off", { { true, false, false, true, true }, { false, false, false, false, false } } },
        { "secure input ends while paused by hand",
            { { true, true, true, false, true }, { true, false, true, true, true }, { false, false, true, false, true },
                { false, true, false, false, false } } },
        { "the toggle cannot end a secure pause",
            { { true, false, false, true, true }, { false, true, false, true, true },
                { false, false, false, false, false } } },
        { "repeating a state changes nothing",
            { { true, true, true, false, true }, { true, true, true, false, true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = launch();
        StatusItemController* item = app->statusItem();
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(index++);
            app->setPaused(step.paused, step.userInitiated);
            EXPECT_EQ(app->pauseState().manual, step.manual);
            EXPECT_EQ(app->pauseState().secure, step.secure);
            EXPECT_EQ(app->isPaused(), step.effective);
            EXPECT_EQ(item->isPaused, step.effective);
            EXPECT_EQ(item->iconKind(), step.effective ? MenuBarIcon::Kind::paused : MenuBarIcon::Kind::normal);
            EXPECT_EQ(item->toolTip(), step.effective ? QStringLiteral("Qelt —— 已暂停") : QStringLiteral("Qelt"));
        }
    }
}

TEST_F(PauseTest, PausingStopsTheRunningJobAndTheMenuTogglesBack)
{
    ServiceSettings settings;
    settings.instances = { ServiceInstance(
        *ProviderPreset::preset(QStringLiteral("openai")), QUuid::createUuid(), QStringLiteral("W")) };
    secrets.items[settings.instances[0].id.toString(QUuid::WithoutBraces).toUpper()] = "k";
    (void)ServiceStore(defaults, secrets).save(settings);
    auto app = launch();

    bool completed = false;
    RewriteEngine::Request request;
    request.source = RewriteEngine::Source::fromText(QStringLiteral("hello"));
    app->engine().runExclusively(request, [&](auto) { completed = true; });
    ASSERT_TRUE(app->engine().hasInflight());

    // The tray's pause entry asks for the opposite of the shown state.
    app->statusItem()->perform(StatusItemController::Command::togglePause);
    EXPECT_TRUE(app->isPaused());
    EXPECT_FALSE(app->engine().hasInflight());
    QCoreApplication::processEvents();
    advance(1s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed);

    app->statusItem()->perform(StatusItemController::Command::togglePause);
    EXPECT_FALSE(app->isPaused());
    EXPECT_FALSE(app->engine().hasInflight()); // nothing restarts on resume
}

class PermissionTest : public AppFixture
{
protected:
    QString stateFile() const
    {
        RecordWriter::drainAll();
        QFile file(QDir(support).filePath("state.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    qsizetype trustLines() const
    {
        qsizetype n = 0;
        for (const QString& line : lines()) {
            n += line.startsWith(QStringLiteral("辅助功能授权：")) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(PermissionTest, MissingTrustIsPolledEveryTwoSecondsUntilGranted)
{
    trust().trusted = false;
    auto app = launch();
    EXPECT_EQ(lines().last(), QStringLiteral("辅助功能授权：❌ 未授权"));
    EXPECT_TRUE(stateFile().contains(QStringLiteral("❌ 未授权")));
    EXPECT_TRUE(app->isPollingPermission());
    StatusItemController* item = app->statusItem();
    EXPECT_TRUE(item->permissionMissing);
    EXPECT_EQ(item->iconKind(), MenuBarIcon::Kind::permissionMissing);
    EXPECT_EQ(item->toolTip(), QStringLiteral("Qelt —— 缺少辅助功能权限"));

    // Paused and untrusted: the warning wins.
    app->setPaused(true, true);
    EXPECT_EQ(item->iconKind(), MenuBarIcon::Kind::permissionMissing);
    app->setPaused(false, true);

    // A second poll is never started.
    app->startPermissionPolling();
    const auto sleepsBefore = desktop->simClock().requestedSleeps().size();
    advance(2s);
    EXPECT_EQ(desktop->simClock().requestedSleeps().size(), sleepsBefore + 1);
    EXPECT_EQ(trustLines(), 1);

    // Granted at 3 s: seen by the poll at 4 s, not before.
    advance(1s);
    trust().trusted = true;
    advance(999ms);
    EXPECT_EQ(trustLines(), 1);
    advance(1ms);
    EXPECT_EQ(trustLines(), 2);
    EXPECT_EQ(lines().last(), QStringLiteral("辅助功能授权：✅ 已授权"));
    EXPECT_TRUE(stateFile().contains(QStringLiteral("✅ 已授权")));
    EXPECT_FALSE(app->isPollingPermission());
    EXPECT_FALSE(item->permissionMissing);
    EXPECT_EQ(item->iconKind(), MenuBarIcon::Kind::normal);

    // No poll runs while trusted.
    const auto sleeps = desktop->simClock().requestedSleeps().size();
    advance(10s);
    EXPECT_EQ(desktop->simClock().requestedSleeps().size(), sleeps);
}

TEST_F(PermissionTest, NotificationRechecksAfterAShortDelay)
{
    auto app = launch();
    EXPECT_EQ(trustLines(), 1);
    ASSERT_TRUE(trust().isObserved()) << "the launch watches the permission";
    EXPECT_TRUE(app->isObservingTrust());

    // Nothing changed: no line, no new file (once the launch's own is written).
    RecordWriter::drainAll();
    QFile::remove(QDir(support).filePath("state.txt"));
    trust().notifyChange();
    advance(1s);
    EXPECT_EQ(trustLines(), 1);
    EXPECT_TRUE(stateFile().isEmpty());

    // Trust lost: seen 0.3 s after the notification, and the poll starts again.
    trust().trusted = false;
    trust().notifyChange();
    trust().notifyChange();
    advance(299ms);
    EXPECT_EQ(trustLines(), 1);
    advance(1ms);
    EXPECT_EQ(trustLines(), 2);
    EXPECT_TRUE(app->isPollingPermission());
    EXPECT_TRUE(stateFile().contains(QStringLiteral("❌ 未授权")));

    // Shutting down ends the poll and the watch.
    app->applicationWillTerminate();
    EXPECT_FALSE(app->isPollingPermission());
    EXPECT_FALSE(trust().isObserved());
    EXPECT_FALSE(app->isObservingTrust());
    trust().trusted = true;
    advance(5s);
    EXPECT_EQ(trustLines(), 2);
}

TEST_F(PauseTest, RegionSelectionEndsOnPauseAndOnAnEarlyKeyRelease)
{
    auto app = launch();
    struct Case {
        const char* name;
        std::function<void(Coordinator&)> act;
        const char* line; // logged, or empty
    };
    const Case cases[] = {
        { "hold key let go before a drag", [](Coordinator& c) { c.modifierHold().onRelease(); },
            "触发键松开，取消框选" },
        { "pause", [](Coordinator& c) { c.setPaused(true, true); }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->setPaused(false, true);
        int completions = 0;
        std::optional<QRectF> chosen = QRectF(1, 1, 1, 1);
        app->screenshots().regionSelector().begin([&](std::optional<QRectF> rect) {
            ++completions;
            chosen = rect;
        });
        ASSERT_TRUE(app->screenshots().regionSelector().isActive());
        const qsizetype before = lines().size();
        c.act(*app);
        EXPECT_FALSE(app->screenshots().regionSelector().isActive());
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(chosen.has_value());
        const QStringList logged = lines().mid(before);
        EXPECT_EQ(logged.contains(QString::fromUtf8(c.line)), *c.line != 0);
    }
    // A release with no selection running does nothing.
    const qsizetype before = lines().size();
    app->modifierHold().onRelease();
    EXPECT_EQ(lines().size(), before);
}

TEST_F(PauseTest, SecureInputPausesFromLaunchOnAndResumesWhenItEnds)
{
    const auto settle = std::chrono::duration_cast<std::chrono::milliseconds>(SecureInputWatcher::settleTime);
    // A locked screen counts as secure input; it is on before the launch.
    desktop->simWorkspace().setScreenLocked(true);
    auto app = launch();
    EXPECT_TRUE(app->pauseState().secure);
    EXPECT_FALSE(app->pauseState().manual);
    EXPECT_TRUE(app->statusItem()->isPaused);
    EXPECT_EQ(app->statusItem()->iconKind(), MenuBarIcon::Kind::paused);
    // The locker's word ends it; the clock only backs that up, rarely.
    EXPECT_EQ(app->secureInput().interval(), 30s);

    // The tray's toggle cannot end it.
    app->statusItem()->perform(StatusItemController::Command::togglePause);
    EXPECT_TRUE(app->isPaused());

    // Unlocked: the look that follows the locker's word ends the pause.
    desktop->simWorkspace().setScreenLocked(false);
    advance(settle - 1ms);
    EXPECT_TRUE(app->isPaused());
    advance(1ms);
    EXPECT_FALSE(app->isPaused());
    EXPECT_FALSE(app->statusItem()->isPaused);

    // Locked again while the user paused by hand, then unlocked: the manual
    // pause stays.
    app->setPaused(true, true);
    desktop->simWorkspace().setScreenLocked(true);
    advance(settle);
    EXPECT_TRUE(app->pauseState().secure);
    desktop->simWorkspace().setScreenLocked(false);
    advance(settle);
    EXPECT_FALSE(app->pauseState().secure);
    EXPECT_TRUE(app->isPaused());

    // After shutdown the watcher reports nothing more.
    app->setPaused(false, true);
    app->applicationWillTerminate();
    desktop->simWorkspace().setScreenLocked(true);
    advance(60s);
    EXPECT_FALSE(app->isPaused());
}

TEST_F(PauseTest, TheMainOverlayIsBuiltOnFirstUseAndKeepsThePauseItMissed)
{
    struct Case {
        const char* name;
        bool pausedBeforeBuilt;
        OverlayState built;
        OverlayState afterResume;
    };
    const Case cases[] = {
        { "built while running", false, OverlayState::hidden, OverlayState::hidden },
        { "built while paused", true, OverlayState::paused, OverlayState::hidden },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = launch();
        // Launching, pausing and resuming leave it unbuilt.
        EXPECT_FALSE(app->overlayBuilt());
        app->setPaused(true, true);
        app->setPaused(c.pausedBeforeBuilt, true);
        EXPECT_FALSE(app->overlayBuilt());

        OverlayController* overlay = app->overlay();
        ASSERT_NE(overlay, nullptr);
        EXPECT_TRUE(app->overlayBuilt());
        EXPECT_EQ(overlay->state(), c.built);
        EXPECT_EQ(app->overlay(), overlay); // built once
        app->setPaused(false, true);
        EXPECT_EQ(overlay->state(), c.afterResume);
    }
    // Quitting does not build it either.
    auto app = launch();
    app->applicationWillTerminate();
    EXPECT_FALSE(app->overlayBuilt());
}

// A press in another application may begin a selection: the overlay is made
// while the button is held, not on the way to the capsule. While paused no
// capsule can follow, and nothing is made.
TEST_F(PauseTest, APressMakesTheOverlayAheadOfTheSelectionUnlessPaused)
{
    for (const bool paused : { false, true }) {
        SCOPED_TRACE(paused ? "paused" : "running");
        auto app = launch();
        app->setPaused(paused, true);
        desktop->simInput().leftMouseDown(QPointF(10, 10));
        QCoreApplication::processEvents();
        EXPECT_EQ(app->overlayBuilt(), !paused);
        if (!paused) {
            EXPECT_EQ(app->overlay()->state(), OverlayState::hidden);
        }
    }
}
