// The overlay's state machine as event sequences: each row feeds its events to
// a fresh machine and checks the final state and the effects of the last event.
// Pause state of the whole system at the end.
#include "QeltCore/overlay/OverlayStateMachine.h"
#include "QeltCore/overlay/PauseState.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

using E = OverlayEvent;
using S = OverlayState;

const Point2 p { 10, 20 };
const Point2 q { -3.5, 7 };

QStringList texts(const QList<OverlayEffect>& effects)
{
    QStringList result;
    for (const OverlayEffect& effect : effects) {
        result.append(effect.debugText());
    }
    return result;
}

const QStringList kAppear
    = { "setVisible(true)", "setMouseEventsIgnored(false)", "setRefreshTier(active)", "playFeedback(appear)" };
const QStringList kHide
    = { "cancelAllTimers", "setVisible(false)", "setMouseEventsIgnored(true)", "setRefreshTier(paused)" };
const QStringList kShowAgain = { "setVisible(true)", "setMouseEventsIgnored(false)" };

// Sequences that reach each state from a fresh machine.
const QList<E> kVisible = { E::present(OverlayShape::capsule, p) };
const QList<E> kMenuOpen = { E::present(OverlayShape::capsule, p), E::contextClick() };
const QList<E> kWorking = { E::present(OverlayShape::capsule, p), E::workStarted() };
const QList<E> kCooldown = { E::present(OverlayShape::capsule, p), E::workStarted(), E::workFinished() };
const QList<E> kPaused = { E::present(OverlayShape::capsule, p), E::pause() };

void append(QList<E>& events, const E& event)
{
    events.append(event);
}

void append(QList<E>& events, const QList<E>& more)
{
    events.append(more);
}

// One sequence from setup sequences and single events, in order.
template <typename... Parts> QList<E> seq(const Parts&... parts)
{
    QList<E> events;
    (append(events, parts), ...);
    return events;
}

} // namespace

