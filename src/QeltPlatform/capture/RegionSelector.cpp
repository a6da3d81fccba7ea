#include "QeltPlatform/capture/RegionSelector.h"

#include "QeltPlatform/os/Platform.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <chrono>

namespace qelt
{

namespace
{

constexpr int dimAlpha = 46; // black at 0.18
constexpr auto activationInterval = std::chrono::milliseconds(50);
constexpr int activationRounds = 10;

QRectF globalFrame(const QScreen* screen, const QRect& primary)
{
    const QRect g = screen->geometry();
    return QRectF(g.x(), primary.height() - g.y() - g.height(), g.width(), g.height());
}

} // namespace

RegionSelectorWindow::RegionSelectorWindow(QRectF frame, QRect geometry, QImage frozen)
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::Tool)
    , m_frame(frame)
    , m_frozen(std::move(frozen))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground, m_frozen.isNull());
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(geometry);
}

std::optional<QRectF> RegionSelectorWindow::dragRect() const
{
    if (!m_origin || !m_current) {
        return std::nullopt;
    }
    return QRectF(*m_origin, *m_current).normalized();
}

void RegionSelectorWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const std::optional<QRectF> drag = dragRect();
    if (!m_frozen.isNull()) {
        painter.drawImage(rect(), m_frozen);
        painter.fillRect(rect(), QColor(0, 0, 0, dimAlpha));
        if (drag) {
            const qreal scale = m_frozen.width() / qMax<qreal>(1, width());
            const QRectF source(drag->x() * scale, drag->y() * scale, drag->width() * scale, drag->height() * scale);
            painter.drawImage(*drag, m_frozen, source);
        }
    } else {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), QColor(0, 0, 0, dimAlpha));
        if (drag) {
            painter.fillRect(*drag, Qt::transparent);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (drag) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(*drag);
    }
}

void RegionSelectorWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_origin = event->position();
    m_current = event->position();
    update();
}

void RegionSelectorWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_origin) {
        return;
    }
    m_current = event->position();
    update();
}

void RegionSelectorWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_current = event->position();
    const std::optional<QRectF> local = dragRect();
    m_origin.reset();
    m_current.reset();
    update();
    finish(local);
}

void RegionSelectorWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegionSelectorWindow::finish(std::optional<QRectF> local)
{
    std::optional<QRectF> global;
    if (local) {
        // Window coordinates run down from the top; the global space runs up.
        global = QRectF(m_frame.x() + local->x(), m_frame.y() + (height() - local->bottom()), std::abs(local->width()),
            std::abs(local->height()));
    }
    if (onFinish) {
        onFinish(global);
    }
}

RegionSelector::RegionSelector(QObject* parent)
    : QObject(parent)
{
}

RegionSelector::~RegionSelector()
{
    finish(std::nullopt);
}

bool RegionSelector::isDragging() const
{
    for (const auto& window : m_windows) {
        if (window && window->isDragging()) {
            return true;
        }
    }
    return false;
}

void RegionSelector::begin(Completion completion)
{
    if (!m_windows.isEmpty()) {
        return;
    }
    m_completion = std::move(completion);
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        finish(std::nullopt);
        return;
    }
    const bool translucent = os::current().screens().showsTranslucency();
    QList<QScreen*> screens = QGuiApplication::screens();
    // Take every picture before any window covers a screen.
    QList<QImage> frozen;
    for (QScreen* screen : screens) {
        frozen << (translucent ? QImage() : screen->grabWindow(0).toImage());
    }
    for (qsizetype i = 0; i < screens.size(); ++i) {
        auto* window
            = new RegionSelectorWindow(globalFrame(screens[i], primary->geometry()), screens[i]->geometry(), frozen[i]);
        QPointer<RegionSelector> self(this);
        window->onFinish = [self](std::optional<QRectF> rect) {
            if (self) {
                self->finish(rect);
            }
        };
        window->show();
        window->raise();
        m_windows << window;
    }
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    m_cursorPushed = true;
    takeKeyboard();
    activationRound(activationRounds);
}

void RegionSelector::takeKeyboard()
{
    if (m_windows.isEmpty() || !m_windows.first()) {
        return;
    }
    RegionSelectorWindow* first = m_windows.first();
    first->raise();
    first->activateWindow();
    first->setFocus();
    if (QWidget::keyboardGrabber() != first) {
        first->grabKeyboard();
    }
}

void RegionSelector::activationRound(int remaining)
{
    if (remaining <= 0) {
        return;
    }
    QPointer<RegionSelector> self(this);
    m_activation = os::current().scheduler().after(activationInterval, [self, remaining] {
        if (!self || self->m_windows.isEmpty()) {
            return;
        }
        // Another window may have taken the keyboard as we opened: take it back.
        self->takeKeyboard();
        self->activationRound(remaining - 1);
    });
}

void RegionSelector::cancel()
{
    finish(std::nullopt);
}

void RegionSelector::finish(std::optional<QRectF> rect)
{
    m_activation.cancel();
    std::optional<Completion> completion = std::move(m_completion);
    m_completion.reset();
    const QList<QPointer<RegionSelectorWindow>> windows = std::move(m_windows);
    m_windows.clear();
    for (const auto& window : windows) {
        if (!window) {
            continue;
        }
        window->onFinish = nullptr;
        if (QWidget::keyboardGrabber() == window) {
            window->releaseKeyboard();
        }
        window->close();
    }
    if (m_cursorPushed) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
    if (completion && *completion) {
        if (rect && rect->width() >= minimumSize && rect->height() >= minimumSize) {
            (*completion)(rect);
        } else {
            (*completion)(std::nullopt);
        }
    }
}

} // namespace qelt
