#include "QeltCore/overlay/OverlayStateMachine.h"

namespace qelt
{

namespace
{

template <typename Enum, std::size_t N> std::optional<Enum> fromRaw(QStringView raw, const Enum (&cases)[N])
{
    for (Enum value : cases) {
        if (raw == rawValue(value)) {
            return value;
        }
    }
    return std::nullopt;
}

constexpr OverlayState stateCases[] = { OverlayState::hidden, OverlayState::visible, OverlayState::menuOpen,
    OverlayState::working, OverlayState::cooldown, OverlayState::paused };
constexpr OverlayShape shapeCases[] = { OverlayShape::capsule, OverlayShape::panel };
constexpr OverlayTimer timerCases[] = { OverlayTimer::cooldown };
constexpr RefreshTier tierCases[] = { RefreshTier::active, RefreshTier::paused };
constexpr FeedbackKind feedbackCases[] = { FeedbackKind::appear, FeedbackKind::success, FeedbackKind::failure };

// The overlay comes on screen: visible, clickable, animating, with its entrance.
void appendAppear(QList<OverlayEffect>& effects)
{
    effects << OverlayEffect::setVisible(true) << OverlayEffect::setMouseEventsIgnored(false)
            << OverlayEffect::setRefreshTier(RefreshTier::active) << OverlayEffect::playFeedback(FeedbackKind::appear);
}

// The overlay leaves the screen; pending timers must not fire into a hidden overlay.
QList<OverlayEffect> hideEffects()
{
    return { OverlayEffect::cancelAllTimers(), OverlayEffect::setVisible(false),
        OverlayEffect::setMouseEventsIgnored(true), OverlayEffect::setRefreshTier(RefreshTier::paused) };
}

QString pointText(Point2 point)
{
    return QStringLiteral("%1, %2").arg(point.x).arg(point.y);
}

} // namespace

QString rawValue(OverlayState state)
{
    switch (state) {
    case OverlayState::hidden:
        return QStringLiteral("hidden");
    case OverlayState::visible:
        return QStringLiteral("visible");
    case OverlayState::menuOpen:
        return QStringLiteral("menuOpen");
    case OverlayState::working:
        return QStringLiteral("working");
    case OverlayState::cooldown:
        return QStringLiteral("cooldown");
    case OverlayState::paused:
        return QStringLiteral("paused");
    }
    return {};
}

QString rawValue(OverlayShape shape)
{
    return shape == OverlayShape::capsule ? QStringLiteral("capsule") : QStringLiteral("panel");
}

QString rawValue(OverlayTimer)
{
    return QStringLiteral("cooldown");
}

QString rawValue(RefreshTier tier)
{
    return tier == RefreshTier::active ? QStringLiteral("active") : QStringLiteral("paused");
}

QString rawValue(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::appear:
        return QStringLiteral("appear");
    case FeedbackKind::success:
        return QStringLiteral("success");
    case FeedbackKind::failure:
        return QStringLiteral("failure");
    }
    return {};
}

std::optional<OverlayState> overlayStateFromRawValue(QStringView raw)
{
    return fromRaw(raw, stateCases);
}

std::optional<OverlayShape> overlayShapeFromRawValue(QStringView raw)
{
    return fromRaw(raw, shapeCases);
}

std::optional<OverlayTimer> overlayTimerFromRawValue(QStringView raw)
{
    return fromRaw(raw, timerCases);
}

std::optional<RefreshTier> refreshTierFromRawValue(QStringView raw)
{
    return fromRaw(raw, tierCases);
}

std::optional<FeedbackKind> feedbackKindFromRawValue(QStringView raw)
{
    return fromRaw(raw, feedbackCases);
}

QList<OverlayState> allOverlayStates()
{
    return QList<OverlayState>(std::begin(stateCases), std::end(stateCases));
}

bool isOnScreen(OverlayState state)
{
    return state == OverlayState::visible || state == OverlayState::menuOpen || state == OverlayState::working;
}

bool acceptsMouseEvents(OverlayState state)
{
    return isOnScreen(state);
}

OverlayEvent OverlayEvent::present(OverlayShape shape, Point2 anchor)
{
    return OverlayEvent { Present { shape, anchor } };
}

OverlayEvent OverlayEvent::reposition(Point2 anchor)
{
    return OverlayEvent { Reposition { anchor } };
}

