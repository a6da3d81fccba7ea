#pragma once

// The window-free core of the floating overlay. The overlay controller feeds it
// one event at a time and performs the returned effects in order; the machine
// owns no timer, thread or window: a timer is asked for as an effect and comes
// back as an event.

#include "QeltCore/overlay/MotionTuning.h"
#include "QeltCore/overlay/Point2.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

namespace qelt
{

enum class OverlayState {
    hidden,
    visible,
    menuOpen,
    working,
    cooldown,
    paused,
};

enum class OverlayShape {
    capsule,
    panel,
};

enum class OverlayTimer {
    cooldown,
};

enum class RefreshTier {
    active,
    paused,
};

enum class FeedbackKind {
    appear,
    success,
    failure,
};

// Raw texts equal the case names; any other text gives none.
QString rawValue(OverlayState state);
QString rawValue(OverlayShape shape);
QString rawValue(OverlayTimer timer);
QString rawValue(RefreshTier tier);
QString rawValue(FeedbackKind kind);
std::optional<OverlayState> overlayStateFromRawValue(QStringView raw);
std::optional<OverlayShape> overlayShapeFromRawValue(QStringView raw);
std::optional<OverlayTimer> overlayTimerFromRawValue(QStringView raw);
std::optional<RefreshTier> refreshTierFromRawValue(QStringView raw);
std::optional<FeedbackKind> feedbackKindFromRawValue(QStringView raw);

// The six states in declaration order.
QList<OverlayState> allOverlayStates();
// Visible, menu open and working are on screen; the same states take mouse events.
bool isOnScreen(OverlayState state);
bool acceptsMouseEvents(OverlayState state);

struct OverlayEvent {
    struct Present {
        OverlayShape shape = OverlayShape::capsule;
        Point2 anchor; // the point the overlay is centred on
        bool operator==(const Present&) const = default;
    };
    struct Reposition {
        Point2 anchor;
        bool operator==(const Reposition&) const = default;
    };
    enum class Simple {
        dismiss,
        pressDown,
        pressUp,
        contextClick,
        menuDismissed,
        actionInvoked,
        workStarted,
        workFinished,
        cooldownElapsed,
        pause,
        resume,
    };

    std::variant<Present, Reposition, Simple> value;

    static OverlayEvent present(OverlayShape shape, Point2 anchor);
    static OverlayEvent reposition(Point2 anchor);
    static OverlayEvent dismiss();
    static OverlayEvent pressDown();
    static OverlayEvent pressUp();
    static OverlayEvent contextClick();
    static OverlayEvent menuDismissed();
    static OverlayEvent actionInvoked();
    static OverlayEvent workStarted();
    static OverlayEvent workFinished();
    static OverlayEvent cooldownElapsed();
    static OverlayEvent pause();
    static OverlayEvent resume();

    bool is(Simple simple) const;

    bool operator==(const OverlayEvent&) const = default;
};

struct OverlayEffect {
    enum class Case {
        setVisible,
        moveTo,
        setShape,
        setRefreshTier,
        setMouseEventsIgnored,
        playFeedback,
        startTimer,
        cancelAllTimers,
        performDefaultAction,
        openMenu,
        closeMenu,
    };

    Case kind = Case::cancelAllTimers;
    // The payload of the case; std::monostate for the cases without one.
    std::variant<std::monostate, bool, Point2, OverlayShape, RefreshTier, FeedbackKind, OverlayTimer> payload;

    static OverlayEffect setVisible(bool visible);
    static OverlayEffect moveTo(Point2 point);
    static OverlayEffect setShape(OverlayShape shape);
    static OverlayEffect setRefreshTier(RefreshTier tier);
    static OverlayEffect setMouseEventsIgnored(bool ignored);
    static OverlayEffect playFeedback(FeedbackKind feedback);
    static OverlayEffect startTimer(OverlayTimer timer);
    static OverlayEffect cancelAllTimers();
    static OverlayEffect performDefaultAction();
    static OverlayEffect openMenu();
    static OverlayEffect closeMenu();

    // A readable form such as "moveTo(3, 4)" for logs and test messages.
    QString debugText() const;

    bool operator==(const OverlayEffect&) const = default;
};

class OverlayStateMachine
{
public:
    explicit OverlayStateMachine(MotionTuning tuning);

    OverlayState state() const
    {
        return m_state;
    }
    OverlayShape shape() const
    {
        return m_shape;
    }
    Point2 anchor() const
    {
        return m_anchor;
    }

    // Owned by the controller, which takes the cooldown delay and the animation
    // duration from it; the machine itself never reads it.
    MotionTuning tuning;

    // Changes the machine and returns the effects in the order the owner must
    // perform them (possibly none).
    QList<OverlayEffect> handle(const OverlayEvent& event);

private:
    QList<OverlayEffect> handleWhilePaused(const OverlayEvent& event);

    OverlayState m_state = OverlayState::hidden;
    OverlayShape m_shape = OverlayShape::capsule;
    Point2 m_anchor;
    bool m_isPointerDown = false;
    OverlayState m_stateBeforePause = OverlayState::hidden;
};

} // namespace qelt
