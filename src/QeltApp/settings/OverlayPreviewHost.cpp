#include "QeltApp/settings/OverlayPreviewHost.h"

#include "QeltCore/actions/OverlayAction.h"
#include "QeltCore/overlay/OverlayMessage.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"

#include <QMouseEvent>

#include <cmath>

namespace qelt
{

namespace
{
const QRect initialFrame(0, 0, 120, 120);
} // namespace

OverlayPreviewHost::OverlayPreviewHost(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("overlayPreview"));
    setMouseTracking(true);
}

OverlayPreviewHost::~OverlayPreviewHost() = default;

QString OverlayPreviewHost::sampleText()
{
    return QStringLiteral("敏捷的棕色狐狸跳过了那只懒狗。\nThe quick brown fox jumps over the lazy dog.");
}

void OverlayPreviewHost::render(const OverlayStyle& style, bool showMessage)
{
    // The surfaces read the live style as they are made, filled and restyled.
    if (OverlayGeometry::style() != style) {
        OverlayGeometry::setStyle(style);
    }
    const OverlayStyle::Surface kind = style.effectiveSurface();
    if (!m_surface || m_surfaceKind != kind) {
        m_surface.reset();
        m_surface = GlassSurfaceFactory::make(style, initialFrame);
        QWidget* view = m_surface->widget();
        view->setParent(this);
        // The host takes the pointer: hover is shown by hand and clicks do nothing.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setFocusPolicy(Qt::NoFocus);
        view->show();
        m_surfaceKind = kind;
    }
    m_showingMessage = showMessage;
    if (showMessage) {
        m_surface->setMessage(OverlayMessage::result(sampleText()));
    } else {
        m_surface->setMessage(std::nullopt);
        m_surface->setActions(OverlayAction::defaultPair());
    }
    m_surface->applyStyle();
    layoutSurface();
}

void OverlayPreviewHost::layoutSurface()
{
    if (!m_surface) {
        return;
    }
    const OverlayShape shape = m_showingMessage ? OverlayShape::panel : OverlayShape::capsule;
    const QSizeF size = m_surface->preferredSize(shape);
    const int width = int(std::ceil(size.width()));
    const int height = int(std::ceil(size.height()));
    m_surface->widget()->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    m_surface->morph(shape, false);
}

void OverlayPreviewHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSurface();
}

void OverlayPreviewHost::mouseMoveEvent(QMouseEvent* event)
{
    if (m_surface) {
        const QPoint point = m_surface->widget()->mapFrom(this, event->position().toPoint());
        m_surface->setHighlight(m_surface->actionID(point));
    }
    QWidget::mouseMoveEvent(event);
}

void OverlayPreviewHost::leaveEvent(QEvent* event)
{
    if (m_surface) {
        m_surface->setHighlight(std::nullopt);
    }
    QWidget::leaveEvent(event);
}

} // namespace qelt