TEST(OverlayStateMachine, EventSequences)
{
    struct Case {
        const char* name;
        QList<E> events;
        S state;
        QStringList effects; // of the last event
        std::optional<OverlayShape> shape = {};
        std::optional<Point2> anchor = {};
    };
    const Case cases[] = {
        // present
        { "first present", kVisible, S::visible, QStringList { "moveTo(10, 20)", "setShape(capsule)" } + kAppear,
            OverlayShape::capsule, p },
        { "present while shown only moves and reshapes", seq(kVisible, E::present(OverlayShape::panel, q)), S::visible,
            { "moveTo(-3.5, 7)", "setShape(panel)" }, OverlayShape::panel, q },
        { "present with the menu open: no closeMenu, no appear", seq(kMenuOpen, E::present(OverlayShape::capsule, q)),
            S::visible, { "moveTo(-3.5, 7)", "setShape(capsule)" } },
        { "present while working", seq(kWorking, E::present(OverlayShape::panel, q)), S::visible,
            { "moveTo(-3.5, 7)", "setShape(panel)" } },
        { "present in cooldown appears again", seq(kCooldown, E::present(OverlayShape::panel, q)), S::visible,
            QStringList { "moveTo(-3.5, 7)", "setShape(panel)" } + kAppear },
        // reposition
        { "reposition hidden: anchor not stored", QList<E> { E::reposition(q) }, S::hidden, {}, {}, Point2 { 0, 0 } },
        { "reposition visible", seq(kVisible, E::reposition(q)), S::visible,
            { "moveTo(-3.5, 7)", "setRefreshTier(active)" }, {}, q },
        { "reposition with the menu open", seq(kMenuOpen, E::reposition(q)), S::menuOpen,
            { "moveTo(-3.5, 7)", "setRefreshTier(active)" } },
        { "reposition while working", seq(kWorking, E::reposition(q)), S::working,
            { "moveTo(-3.5, 7)", "setRefreshTier(active)" } },
        { "reposition in cooldown: anchor not stored", seq(kCooldown, E::reposition(q)), S::cooldown, {}, {}, p },
        // dismiss
        { "dismiss hidden", QList<E> { E::dismiss() }, S::hidden, {} },
        { "dismiss visible", seq(kVisible, E::dismiss()), S::hidden, kHide },
        { "dismiss with the menu open", seq(kMenuOpen, E::dismiss()), S::hidden, kHide },
        { "dismiss while working", seq(kWorking, E::dismiss()), S::hidden, kHide },
        { "dismiss in cooldown", seq(kCooldown, E::dismiss()), S::hidden, kHide },
        // press and release
        { "click performs the default action", seq(kVisible, E::pressDown(), E::pressUp()), S::visible,
            { "performDefaultAction" } },
        { "release without press", seq(kVisible, E::pressUp()), S::visible, {} },
        { "press, context click, release", seq(kVisible, E::pressDown(), E::contextClick(), E::pressUp()), S::menuOpen,
            {} },
        { "release after the menu closed again still clicks",
            seq(kVisible, E::pressDown(), E::contextClick(), E::menuDismissed(), E::pressUp()), S::visible,
            { "performDefaultAction" } },
        { "release after that flag was cleared",
            seq(kVisible, E::pressDown(), E::contextClick(), E::pressUp(), E::menuDismissed(), E::pressUp()),
            S::visible, {} },
        { "press while hidden is ignored", seq(E::pressDown(), kVisible, E::pressUp()), S::visible, {} },
        { "press with the menu open is ignored", seq(kMenuOpen, E::pressDown(), E::menuDismissed(), E::pressUp()),
            S::visible, {} },
        { "dismiss clears the press", seq(kVisible, E::pressDown(), E::dismiss(), kVisible, E::pressUp()), S::visible,
            {} },
        { "work finishing clears the press",
            seq(kVisible, E::pressDown(), E::workStarted(), E::workFinished(), E::present(OverlayShape::capsule, p),
                E::pressUp()),
            S::visible, {} },
        { "pause clears the press", seq(kVisible, E::pressDown(), E::pause(), E::resume(), E::pressUp()), S::visible,
            {} },
        { "press carried into work: release does nothing",
            seq(kVisible, E::pressDown(), E::workStarted(), E::pressUp()), S::working, {} },
        // menu
        { "context click opens the menu", kMenuOpen, S::menuOpen, { "openMenu" } },
        { "context click hidden", QList<E> { E::contextClick() }, S::hidden, {} },
        { "context click with the menu open", seq(kMenuOpen, E::contextClick()), S::menuOpen, {} },
        { "context click while working", seq(kWorking, E::contextClick()), S::working, {} },
        { "menu dismissed", seq(kMenuOpen, E::menuDismissed()), S::visible, { "closeMenu" } },
        { "menu dismissed without menu", seq(kVisible, E::menuDismissed()), S::visible, {} },
        { "action from the menu", seq(kMenuOpen, E::actionInvoked()), S::visible, { "closeMenu" } },
        { "action from the capsule", seq(kVisible, E::actionInvoked()), S::visible, {} },
        { "action while hidden", QList<E> { E::actionInvoked() }, S::hidden, {} },
        // work
        { "work starts: panel effect, stored shape unchanged", kWorking, S::working,
            { "setShape(panel)", "setRefreshTier(active)" }, OverlayShape::capsule },
        { "work starts from the menu", seq(kMenuOpen, E::workStarted()), S::working,
            { "setShape(panel)", "setRefreshTier(active)" } },
        { "work start while hidden", QList<E> { E::workStarted() }, S::hidden, {} },
        { "work start while working", seq(kWorking, E::workStarted()), S::working, {} },
        { "work start in cooldown", seq(kCooldown, E::workStarted()), S::cooldown, {} },
        { "work finishes", kCooldown, S::cooldown,
            { "playFeedback(success)", "startTimer(cooldown)", "setRefreshTier(paused)" } },
        { "work finish without work", seq(kVisible, E::workFinished()), S::visible, {} },
        { "cooldown elapses: hides without cancelling timers", seq(kCooldown, E::cooldownElapsed()), S::hidden,
            { "setVisible(false)", "setMouseEventsIgnored(true)", "setRefreshTier(paused)" } },
        { "cooldown elapsed outside cooldown", seq(kWorking, E::cooldownElapsed()), S::working, {} },
        // pause from every state, resume to it
        { "pause hidden", QList<E> { E::pause() }, S::paused, kHide },
        { "pause visible", kPaused, S::paused, kHide },
        { "pause with the menu open", seq(kMenuOpen, E::pause()), S::paused, kHide },
        { "pause while working", seq(kWorking, E::pause()), S::paused, kHide },
        { "pause in cooldown", seq(kCooldown, E::pause()), S::paused, kHide },
        { "resume to hidden", QList<E> { E::pause(), E::resume() }, S::hidden, { "setVisible(false)" } },
        { "resume to visible", seq(kPaused, E::resume()), S::visible, kShowAgain },
        { "resume to the open menu", seq(kMenuOpen, E::pause(), E::resume()), S::menuOpen, kShowAgain },
        { "resume to work: no shape or refresh effect", seq(kWorking, E::pause(), E::resume()), S::working,
            kShowAgain },
        { "resume to cooldown stays hidden", seq(kCooldown, E::pause(), E::resume()), S::cooldown,
            { "setVisible(false)" } },
        { "present after a paused cooldown appears",
            seq(kCooldown, E::pause(), E::resume(), E::present(OverlayShape::capsule, q)), S::visible,
            QStringList { "moveTo(-3.5, 7)", "setShape(capsule)" } + kAppear },
        { "dismiss after a paused cooldown hides", seq(kCooldown, E::pause(), E::resume(), E::dismiss()), S::hidden,
            kHide },
        { "resume while not paused", seq(kVisible, E::resume()), S::visible, {} },
        // while paused
        { "present while paused: ignored, anchor not stored", seq(kPaused, E::present(OverlayShape::panel, q)),
            S::paused, {}, OverlayShape::capsule, p },
        { "reposition while paused", seq(kPaused, E::reposition(q)), S::paused, {}, {}, p },
        { "pause while paused", seq(kPaused, E::pause()), S::paused, {} },
        { "pause twice, resume restores the state before the first", seq(kWorking, E::pause(), E::pause(), E::resume()),
            S::working, kShowAgain },
        { "work events while paused", seq(kPaused, E::workStarted(), E::contextClick(), E::pressDown()), S::paused,
            {} },
        { "dismiss while paused", seq(kPaused, E::dismiss()), S::hidden, {} },
        { "resume after dismiss while paused", seq(kPaused, E::dismiss(), E::resume()), S::hidden, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayStateMachine machine(MotionTuning::defaultTuning());
        QList<OverlayEffect> last;
        for (const E& event : c.events) {
            last = machine.handle(event);
        }
        EXPECT_EQ(rawValue(machine.state()), rawValue(c.state));
        EXPECT_EQ(texts(last), c.effects);
        if (c.shape) {
            EXPECT_EQ(machine.shape(), *c.shape);
        }
        if (c.anchor) {
            EXPECT_EQ(machine.anchor(), *c.anchor);
        }
        // Nothing in the machine ever plays the failure feedback.
        EXPECT_FALSE(texts(last).contains(QStringLiteral("playFeedback(failure)")));
    }
}

TEST(OverlayStateMachine, InitialValuesAndTuning)
{
    MotionTuning tuning;
    tuning.cooldown = 1.25;
    OverlayStateMachine machine(tuning);
    EXPECT_EQ(machine.state(), S::hidden);
    EXPECT_EQ(machine.shape(), OverlayShape::capsule);
    EXPECT_EQ(machine.anchor(), (Point2 { 0, 0 }));
    EXPECT_EQ(machine.tuning, tuning);
    machine.tuning.cooldown = 2;
    machine.handle(E::present(OverlayShape::panel, p));
    EXPECT_DOUBLE_EQ(machine.tuning.cooldown, 2);
}

TEST(OverlayStateMachine, EnumerationsAndEquality)
{
    EXPECT_EQ(
        allOverlayStates(), (QList<S> { S::hidden, S::visible, S::menuOpen, S::working, S::cooldown, S::paused }));
    for (S state : allOverlayStates()) {
        SCOPED_TRACE(rawValue(state).toStdString());
        const bool shown = state == S::visible || state == S::menuOpen || state == S::working;
        EXPECT_EQ(isOnScreen(state), shown);
        EXPECT_EQ(acceptsMouseEvents(state), shown);
        EXPECT_EQ(overlayStateFromRawValue(rawValue(state)), state);
    }
    EXPECT_EQ(overlayStateFromRawValue(u"Hidden"), std::nullopt);
    EXPECT_EQ(overlayShapeFromRawValue(u"panel"), OverlayShape::panel);
    EXPECT_EQ(overlayTimerFromRawValue(u"cooldown"), OverlayTimer::cooldown);
    EXPECT_EQ(refreshTierFromRawValue(u"paused"), RefreshTier::paused);
    EXPECT_EQ(feedbackKindFromRawValue(u"failure"), FeedbackKind::failure);
    EXPECT_EQ(feedbackKindFromRawValue(u"fail"), std::nullopt);

    EXPECT_NE(OverlayEffect::setVisible(true), OverlayEffect::setMouseEventsIgnored(true));
    EXPECT_NE(OverlayEffect::moveTo(p), OverlayEffect::moveTo(Point2 { 10, 21 }));
    EXPECT_EQ(E::present(OverlayShape::capsule, p), E::present(OverlayShape::capsule, Point2 { 10, 20 }));
    EXPECT_NE(E::present(OverlayShape::capsule, p), E::present(OverlayShape::panel, p));
    EXPECT_NE(E::pause(), E::resume());
}

TEST(PauseState, EitherReasonPauses)
{
    struct Step {
        bool paused;
        bool userInitiated;
        bool manual;
        bool secure;
        bool isPaused;
    };
    // One run through the coordinator's calls, each step checked after it.
    const Step steps[] = {
        { true, true, true, false, true },
        { true, false, true, true, true },
        { false, true, false, true, true },
        { false, false, false, false, false },
        { true, false, false, true, true },
        { false, true, false, true, true },
    };
    PauseState state { false, false };
    EXPECT_FALSE(state.isPaused());
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        state.set(step.paused, step.userInitiated);
        EXPECT_EQ(state, (PauseState { step.manual, step.secure }));
        EXPECT_EQ(state.isPaused(), step.isPaused);
    }
}