OverlayEvent OverlayEvent::dismiss()
{
    return OverlayEvent { Simple::dismiss };
}

OverlayEvent OverlayEvent::pressDown()
{
    return OverlayEvent { Simple::pressDown };
}

OverlayEvent OverlayEvent::pressUp()
{
    return OverlayEvent { Simple::pressUp };
}

OverlayEvent OverlayEvent::contextClick()
{
    return OverlayEvent { Simple::contextClick };
}

OverlayEvent OverlayEvent::menuDismissed()
{
    return OverlayEvent { Simple::menuDismissed };
}

OverlayEvent OverlayEvent::actionInvoked()
{
    return OverlayEvent { Simple::actionInvoked };
}

OverlayEvent OverlayEvent::workStarted()
{
    return OverlayEvent { Simple::workStarted };
}

OverlayEvent OverlayEvent::workFinished()
{
    return OverlayEvent { Simple::workFinished };
}

OverlayEvent OverlayEvent::cooldownElapsed()
{
    return OverlayEvent { Simple::cooldownElapsed };
}

OverlayEvent OverlayEvent::pause()
{
    return OverlayEvent { Simple::pause };
}

OverlayEvent OverlayEvent::resume()
{
    return OverlayEvent { Simple::resume };
}

bool OverlayEvent::is(Simple simple) const
{
    const auto* held = std::get_if<Simple>(&value);
    return held && *held == simple;
}

OverlayEffect OverlayEffect::setVisible(bool visible)
{
    return OverlayEffect { Case::setVisible, visible };
}

OverlayEffect OverlayEffect::moveTo(Point2 point)
{
    return OverlayEffect { Case::moveTo, point };
}

OverlayEffect OverlayEffect::setShape(OverlayShape shape)
{
    return OverlayEffect { Case::setShape, shape };
}

OverlayEffect OverlayEffect::setRefreshTier(RefreshTier tier)
{
    return OverlayEffect { Case::setRefreshTier, tier };
}

OverlayEffect OverlayEffect::setMouseEventsIgnored(bool ignored)
{
    return OverlayEffect { Case::setMouseEventsIgnored, ignored };
}

OverlayEffect OverlayEffect::playFeedback(FeedbackKind feedback)
{
    return OverlayEffect { Case::playFeedback, feedback };
}

OverlayEffect OverlayEffect::startTimer(OverlayTimer timer)
{
    return OverlayEffect { Case::startTimer, timer };
}

OverlayEffect OverlayEffect::cancelAllTimers()
{
    return OverlayEffect { Case::cancelAllTimers, std::monostate {} };
}

OverlayEffect OverlayEffect::performDefaultAction()
{
    return OverlayEffect { Case::performDefaultAction, std::monostate {} };
}

OverlayEffect OverlayEffect::openMenu()
{
    return OverlayEffect { Case::openMenu, std::monostate {} };
}

OverlayEffect OverlayEffect::closeMenu()
{
    return OverlayEffect { Case::closeMenu, std::monostate {} };
}

QString OverlayEffect::debugText() const
{
    const auto flag = [this] { return std::get<bool>(payload) ? QStringLiteral("true") : QStringLiteral("false"); };
    switch (kind) {
    case Case::setVisible:
        return QStringLiteral("setVisible(%1)").arg(flag());
    case Case::moveTo:
        return QStringLiteral("moveTo(%1)").arg(pointText(std::get<Point2>(payload)));
    case Case::setShape:
        return QStringLiteral("setShape(%1)").arg(rawValue(std::get<OverlayShape>(payload)));
    case Case::setRefreshTier:
        return QStringLiteral("setRefreshTier(%1)").arg(rawValue(std::get<RefreshTier>(payload)));
    case Case::setMouseEventsIgnored:
        return QStringLiteral("setMouseEventsIgnored(%1)").arg(flag());
    case Case::playFeedback:
        return QStringLiteral("playFeedback(%1)").arg(rawValue(std::get<FeedbackKind>(payload)));
    case Case::startTimer:
        return QStringLiteral("startTimer(%1)").arg(rawValue(std::get<OverlayTimer>(payload)));
    case Case::cancelAllTimers:
        return QStringLiteral("cancelAllTimers");
    case Case::performDefaultAction:
        return QStringLiteral("performDefaultAction");
    case Case::openMenu:
        return QStringLiteral("openMenu");
    case Case::closeMenu:
        return QStringLiteral("closeMenu");
    }
    return {};
}

