#include "QeltPlatform/overlay/OverlayController.h"

#include "QeltPlatform/desktop/KeySynthesizer.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/DisplayLinkDriver.h"
#include "QeltPlatform/overlay/HoverHintWindow.h"
#include "QeltPlatform/overlay/OverlayContentView.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/overlay/OverlayPanel.h"
#include "QeltPlatform/overlay/TimerFrameTicker.h"
#include "QeltPlatform/support/MemoryRelease.h"

#include <QMarginsF>
#include <QPointer>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

namespace qelt
{

namespace
{

constexpr QRect initialSurfaceFrame(0, 0, 120, 120);

// Clicks anywhere else, and keys and scrolling in other applications.
constexpr os::EventMask outsideClicks = os::EventMasks::leftMouseDown | os::EventMasks::rightMouseDown;
constexpr os::EventMask outsideKeys = os::EventMasks::keyDown | os::EventMasks::scrollWheel;

QRectF centredFrame(QPointF centre, QSizeF size)
{
    return QRectF(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size);
}

// The visible frame of the screen the panel is on (the one holding its
// centre, else the one it overlaps most), else of the main screen.
std::optional<QRectF> panelScreenVisibleFrame(const QRectF& panel)
{
    const os::Screens& screens = os::current().screens();
    const QList<os::ScreenInfo> all = screens.screens();
    const os::ScreenInfo* best = nullptr;
    double bestArea = 0;
    for (const os::ScreenInfo& screen : all) {
        if (screen.frame.contains(panel.center())) {
            return screen.visibleFrame;
        }
        const QRectF overlap = screen.frame.intersected(panel);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    if (best) {
        return best->visibleFrame;
    }
    if (const auto main = screens.mainScreen()) {
        return main->visibleFrame;
    }
    return std::nullopt;
}

} // namespace

OverlayController::OverlayController(MotionTuning tuning, std::unique_ptr<os::FrameTicker> ticker)
    : m_tuning(tuning)
    , m_machine(tuning)
    , m_follower(tuning, Point2::zero())
{
    auto content = std::make_unique<OverlayContentView>();
    content->setGeometry(initialSurfaceFrame);
    m_driver = std::make_unique<DisplayLinkDriver>();
    m_panel = std::make_unique<OverlayPanel>(QRectF(QPointF(0, 0), OverlayPanel::defaultSize));
    m_contentView = content.get();
    installSurface(GlassSurfaceFactory::make(OverlayGeometry::style(), initialSurfaceFrame));
    m_panel->setContentView(content.release());

    const QPointer<OverlayController> self(this);
    m_contentView->onEvent = [self](const OverlayEvent& event) {
        if (self) {
            self->send(event);
        }
    };
    m_contentView->actionHitTest = [self](const QPoint& point) -> std::optional<QString> {
        return self ? self->m_surface->actionID(self->toSurface(point)) : std::nullopt;
    };
    m_contentView->onHighlight = [self](const std::optional<QString>& id) {
        if (self) {
            self->m_surface->setHighlight(id);
            self->scheduleHoverHint(id);
        }
    };
    m_contentView->onActionTap = [self](const QString& id) {
        if (self && self->onAction) {
            self->onAction(id);
        }
    };
    m_contentView->dragHitTest
        = [self](const QPoint& point) { return self && self->m_surface->isDragHandle(self->toSurface(point)); };
    m_contentView->contentHitTest = [self](const QPoint& point) {
        return !self || self->m_surface->contentFrame().contains(self->toSurface(point));
    };
    m_contentView->onOutsideTap = [self] {
        if (self && self->outsideDismissAllowed()) {
            self->dismissFromOutside();
        }
    };
    m_contentView->onDragMoved = [self] {
        if (self) {
            self->parkAtPanelCenter();
            self->m_driver->setTier(RefreshTier::paused);
        }
    };
    m_driver->onTick = [self](double seconds) {
        if (self) {
            self->tick(seconds);
        }
    };
    m_driver->attach(ticker ? std::move(ticker) : std::make_unique<TimerFrameTicker>(m_contentView));
    m_panel->setIgnoresMouseEvents(true);
}

OverlayController::~OverlayController()
{
    removeOutsideMonitors();
    cancelAllTimers();
    m_shrinkTask.cancel();
    m_hintTask.cancel();
    m_restTask.cancel();
    m_driver->stop();
    // The surface is a child of the content view: it goes first, by itself.
    m_surface.reset();
}

void OverlayController::installSurface(std::unique_ptr<GlassSurface> surface)
{
    m_surface = std::move(surface);
    QWidget* widget = m_surface->widget();
    widget->setParent(m_contentView);
    widget->setGeometry(m_contentView->rect());
    widget->show();
}

void OverlayController::scheduleRest()
{
    // The rest counts from the last hiding.
    m_restTask.cancel();
    const QPointer<OverlayController> self(this);
    m_restTask = os::current().scheduler().after(restAfter, [self] {
        if (self) {
            self->rest();
        }
    });
}

void OverlayController::rest()
{
    // A paused overlay brings its content back on resume.
    if (state() != OverlayState::hidden || m_panel->isOrderedIn()) {
        return;
    }
    replaceSurface(OverlayGeometry::style());
    m_hintWindow.reset();
    OverlayGeometry::measurer().forget();
    MemoryRelease::releaseCaches();
}

QPoint OverlayController::toSurface(const QPoint& point) const
{
    return m_surface->widget()->mapFrom(m_contentView, point);
}

QRectF OverlayController::panelFrame() const
{
    return m_panel->frame();
}

std::optional<QRectF> OverlayController::actionFrame(const QString& id) const
{
    const auto inSurface = m_surface->actionFrame(id);
    if (!inSurface) {
        return std::nullopt;
    }
    // From the surface to the panel's window, whose top-left corner stands
    // where the panel's frame puts it on the window system's side.
    const os::Screens& screens = os::current().screens();
    const QPointF window = screens.toTopLeft(m_panel->frame()).topLeft();
    const QRectF inWindow(QPointF(m_surface->widget()->mapTo(m_panel.get(), inSurface->topLeft())), inSurface->size());
    return screens.fromTopLeft(inWindow.translated(window));
}

RefreshTier OverlayController::refreshTier() const
{
    return m_driver->tier();
}

void OverlayController::setShowsHoverHint(bool shows)
{
    m_showsHoverHint = shows;
    if (!shows) {
        cancelHoverHint();
    }
}

// ---- operations -------------------------------------------------------------------

void OverlayController::prepare()
{
    m_panel->prepare();
}

void OverlayController::present(OverlayShape shape, Point2 anchor, const QList<OverlayAction>& actions)
{
    if (m_isPinned) {
        unpin();
    }
    m_pinnedCenter.reset();
    m_lastAnchor = anchor;
    m_navigationStack.clear();
    m_placedBeside = false;
    m_surface->setGrid({});
    m_surface->setMessage(std::nullopt);
    m_surface->setActions(actions);
    if (!isOnScreen(state())) {
        m_suppressMorphAnimation = true;
        snapTo(anchor);
    } else {
        m_suppressMorphAnimation = false;
        m_follower.moveTo(anchor);
    }
    send(OverlayEvent::present(shape, anchor));
}

void OverlayController::showMessage(
    const OverlayMessage& message, const QRectF& above, double gap, const OverlayMessageTools& tools, bool animated)
{
    m_surface->setMessageTools(tools);
    m_surface->setMessage(message);
    const QSizeF preferred = m_surface->preferredSize(OverlayShape::panel);
    const Point2 anchor { above.center().x(), os::maxY(above) + gap + preferred.height() / 2 };
    m_placedBeside = false;
    presentMessage(message, anchor, animated);
}

void OverlayController::showMessage(const OverlayMessage& message, Point2 at, bool animated)
{
    m_surface->setMessageTools(OverlayMessageTools::standard(false, false));
    m_placedBeside = false;
    presentMessage(message, at, animated);
}

void OverlayController::showMessageBeside(const OverlayMessage& message, const OverlayBeside& beside, bool animated)
{
    m_surface->setMessageTools(OverlayMessageTools::standard(false, false));
    m_surface->setMessage(message);
    QSizeF content = m_surface->preferredSize(OverlayShape::panel);
    const bool onScreen = isOnScreen(state());
    if (onScreen) {
        // A smaller panel keeps the size it has for a while (it shrinks
        // late): placed for the larger of the two.
        const QSizeF drawn = m_panel->frame().size() - QSizeF(2 * panelMargin, 2 * panelMargin);
        content = content.expandedTo(drawn);
    }
    const QPointF centre = beside.commands.center();
    Point2 anchor { centre.x(), centre.y() };
    if (const auto visible = OverlayPanel::visibleFrameForPoint(beside.window.center())) {
        anchor = anchorBeside(beside, content, *visible);
    }
    // A panel on the screen goes there at once: it takes a larger size at
    // once too, and gliding there at that size would sweep it over the window.
    // One the user dragged stays where it was put.
    if (onScreen && !m_pinnedCenter) {
        snapTo(anchor);
    }
    m_placedBeside = true;
    presentMessage(message, anchor, animated);
}

Point2 OverlayController::anchorBeside(const OverlayBeside& beside, QSizeF content, const QRectF& visible)
{
    const QRectF& window = beside.window;
    const QRectF& commands = beside.commands;
    const QSizeF frame(content.width() + 2 * panelMargin, content.height() + 2 * panelMargin);
    // The panel's frame about a centre, held on the screen as the frames
    // hold it (a frame larger than the screen keeps its right and top edges
    // on it).
    const auto held = [&](QPointF centre) { return OverlayPanel::heldWithin(centredFrame(centre, frame), visible); };
    // How much of a rectangle a panel's frame draws over.
    const auto covers = [](const QRectF& placed, const QRectF& what) {
        const QRectF drawn = placed.marginsRemoved(QMarginsF(panelMargin, panelMargin, panelMargin, panelMargin));
        const QRectF covered = drawn.intersected(what);
        return covered.isValid() ? covered.width() * covered.height() : 0.0;
    };
    const QPointF level = commands.center();
    const double right = window.right() + content.width() / 2 + besideGap;
    const double left = window.left() - content.width() / 2 - besideGap;
    // Right, left, below, above (y grows upwards).
    const QPointF sides[] = {
        { right, level.y() },
        { left, level.y() },
        { level.x(), window.top() - content.height() / 2 - besideGap },
        { level.x(), os::maxY(window) + content.height() / 2 + besideGap },
    };
    for (const QPointF& side : sides) {
        const QRectF placed = held(side);
        if (covers(placed, window) == 0) {
            return { placed.center().x(), placed.center().y() };
        }
    }
    // Beside the window, over its edge: level with the commands, else at
    // the screen's bottom or top (held there).
    const double bottom = visible.top();
    const double top = visible.top() + visible.height();
    const QPointF over[] = {
        { right, level.y() },
        { left, level.y() },
        { right, bottom },
        { left, bottom },
        { right, top },
        { left, top },
    };
    std::optional<QRectF> best;
    std::tuple<double, int, double> bestCost;
    for (int i = 0; i < int(std::size(over)); ++i) {
        const QRectF placed = held(over[i]);
        // The commands covered; then the rows level with them first; then the window covered.
        const std::tuple<double, int, double> cost { covers(placed, commands), i < 2 ? 0 : 1, covers(placed, window) };
        if (!best || cost < bestCost) {
            best = placed;
            bestCost = cost;
        }
    }
    return { best->center().x(), best->center().y() };
}

void OverlayController::presentMessage(const OverlayMessage& message, Point2 anchor, bool animated)
{
    if (m_surface->messageTools().kind != OverlayMessageTools::Kind::captureSession && m_isPinned) {
        const auto* failure = std::get_if<OverlayMessage::Failure>(&message.value);
        if (message.kind() == OverlayMessage::Kind::working || (failure && !failure->retryable)) {
            unpin();
        }
    }
    m_navigationStack.clear();
    const bool onScreen = isOnScreen(state());
    if (onScreen && m_pinnedCenter) {
        anchor = *m_pinnedCenter;
    }
    m_lastAnchor = anchor;
    m_surface->setMessage(message);
    if (!onScreen) {
        m_suppressMorphAnimation = true;
        m_pinnedCenter.reset();
        snapTo(anchor);
    } else {
        m_suppressMorphAnimation = !animated;
    }
    send(OverlayEvent::present(OverlayShape::panel, anchor));
}

std::optional<Point2> OverlayController::navigationAnchor() const
{
    return m_pinnedCenter ? m_pinnedCenter : m_lastAnchor;
}

void OverlayController::expandActions(const QList<OverlayAction>& actions)
{
    const auto anchor = navigationAnchor();
    if (!anchor) {
        return;
    }
    if (m_navigationStack.size() >= 2) {
        m_navigationStack.removeLast();
    }
    m_navigationStack.append(actions);
    presentTop(*anchor);
}

void OverlayController::presentTop(Point2 anchor)
{
    if (m_navigationStack.isEmpty()) {
        return;
    }
    m_surface->setMessage(std::nullopt);
    m_surface->setGrid(m_navigationStack.last());
    m_suppressMorphAnimation = false;
    send(OverlayEvent::present(OverlayShape::panel, anchor));
}

bool OverlayController::popNavigation()
{
    if (m_navigationStack.isEmpty()) {
        return false;
    }
    m_navigationStack.removeLast();
    const auto anchor = navigationAnchor();
    if (!anchor) {
        return false;
    }
    if (!m_navigationStack.isEmpty()) {
        presentTop(*anchor);
        return true;
    }
    // Back to the capsule: its buttons from the last present are still set.
    m_surface->setGrid({});
    m_surface->setMessage(std::nullopt);
    m_suppressMorphAnimation = false;
    send(OverlayEvent::present(OverlayShape::capsule, *anchor));
    return true;
}

bool OverlayController::togglePinned()
{
    m_isPinned = !m_isPinned;
    if (m_isPinned && isOnScreen(state())) {
        parkAtPanelCenter();
    }
    m_surface->setPinned(m_isPinned);
    return m_isPinned;
}

void OverlayController::dismiss()
{
    send(OverlayEvent::dismiss());
}

void OverlayController::pause()
{
    send(OverlayEvent::pause());
}

void OverlayController::resume()
{
    send(OverlayEvent::resume());
}

void OverlayController::workStarted()
{
    send(OverlayEvent::workStarted());
}

void OverlayController::workFinished()
{
    send(OverlayEvent::workFinished());
}

void OverlayController::apply(const OverlayStyle& style, UserDefaults& defaults)
{
    const auto newKind = style.effectiveSurface();
    const auto oldKind = OverlayGeometry::style().effectiveSurface();
    OverlayGeometry::setStyle(style);
    OverlayStyleSetting::save(style, defaults);
    if (newKind == oldKind) {
        m_surface->applyStyle();
        return;
    }
    // A new kind of surface starts empty: what the old one showed is not carried over.
    replaceSurface(style);
}

void OverlayController::replaceSurface(const OverlayStyle& style)
{
    m_surface.reset();
    installSurface(GlassSurfaceFactory::make(style, initialSurfaceFrame));
    m_surface->setPinned(m_isPinned);
}

// ---- effects ----------------------------------------------------------------------

void OverlayController::send(const OverlayEvent& event)
{
    perform(m_machine.handle(event));
}

void OverlayController::perform(const QList<OverlayEffect>& effects)
{
    const QPointer<OverlayController> self(this);
    for (const OverlayEffect& effect : effects) {
        if (!self) {
            return;
        }
        perform(effect);
    }
}

void OverlayController::perform(const OverlayEffect& effect)
{
    using Case = OverlayEffect::Case;
    switch (effect.kind) {
    case Case::setVisible:
        if (std::get<bool>(effect.payload)) {
            m_restTask.cancel();
            m_panel->orderFront();
            installOutsideMonitors();
        } else {
            m_panel->orderOut();
            removeOutsideMonitors();
            if (m_isPinned) {
                unpin();
            }
            m_pinnedCenter.reset();
            m_navigationStack.clear();
            m_placedBeside = false;
            cancelHoverHint();
            scheduleRest();
        }
        break;
    case Case::moveTo:
        m_follower.moveTo(std::get<Point2>(effect.payload));
        if (m_driver->tier() == RefreshTier::paused) {
            m_driver->setTier(RefreshTier::active);
        }
        break;
    case Case::setShape: {
        const auto shape = std::get<OverlayShape>(effect.payload);
        const QSizeF preferred = m_surface->preferredSize(shape);
        resizePanel(QSizeF(preferred.width() + 2 * panelMargin, preferred.height() + 2 * panelMargin), shape);
        break;
    }
    case Case::setRefreshTier:
        m_driver->setTier(std::get<RefreshTier>(effect.payload));
        break;
    case Case::setMouseEventsIgnored:
        m_panel->setIgnoresMouseEvents(std::get<bool>(effect.payload));
        break;
    case Case::playFeedback:
        m_surface->playFeedback(std::get<FeedbackKind>(effect.payload));
        break;
    case Case::startTimer:
        startCooldown();
        break;
    case Case::cancelAllTimers:
        cancelAllTimers();
        break;
    case Case::performDefaultAction:
        // A button reaches the owner only through the content view's tap.
        break;
    case Case::openMenu:
        if (onOpenMenu) {
            onOpenMenu();
        }
        break;
    case Case::closeMenu:
        if (onCloseMenu) {
            onCloseMenu();
        }
        break;
    }
}

void OverlayController::snapTo(Point2 anchor)
{
    m_follower.snapTo(anchor);
    m_panel->move(anchor);
}

void OverlayController::parkAtPanelCenter()
{
    m_pinnedCenter = m_panel->center();
    m_follower.snapTo(*m_pinnedCenter);
}

void OverlayController::unpin()
{
    m_isPinned = false;
    m_surface->setPinned(false);
}

// Grow at once, so that content is never clipped; shrink late and only to
// the last size asked for, so that a stream of messages does not make the
// window flicker. The streamed updates come without animation, so only a
// panel that is not on the screen yet takes a smaller size at once.
void OverlayController::resizePanel(QSizeF size, OverlayShape shape)
{
    m_shrinkTask.cancel();
    const bool suppress = std::exchange(m_suppressMorphAnimation, false);
    const QSizeF current = m_panel->frame().size();
    const bool grows = current.width() < size.width() || current.height() < size.height();
    if (grows) {
        setPanelSize(size);
    }
    m_surface->morph(shape, !suppress);
    if (grows) {
        return;
    }
    if (suppress && !m_panel->isOrderedIn()) {
        setPanelSize(size);
        return;
    }
    const QPointer<OverlayController> self(this);
    m_shrinkTask = os::current().scheduler().after(shrinkDelay, [self, size] {
        if (self) {
            self->setPanelSize(size);
        }
    });
}

void OverlayController::setPanelSize(QSizeF size)
{
    // About the spring's place and held on the screen, as the next frame
    // places it: by the screen's edge (where the frame's centre is not the
    // spring's) a capsule must not show its buttons first a little away from
    // where they then stay, under a pointer already on its way to one.
    const Point2 centre = m_follower.position();
    m_panel->setFrame(OverlayPanel::heldOnScreen(centredFrame(QPointF(centre.x, centre.y), size), centre));
}

void OverlayController::startCooldown()
{
    if (auto running = m_timers.find(OverlayTimer::cooldown); running != m_timers.end()) {
        running->second.cancel();
        m_timers.erase(running);
    }
    // Whole milliseconds, the fraction dropped.
    const auto delay = std::chrono::milliseconds(static_cast<qint64>(m_tuning.cooldown * 1000));
    const QPointer<OverlayController> self(this);
    m_timers[OverlayTimer::cooldown] = os::current().scheduler().after(delay, [self] {
        if (!self) {
            return;
        }
        self->m_timers.erase(OverlayTimer::cooldown);
        self->send(OverlayEvent::cooldownElapsed());
    });
}

void OverlayController::cancelAllTimers()
{
    for (auto& [timer, task] : m_timers) {
        task.cancel();
    }
    m_timers.clear();
}

void OverlayController::tick(double dt)
{
    const Point2 position = m_follower.step(dt);
    m_panel->move(position);
    if (m_follower.isSettled(settledDistance, settledSpeed)) {
        m_driver->setTier(RefreshTier::paused);
    }
}

// ---- outside dismissal ------------------------------------------------------------

void OverlayController::installOutsideMonitors()
{
    if (!m_outsideMonitors.isEmpty()) {
        return;
    }
    const QPointer<OverlayController> self(this);
    const auto handler = [self](const os::InputEvent& event) {
        if (self) {
            self->outsideEvent(event);
        }
    };
    os::InputMonitor& input = os::current().input();
    for (os::EventMask mask : { outsideClicks, outsideKeys }) {
        if (const auto token = input.addGlobalMonitor(mask, handler)) {
            m_outsideMonitors.append(*token);
        }
    }
}

void OverlayController::removeOutsideMonitors()
{
    os::InputMonitor& input = os::current().input();
    for (os::MonitorToken token : std::as_const(m_outsideMonitors)) {
        input.removeMonitor(token);
    }
    m_outsideMonitors.clear();
}

void OverlayController::outsideEvent(const os::InputEvent& event)
{
    // The Ctrl+V of our own write-back is no sign that the user moved on:
    // dismissing here would cancel the write-back in the middle of the paste
    // and put the old clipboard back into the document.
    if (KeySynthesizer::isSynthetic(event)) {
        return;
    }
    if (outsideDismissAllowed()) {
        dismissFromOutside();
    }
}

void OverlayController::inputInWindowBeside()
{
    if (m_placedBeside && outsideDismissAllowed()) {
        dismissFromOutside();
    }
}

bool OverlayController::outsideDismissAllowed() const
{
    return !m_isPinned && !suspendsOutsideDismiss;
}

void OverlayController::dismissFromOutside()
{
    if (!isOnScreen(state())) {
        return;
    }
    const QPointer<OverlayController> self(this);
    send(OverlayEvent::dismiss());
    if (self && onDismiss) {
        onDismiss();
    }
}

// ---- hover hints ------------------------------------------------------------------

void OverlayController::scheduleHoverHint(const std::optional<QString>& id)
{
    if (!m_showsHoverHint) {
        return;
    }
    const auto action = id ? m_surface->action(*id) : std::nullopt;
    if (!action || action->showsLabel) {
        cancelHoverHint();
        return;
    }
    if (m_hintActionID == id) {
        return;
    }
    cancelHoverHint();
    // Every move over the button starts the delay again: the hint comes up
    // once the pointer has come to rest.
    const QPointer<OverlayController> self(this);
    m_hintTask = os::current().scheduler().after(hoverHintDelay, [self, hinted = *id] {
        if (self && isOnScreen(self->state())) {
            self->showHoverHint(hinted);
        }
    });
}

void OverlayController::cancelHoverHint()
{
    m_hintTask.cancel();
    m_hintTask = Timer();
    m_hintActionID.reset();
    if (m_hintWindow) {
        m_hintWindow->hide();
    }
}

void OverlayController::showHoverHint(const QString& id)
{
    m_hintActionID = id;
    if (!m_hintWindow) {
        m_hintWindow = std::make_unique<HoverHintWindow>();
    }
    const auto action = m_surface->action(id);
    const QString text = action ? action->hoverText() : QString();
    // Beside the button it names, where the user looks; under the whole
    // overlay only when the button cannot be found.
    const QRectF button = actionFrame(id).value_or(m_panel->frame());
    m_hintWindow->show(text, button, panelScreenVisibleFrame(m_panel->frame()));
}

} // namespace qelt
