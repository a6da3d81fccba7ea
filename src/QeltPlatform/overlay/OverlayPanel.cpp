#include "QeltPlatform/overlay/OverlayPanel.h"

#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Connection.h"
#include "QeltPlatform/overlay/OverlayAnimation.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPointer>
#include <QTransform>
#include <QWindow>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qelt
{

namespace
{

// Out of the window manager's hands: a managed window, even one kept above
// the others, goes below a full-screen window that has the focus, belongs to
// one desktop and is held on the screen while dragged. An unmanaged window
// stays on top once raised, on every desktop, and never gets the focus unless
// it asks for it.
constexpr Qt::WindowFlags panelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
    | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint
    | Qt::WindowTransparentForInput;

constexpr std::chrono::milliseconds resizeDuration { 220 };

// Qt tells the accessibility bus of every widget that is shown or hidden, one
// message each, and for the widgets of a window being shown it does so before
// the window is mapped: on a capsule of a dozen widgets, most of the time
// between the decision to show it and its window on the screen. The overlay's
// own widgets are told on the next pass of the event loop, in their order;
// the overlay's window itself, and every other window's widgets, at once.
namespace ShowingNotices
{

struct Notice {
    QPointer<QObject> object;
    QAccessible::Event type;
};

QAccessible::UpdateHandler g_previous = nullptr;
std::vector<Notice> g_pending;

void deliver(QAccessibleEvent* event)
{
    if (g_previous) {
        g_previous(event);
        return;
    }
    if (!QAccessible::isActive()) {
        return;
    }
    if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        platform->notifyAccessibilityUpdate(event);
    }
}

void deliverPending()
{
    for (const Notice& notice : std::exchange(g_pending, {})) {
        if (notice.object) {
            QAccessibleEvent event(notice.object.data(), notice.type);
            deliver(&event);
        }
    }
}

bool isInsideOverlay(QObject* object)
{
    const auto* widget = qobject_cast<QWidget*>(object);
    return widget && !widget->isWindow() && dynamic_cast<OverlayPanel*>(widget->window());
}

void handle(QAccessibleEvent* event)
{
    const QAccessible::Event type = event->type();
    if ((type == QAccessible::ObjectShow || type == QAccessible::ObjectHide) && event->child() < 0
        && isInsideOverlay(event->object())) {
        if (g_pending.empty()) {
            QMetaObject::invokeMethod(qApp, &deliverPending, Qt::QueuedConnection);
        }
        g_pending.push_back({ event->object(), type });
        return;
    }
    deliver(event);
}

// Puts the handler first, ahead of whatever handler another part of the
// program installed since, which it passes the rest to.
void install()
{
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(&handle);
    if (current != &handle) {
        g_previous = current;
    }
}

} // namespace ShowingNotices

} // namespace

OverlayPanel::OverlayPanel(const QRectF& contentRect)
    : QWidget(nullptr, panelFlags)
    , m_frame(contentRect)
    , m_resizeAnimation(std::make_unique<OverlayAnimation>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setWindowTitle(QStringLiteral("Qelt"));
    placeWindow();
    ShowingNotices::install();
}

OverlayPanel::~OverlayPanel() = default;

void OverlayPanel::setContentView(QWidget* view)
{
    if (m_contentView == view) {
        return;
    }
    delete m_contentView;
    m_contentView = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
}

void OverlayPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_contentView) {
        m_contentView->setGeometry(rect());
    }
}

Point2 OverlayPanel::center() const
{
    const QPointF c = m_frame.center();
    return { c.x(), c.y() };
}

void OverlayPanel::setFrame(const QRectF& frame)
{
    m_frame = frame;
    placeWindow();
}

void OverlayPanel::setOrigin(QPointF origin)
{
    m_frame.moveTopLeft(origin); // y up: the top-left of QRectF is the lower-left corner
    placeWindow();
}

void OverlayPanel::move(Point2 center)
{
    const QRectF centred(QPointF(center.x - m_frame.width() / 2, center.y - m_frame.height() / 2), m_frame.size());
    setOrigin(heldOnScreen(centred, center).topLeft());
}