OverlayStateMachine::OverlayStateMachine(MotionTuning motion)
    : tuning(motion)
{
}

QList<OverlayEffect> OverlayStateMachine::handleWhilePaused(const OverlayEvent& event)
{
    if (event.is(OverlayEvent::Simple::resume)) {
        m_state = m_stateBeforePause == OverlayState::paused ? OverlayState::hidden : m_stateBeforePause;
        if (isOnScreen(m_state)) {
            return { OverlayEffect::setVisible(true), OverlayEffect::setMouseEventsIgnored(false) };
        }
        return { OverlayEffect::setVisible(false) };
    }
    if (event.is(OverlayEvent::Simple::dismiss)) {
        m_state = OverlayState::hidden;
        return {};
    }
    return {};
}

QList<OverlayEffect> OverlayStateMachine::handle(const OverlayEvent& event)
{
    using Simple = OverlayEvent::Simple;
    if (m_state == OverlayState::paused) {
        return handleWhilePaused(event);
    }

    if (const auto* present = std::get_if<OverlayEvent::Present>(&event.value)) {
        const OverlayState previous = m_state;
        m_state = OverlayState::visible;
        m_shape = present->shape;
        m_anchor = present->anchor;
        QList<OverlayEffect> effects { OverlayEffect::moveTo(present->anchor),
            OverlayEffect::setShape(present->shape) };
        if (previous == OverlayState::hidden || previous == OverlayState::cooldown) {
            appendAppear(effects);
        }
        return effects;
    }
    if (const auto* reposition = std::get_if<OverlayEvent::Reposition>(&event.value)) {
        if (!isOnScreen(m_state)) {
            return {};
        }
        m_anchor = reposition->anchor;
        return { OverlayEffect::moveTo(reposition->anchor), OverlayEffect::setRefreshTier(RefreshTier::active) };
    }

    switch (std::get<Simple>(event.value)) {
    case Simple::dismiss:
        if (m_state == OverlayState::hidden) {
            return {};
        }
        m_state = OverlayState::hidden;
        m_isPointerDown = false;
        return hideEffects();
    case Simple::pressDown:
        if (m_state == OverlayState::visible) {
            m_isPointerDown = true;
        }
        return {};
    case Simple::pressUp:
        if (!m_isPointerDown) {
            return {};
        }
        m_isPointerDown = false;
        if (m_state == OverlayState::visible) {
            return { OverlayEffect::performDefaultAction() };
        }
        return {};
    case Simple::contextClick:
        if (m_state != OverlayState::visible) {
            return {};
        }
        m_state = OverlayState::menuOpen;
        return { OverlayEffect::openMenu() };
    case Simple::menuDismissed:
        if (m_state != OverlayState::menuOpen) {
            return {};
        }
        m_state = OverlayState::visible;
        return { OverlayEffect::closeMenu() };
    case Simple::actionInvoked:
        if (m_state == OverlayState::menuOpen) {
            m_state = OverlayState::visible;
            return { OverlayEffect::closeMenu() };
        }
        return {};
    case Simple::workStarted:
        if (m_state != OverlayState::visible && m_state != OverlayState::menuOpen) {
            return {};
        }
        // The panel shape is an effect only: the stored shape stays what was presented.
        m_state = OverlayState::working;
        return { OverlayEffect::setShape(OverlayShape::panel), OverlayEffect::setRefreshTier(RefreshTier::active) };
    case Simple::workFinished:
        if (m_state != OverlayState::working) {
            return {};
        }
        m_state = OverlayState::cooldown;
        m_isPointerDown = false;
        return { OverlayEffect::playFeedback(FeedbackKind::success), OverlayEffect::startTimer(OverlayTimer::cooldown),
            OverlayEffect::setRefreshTier(RefreshTier::paused) };
    case Simple::cooldownElapsed:
        if (m_state != OverlayState::cooldown) {
            return {};
        }
        m_state = OverlayState::hidden;
        return { OverlayEffect::setVisible(false), OverlayEffect::setMouseEventsIgnored(true),
            OverlayEffect::setRefreshTier(RefreshTier::paused) };
    case Simple::pause:
        m_stateBeforePause = m_state;
        m_state = OverlayState::paused;
        m_isPointerDown = false;
        return hideEffects();
    case Simple::resume:
        return {};
    }
    return {};
}

} // namespace qelt
