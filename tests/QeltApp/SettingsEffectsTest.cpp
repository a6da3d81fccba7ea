// What the settings window's edits do to the running program: the context the
// coordinator hands the window changes the overlays, the stored settings and the
// screen-capture request of the running program, and a launch builds the
// overlays from what is stored.

#include "AppFixture.h"

#include "QeltApp/settings/SettingsBridge.h"
#include "QeltApp/settings/SettingsKeys.h"
#include "QeltPlatform/overlay/BlurSurface.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/os/KeyCodes.h"
#include "QeltPlatform/overlay/OverlayPanel.h"

#include <QPointer>

using namespace qelt;
using namespace qelt::test;

namespace
{

class SettingsEffectsTest : public AppFixture
{
protected:
    ~SettingsEffectsTest() override
    {
        // The live style belongs to the whole process.
        OverlayGeometry::setStyle(previousStyle);
    }

    // The main overlay pinned with a capsule on it, and the second overlay
    // holding the next capsule.
    static OverlayController* pinAndOpenSecond(Coordinator& coordinator)
    {
        OverlayController* main = coordinator.overlay();
        main->present(OverlayShape::capsule, Point2 { 400, 300 }, coordinator.selection().overlayActions());
        EXPECT_TRUE(main->togglePinned());
        OverlayController* second = coordinator.selection().overlayForSelectionPresentation();
        EXPECT_NE(second, main);
        EXPECT_EQ(second, coordinator.selection().selectionOverlay());
        second->present(OverlayShape::capsule, Point2 { 700, 500 }, coordinator.selection().overlayActions());
        return second;
    }

    static const BlurSurface& body(const OverlayController& overlay)
    {
        return dynamic_cast<const BlurSurface&>(overlay.surface());
    }

    OverlayStyle previousStyle = OverlayGeometry::style();
};

TEST_F(SettingsEffectsTest, ANewStyleRestylesTheMainOverlayInPlaceAndRebuildsTheSecond)
{
    auto coordinator = launch();
    OverlayController* main = coordinator->overlay();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(OverlayGeometry::style(), OverlayStyle::defaultStyle());
    ASSERT_TRUE(body(*main).showsPaper());
    const QPointer<QWidget> paperSurface = main->surface().widget();
    const QPointer<OverlayController> second = pinAndOpenSecond(*coordinator);
    ASSERT_TRUE(second->panel().isOrderedIn());

    OverlayStyle card = OverlayStyle::defaultStyle();
    card.surface = OverlayStyle::Surface::card;
    card.accent = OverlayStyle::Accent::purple;
    card.popupSize = OverlayStyle::PopupSize::large;
    coordinator->settingsBridge().settingsContext().onOverlayStyleChanged(card);

    // The main overlay stays, pinned, on a surface of the new kind.
    EXPECT_EQ(coordinator->overlay(), main);
    EXPECT_TRUE(main->isPinned());
    EXPECT_TRUE(paperSurface.isNull());
    EXPECT_FALSE(body(*main).showsPaper());
    EXPECT_EQ(OverlayGeometry::style(), card);
    EXPECT_EQ(OverlayStyleSetting::load(defaults), card);

    // The second overlay is gone; the next one is a new one in the new style.
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(coordinator->selection().selectionOverlay(), nullptr);
    OverlayController* next = coordinator->selection().overlayForSelectionPresentation();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, main);
    next->present(OverlayShape::capsule, Point2 { 700, 500 }, coordinator->selection().overlayActions());
    EXPECT_FALSE(body(*next).showsPaper());
    EXPECT_EQ(body(*next).cornerRadius(), body(*main).cornerRadius());
    EXPECT_EQ(OverlayGeometry::capsuleHeight(), OverlayStyle::metrics(OverlayStyle::PopupSize::large).capsuleHeight);
}

TEST_F(SettingsEffectsTest, TheHoverHintSwitchReachesBothOverlays)
{
    auto coordinator = launch();
    OverlayController* main = coordinator->overlay();
    OverlayController* second = pinAndOpenSecond(*coordinator);
    ASSERT_TRUE(main->showsHoverHint());
    ASSERT_TRUE(second->showsHoverHint());

    const SettingsContext context = coordinator->settingsBridge().settingsContext();
    context.onHoverHintChanged(false);
    EXPECT_FALSE(main->showsHoverHint());
    EXPECT_FALSE(second->showsHoverHint());
    context.onHoverHintChanged(true);
    EXPECT_TRUE(main->showsHoverHint());
    EXPECT_TRUE(second->showsHoverHint());

    // Only the main overlay exists yet: the switch reaches it alone.
    coordinator->applicationWillTerminate();
    coordinator.reset();
    auto fresh = launch();
    OverlayController* only = fresh->overlay();
    ASSERT_EQ(fresh->selection().selectionOverlay(), nullptr);
    fresh->settingsBridge().settingsContext().onHoverHintChanged(false);
    EXPECT_FALSE(only->showsHoverHint());
}

