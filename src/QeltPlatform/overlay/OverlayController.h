#pragma once

// One floating overlay: its window and content view, the surface that draws
// the capsule, grid or message panel, the display link, the state machine and
// the spring that moves the window, the overlay's timers, the monitors that
// dismiss it on an outside click or key, and its hover hint.
//
// Presenting, dismissing, pausing and the work notices each send one event to
// the state machine and then perform the effects it returns, in order;
// pinning and restyling act on the window and surface directly. The owner
// hears back only through the four callbacks. Main thread only.
//
// Anchors and frames are in the desktop code's global space (points, origin
// at the bottom-left of the primary screen, y up). The window is 56 points
// wider and higher than what the surface asks for: the transparent margin of
// 28 points around the visible content belongs to the window, and a press
// there counts as a press outside.

#include "QeltPlatform/os/FrameTicker.h"
#include "QeltPlatform/os/InputMonitor.h"
#include "QeltPlatform/overlay/OverlayBeside.h"
#include "QeltPlatform/overlay/GlassSurface.h"
#include "QeltPlatform/overlay/OverlayStyle.h"
#include "QeltPlatform/overlay/OverlayToolAction.h"

#include "QeltCore/actions/OverlayAction.h"
#include "QeltCore/overlay/MotionTuning.h"
#include "QeltCore/overlay/OverlayMessage.h"
#include "QeltCore/overlay/OverlayStateMachine.h"
#include "QeltCore/overlay/SpringFollower.h"
#include "QeltCore/time/Clock.h"
#include "QeltCore/UserDefaults.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qelt
{

class DisplayLinkDriver;
class HoverHintWindow;
class OverlayContentView;
class OverlayPanel;

class OverlayController final : public QObject
{
public:
    // The margin around the surface's visible content, on every side.
    static constexpr double panelMargin = 28;
    static constexpr Duration shrinkDelay = std::chrono::milliseconds(260);
    static constexpr Duration hoverHintDelay = std::chrono::milliseconds(400);
    // The spring counts as settled closer than this, and slower than this per second.
    static constexpr double settledDistance = 0.5;
    static constexpr double settledSpeed = 1;
    // Off the screen this long (not paused), the overlay gives back what it
    // drew with: the surface is made again, empty, the hover hint's window
    // goes, and so do the text sizes, fonts and pixmaps kept for speed. The
    // next presentation builds them again.
    static constexpr Duration restAfter = std::chrono::seconds(30);

    // The ticker drives the spring; without one the panel's own screen-rate
    // timer does.
    explicit OverlayController(
        MotionTuning tuning = MotionTuning::defaultTuning(), std::unique_ptr<os::FrameTicker> ticker = nullptr);
    ~OverlayController() override;
    OverlayController(const OverlayController&) = delete;
    OverlayController& operator=(const OverlayController&) = delete;

    // A button of the capsule, grid or tool row was tapped: its identifier.
    std::function<void(const QString& id)> onAction;
    // A right-click on the content opened the menu state; closeMenu left it.
    std::function<void()> onOpenMenu;
    std::function<void()> onCloseMenu;
    // The user dismissed the overlay from outside (never after dismiss()).
    std::function<void()> onDismiss;
    // While true, outside clicks and keys do not dismiss.
    bool suspendsOutsideDismiss = false;
    // A press, key or wheel turn in the window a message was put beside
    // (showMessageBeside): the message goes as by the same input in another
    // application. Nothing while the overlay shows anything else.
    void inputInWindowBeside();

    OverlayPanel& panel() const
    {
        return *m_panel;
    }
    // Replaced by apply() when the surface kind changes.
    GlassSurface& surface() const
    {
        return *m_surface;
    }
    bool isPinned() const
    {
        return m_isPinned;
    }
    bool showsHoverHint() const
    {
        return m_showsHoverHint;
    }
    // False cancels a pending hint and hides a shown one.
    void setShowsHoverHint(bool shows);
    MotionTuning tuning() const
    {
        return m_tuning;
    }
    OverlayState state() const
    {
        return m_machine.state();
    }
    QRectF panelFrame() const;
    // Where the shown button of that action is, in the panel's global space.
    std::optional<QRectF> actionFrame(const QString& id) const;
    std::optional<Point2> lastAnchor() const
    {
        return m_lastAnchor;
    }

    // The capsule (or panel) with these buttons, centred on the anchor.
    void present(OverlayShape shape, Point2 anchor, const QList<OverlayAction>& actions);
    // Makes the window ahead of its first showing; shows nothing.
    void prepare();
    // A message panel whose visible lower edge lies `gap` points above the
    // rectangle, centred on it.
    void showMessage(const OverlayMessage& message, const QRectF& above, double gap, const OverlayMessageTools& tools,
        bool animated);
    // A message panel centred on the point, with the standard tools.
    void showMessage(const OverlayMessage& message, Point2 at, bool animated);
    // A message panel with the standard tools beside a window of ours that
    // the command came from, its drawn part clear of the window: each message
    // placed by anchorBeside for its own size (or the panel's, while that is
    // larger and yet to shrink), and moved there at once.
    void showMessageBeside(const OverlayMessage& message, const OverlayBeside& beside, bool animated);
    // Where the centre of a panel goes whose drawn part, of `content` size,
    // keeps clear of the window on the screen's visible frame `visible`:
    // right of the window, else left of it, level with its commands; else
    // below it, else above it, centred on them; each held on the screen as
    // the spring holds the panel. Where none of them leaves the window
    // uncovered: right or left of it, level with its commands, else against
    // the screen's top or bottom, whichever covers less of the window while
    // leaving the commands clear (a window's forms start at its top, so the
    // part level with commands at its foot is the emptiest); and where every
    // such place would cover the commands, the one that covers the least of
    // them.
    static Point2 anchorBeside(const OverlayBeside& beside, QSizeF content, const QRectF& visible);
    // The gap between such a panel's drawn part and the window.
    static constexpr double besideGap = 8;
    // Opens a submenu as a grid; at most two levels, a third replaces the second.
    void expandActions(const QList<OverlayAction>& actions);
    // Back one level (to the capsule from the first); false when there was
    // nowhere to go.
    bool popNavigation();
    // Returns the new pinned state.
    bool togglePinned();
    void dismiss();
    void pause();
    void resume();
    void workStarted();
    void workFinished();
    // Makes the style live and stores it in `defaults`; a new kind of surface
    // replaces the surface with an empty one.
    void apply(const OverlayStyle& style, UserDefaults& defaults = UserDefaults::standard());

    // What the rest after restAfter off the screen does, at once (for the
    // benchmark); nothing while the overlay is on the screen or paused.
    void rest();

    // For tests and the benchmark.
    OverlayContentView& contentView() const
    {
        return *m_contentView;
    }
    RefreshTier refreshTier() const;
    HoverHintWindow* hintWindow() const
    {
        return m_hintWindow.get();
    }
    std::optional<QString> hintActionID() const
    {
        return m_hintActionID;
    }
    int outsideMonitorCount() const
    {
        return int(m_outsideMonitors.size());
    }
    Point2 springPosition() const
    {
        return m_follower.position();
    }

private:
    void send(const OverlayEvent& event);
    void perform(const QList<OverlayEffect>& effects);
    void perform(const OverlayEffect& effect);
    void presentMessage(const OverlayMessage& message, Point2 anchor, bool animated);
    void presentTop(Point2 anchor);
    std::optional<Point2> navigationAnchor() const;
    void snapTo(Point2 anchor);
    void parkAtPanelCenter();
    void unpin();
    void resizePanel(QSizeF size, OverlayShape shape);
    void setPanelSize(QSizeF size);
    void startCooldown();
    void cancelAllTimers();
    void tick(double dt);
    void installOutsideMonitors();
    void removeOutsideMonitors();
    void outsideEvent(const os::InputEvent& event);
    bool outsideDismissAllowed() const;
    void dismissFromOutside();
    void scheduleHoverHint(const std::optional<QString>& id);
    void cancelHoverHint();
    void showHoverHint(const QString& id);
    void installSurface(std::unique_ptr<GlassSurface> surface);
    // A new, empty surface of the style in place of the one shown.
    void replaceSurface(const OverlayStyle& style);
    void scheduleRest();
    QPoint toSurface(const QPoint& point) const;

    MotionTuning m_tuning;
    OverlayStateMachine m_machine;
    SpringFollower m_follower;
    std::unique_ptr<OverlayPanel> m_panel;
    OverlayContentView* m_contentView = nullptr; // owned by the panel
    std::unique_ptr<GlassSurface> m_surface;
    std::unique_ptr<DisplayLinkDriver> m_driver;
    std::map<OverlayTimer, Timer> m_timers;
    QList<os::MonitorToken> m_outsideMonitors;
    Timer m_shrinkTask;
    Timer m_restTask;
    bool m_suppressMorphAnimation = false;
    bool m_isPinned = false;
    // What shows was put beside a window by showMessageBeside.
    bool m_placedBeside = false;
    bool m_showsHoverHint = true;
    std::optional<Point2> m_lastAnchor;
    std::optional<Point2> m_pinnedCenter;
    QList<QList<OverlayAction>> m_navigationStack;
    std::unique_ptr<HoverHintWindow> m_hintWindow;
    Timer m_hintTask;
    std::optional<QString> m_hintActionID;
};

} // namespace qelt