std::optional<QRectF> OverlayPanel::visibleFrameForPoint(QPointF point)
{
    const os::Screens& screens = os::current().screens();
    for (const os::ScreenInfo& screen : screens.screens()) {
        if (screen.frame.contains(point)) {
            return screen.visibleFrame;
        }
    }
    if (const auto main = screens.mainScreen()) {
        return main->visibleFrame;
    }
    return std::nullopt;
}

QRectF OverlayPanel::heldWithin(const QRectF& frame, const QRectF& visible)
{
    double x = std::max(frame.x(), visible.left());
    x = std::min(x, visible.left() + visible.width() - frame.width());
    double y = std::max(frame.y(), visible.top());
    y = std::min(y, visible.top() + visible.height() - frame.height());
    return QRectF(QPointF(x, y), frame.size());
}

QRectF OverlayPanel::heldOnScreen(const QRectF& frame, Point2 point)
{
    const auto visible = visibleFrameForPoint(QPointF(point.x, point.y));
    return visible ? heldWithin(frame, *visible) : frame;
}

void OverlayPanel::resize(QSizeF size, bool animated)
{
    const QPointF c = m_frame.center();
    const QRectF target(QPointF(c.x() - size.width() / 2, c.y() - size.height() / 2), size);
    if (!animated) {
        m_resizeAnimation->stop();
        setFrame(target);
        return;
    }
    const QRectF from = m_frame;
    m_resizeAnimation->start(resizeDuration, OverlayAnimation::Curve::easeOut, [this, from, target](double t) {
        const QRectF now(from.x() + (target.x() - from.x()) * t, from.y() + (target.y() - from.y()) * t,
            from.width() + (target.width() - from.width()) * t, from.height() + (target.height() - from.height()) * t);
        setFrame(now);
    });
}

void OverlayPanel::placeWindow()
{
    const QRectF topLeft = os::current().screens().toTopLeft(m_frame);
    const QRect pixels(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))),
        QSize(std::max(1, int(std::lround(topLeft.width()))), std::max(1, int(std::lround(topLeft.height())))));
    if (geometry() != pixels) {
        setGeometry(pixels);
    }
}

void OverlayPanel::setWindowFlagNow(Qt::WindowType flag, bool on)
{
    // QWidget::setWindowFlag would hide the window and create it anew; the
    // window system takes the change on the live window instead.
    const Qt::WindowFlags flags = on ? (windowFlags() | flag) : (windowFlags() & ~flag);
    if (flags == windowFlags()) {
        return;
    }
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle()) {
        window->setFlags(flags);
    }
}

void OverlayPanel::setIgnoresMouseEvents(bool ignores)
{
    m_ignoresMouse = ignores;
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    setWindowFlagNow(Qt::WindowTransparentForInput, ignores);
    // Qt gives the window the input region of its size at this moment; the
    // window grows from the capsule into the grid, the tone chooser and the
    // panel after it starts taking the pointer, and only what it draws there
    // takes it.
    takeInputWhereDrawn();
}

void OverlayPanel::setDrawnOutline(const QRegion& outline)
{
    if (m_drawnOutline == outline) {
        return;
    }
    m_drawnOutline = outline;
    takeInputWhereDrawn();
}

void OverlayPanel::takeInputWhereDrawn()
{
    if (m_ignoresMouse || !testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    std::optional<QRegion> pixels = m_drawnOutline;
    if (const qreal ratio = devicePixelRatioF(); pixels && ratio != 1) {
        pixels = QTransform::fromScale(ratio, ratio).map(*pixels);
    }
    os::x11::takeInputWithin(winId(), pixels);
}

void OverlayPanel::prepare()
{
    if (!testAttribute(Qt::WA_WState_Created)) {
        ensurePolished();
        // The native window, made but not shown.
        (void)winId();
    }
}

void OverlayPanel::orderFront()
{
    placeWindow();
    m_orderedIn = true;
    if (!isVisible()) {
        show();
    }
    // The offscreen platform of the tests has no stacking order to change.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise();
    }
}

void OverlayPanel::orderOut()
{
    m_orderedIn = false;
    hide();
}

void OverlayPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window made by its first showing starts with the whole of it taking the pointer.
    takeInputWhereDrawn();
}

} // namespace qelt