// Before the first panel the main overlay is not built: the settings wait for
// it instead of building it.
TEST_F(SettingsEffectsTest, ChangesBeforeTheFirstPanelReachTheOverlayWhenItIsBuilt)
{
    auto coordinator = launch();
    ASSERT_FALSE(coordinator->overlayBuilt());
    OverlayStyle card = OverlayStyle::defaultStyle();
    card.surface = OverlayStyle::Surface::card;
    const SettingsContext context = coordinator->settingsBridge().settingsContext();
    context.onOverlayStyleChanged(card);
    // The window stores the switch before it reports it.
    defaults.setBool(SettingsKeys::hoverHint, false);
    context.onHoverHintChanged(false);
    EXPECT_FALSE(coordinator->overlayBuilt());
    EXPECT_EQ(OverlayGeometry::style(), card);
    EXPECT_EQ(OverlayStyleSetting::load(defaults), card);

    OverlayController* main = coordinator->overlay();
    EXPECT_FALSE(body(*main).showsPaper());
    EXPECT_FALSE(main->showsHoverHint());
}

TEST_F(SettingsEffectsTest, ALaunchBuildsTheMainOverlayFromTheStoredSettings)
{
    OverlayStyle stored = OverlayStyle::defaultStyle();
    stored.surface = OverlayStyle::Surface::card;
    stored.accent = OverlayStyle::Accent::orange;
    stored.fontSize = 16;
    OverlayStyleSetting::save(stored, defaults);
    defaults.setBool(SettingsKeys::hoverHint, false);
    // Whatever the process showed before does not carry over.
    OverlayGeometry::setStyle(OverlayStyle::defaultStyle());

    auto coordinator = launch();
    EXPECT_EQ(OverlayGeometry::style(), stored);
    EXPECT_FALSE(body(*coordinator->overlay()).showsPaper());
    EXPECT_FALSE(coordinator->overlay()->showsHoverHint());
}

TEST_F(SettingsEffectsTest, ScreenCaptureIsReadAndRequestedThroughThePlatform)
{
    auto coordinator = launch();
    os::sim::SimScreenCapture& capture = desktop->simCapture();
    capture.permitted = false;
    SettingsContext context = coordinator->settingsBridge().settingsContext();
    EXPECT_FALSE(context.screenRecordingGranted);
    capture.permitted = true;
    EXPECT_TRUE(coordinator->settingsBridge().settingsContext().screenRecordingGranted);

    ASSERT_FALSE(defaults.contains(SettingsBridge::screenCaptureAskedKey));
    context.onRequestScreenRecording();
    EXPECT_EQ(capture.permissionRequests, 1);
    EXPECT_EQ(defaults.boolValue(SettingsBridge::screenCaptureAskedKey), true);
}

// While a key cap records, the global shortcuts are let go, so that their keys
// reach the settings window instead of running a road; a pair registered in
// the meantime is what is taken back.
TEST_F(SettingsEffectsTest, RecordingAShortcutLetsTheGlobalShortcutsGoUntilItStops)
{
    using Registration = os::sim::SimHotkeys::Registration;
    auto coordinator = launch();
    os::sim::SimHotkeys& hotkeys = desktop->simHotkeys();
    const auto registered = [&] {
        QList<Registration> list;
        for (const auto& [id, registration] : hotkeys.registered()) {
            list << registration;
        }
        return list;
    };
    const Registration altR { os::KeyCodes::r, 0x800 };
    const Registration altT { os::KeyCodes::t, 0x800 };
    const Registration ctrlAltJ { 38, 0x1800 };
    ASSERT_EQ(registered(), (QList<Registration> { altR, altT }));
    SettingsContext context = coordinator->settingsBridge().settingsContext();
    context.onTapKeyChanged(ModifierKey::command);
    ASSERT_TRUE(coordinator->modifierHold().isRunning()) << "Ctrl held starts a screenshot unless set otherwise";
    ASSERT_TRUE(coordinator->modifierTap().isRunning());

    // The gestures rest too: a modifier held or tapped while recording starts nothing.
    context.onShortcutRecording(true);
    EXPECT_EQ(registered(), QList<Registration> {});
    EXPECT_FALSE(hotkeys.press(altR.keyCode, altR.modifiers));
    EXPECT_FALSE(coordinator->modifierHold().isRunning());
    EXPECT_FALSE(coordinator->modifierTap().isRunning());
    // A gesture chosen meanwhile starts when the recording ends.
    context.onHoldKeyChanged(ModifierKey::option);
    EXPECT_FALSE(coordinator->modifierHold().isRunning());

    HotkeyBindings bindings = HotkeyBindings::defaults();
    bindings.rewrite = { 38, 0x1800, "Ctrl+Alt+J" };
    const auto result = context.onHotkeysChanged(bindings);
    EXPECT_TRUE(result.rewriteOK);
    EXPECT_TRUE(result.screenshotOK);
    EXPECT_EQ(registered(), QList<Registration> {}) << "still recording";

    context.onShortcutRecording(false);
    EXPECT_EQ(registered(), (QList<Registration> { ctrlAltJ, altT }));
    EXPECT_TRUE(coordinator->modifierHold().isRunning());
    EXPECT_TRUE(coordinator->modifierTap().isRunning());
    context.onShortcutRecording(false);
    EXPECT_EQ(registered(), (QList<Registration> { ctrlAltJ, altT }));

    // Another application took a combination while it was let go.
    context.onShortcutRecording(true);
    hotkeys.taken.insert({ altT.keyCode, altT.modifiers });
    context.onShortcutRecording(false);
    EXPECT_EQ(registered(), (QList<Registration> { ctrlAltJ }));
    EXPECT_TRUE(logs.contains("热键恢复失败：Ctrl+Alt+J ✅　Alt+T ❌")) << logs.lines().join('\n').toStdString();
}

} // namespace
