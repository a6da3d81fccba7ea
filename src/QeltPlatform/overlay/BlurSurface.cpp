#include "QeltPlatform/overlay/BlurSurface.h"

#include "QeltPlatform/os/Platform.h"

#include "QeltPlatform/overlay/OverlayActionBar.h"
#include "QeltPlatform/overlay/OverlayColors.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/overlay/OverlayPanel.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// Without a compositor's blur behind the window, the material is a nearly
// opaque fill so that text stays readable over any background.
constexpr double materialAlpha = 0.94;

QRectF lerp(const QRectF& a, const QRectF& b, double t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
        a.height() + (b.height() - a.height()) * t);
}

// Three box blurs of the alpha channel, close to a Gaussian of the given radius.
void blurAlpha(QImage& image, int radius)
{
    const int box = std::max(1, radius / 2);
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    auto alphaAt = [&](int x, int y) -> uchar& { return image.scanLine(y)[x * 4 + 3]; };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                line[x] = alphaAt(x, y);
            }
            int sum = 0;
            for (int x = -box; x <= box; ++x) {
                sum += line[std::clamp(x, 0, w - 1)];
            }
            for (int x = 0; x < w; ++x) {
                alphaAt(x, y) = static_cast<uchar>(sum / (2 * box + 1));
                sum += line[std::min(x + box + 1, w - 1)] - line[std::max(x - box, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                line[y] = alphaAt(x, y);
            }
            int sum = 0;
            for (int y = -box; y <= box; ++y) {
                sum += line[std::clamp(y, 0, h - 1)];
            }
            for (int y = 0; y < h; ++y) {
                alphaAt(x, y) = static_cast<uchar>(sum / (2 * box + 1));
                sum += line[std::min(y + box + 1, h - 1)] - line[std::max(y - box, 0)];
            }
        }
    }
}

} // namespace

// The body: the material, the paper layer and the border, under the bar.
class BlurSurface::Body : public QWidget
{
public:
    explicit Body(BlurSurface* surface)
        : QWidget(surface)
        , m_surface(surface)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double scale = m_surface->m_pulseScale;
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        const double r = m_surface->m_radius;
        QPainterPath body;
        body.addRoundedRect(QRectF(rect()), r, r);
        const QPalette& pal = palette();
        QColor material = OverlayColor::color(OverlayColor::Role::windowBackground, pal);
        material.setAlphaF(static_cast<float>(materialAlpha));
        painter.fillPath(body, material);
        if (m_surface->showsPaper()) {
            painter.fillPath(body, OverlayColor::color(OverlayColor::Role::textBackground, pal));
        }
        QPainterPath border;
        border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        painter.setPen(QPen(OverlayColor::color(OverlayColor::Role::separator, pal), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }

    void resizeEvent(QResizeEvent*) override
    {
        m_surface->m_bar->setGeometry(rect());
    }

private:
    BlurSurface* m_surface;
};

BlurSurface::BlurSurface(const QRect& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame);
    m_effect = new Body(this);
    m_bar = new OverlayActionBar(m_effect);
    placeBody(false);
}

BlurSurface::~BlurSurface() = default;

bool BlurSurface::showsPaper() const
{
    return OverlayGeometry::style().surface == OverlayStyle::Surface::paper;
}

BlurSurface::Shadow BlurSurface::shadow() const
{
    const auto& chrome = showsPaper() && m_currentShape == OverlayShape::panel ? OverlayStyle::SurfaceChrome::paper
                                                                               : OverlayStyle::SurfaceChrome::card;
    return Shadow { chrome.shadowOpacity, chrome.shadowRadius, -chrome.shadowOffset };
}

void BlurSurface::setBodyFrame(const QRectF& frame, double radius)
{
    m_bodyFrame = frame;
    m_radius = radius;
    m_effect->setGeometry(QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height())));
    m_effect->update();
    update();
    shapeWindow();
}

// The overlay's window takes the pointer only within the body's outline: the
// margin around it, where the shadow is drawn, lets the pointer through to the
// window below. Without a compositing manager that margin would also be drawn
// black; the window is then cut to the body's outline (and goes without its
// shadow, which needs a compositor anyway). Only a translucent window of its
// own has such a margin: an opaque window that shows the surface as one of its
// parts (the settings' preview) keeps its outline, or all of it but the
// surface would be cut away.
void BlurSurface::shapeWindow()
{
    QWidget* top = window();
    auto* panel = dynamic_cast<OverlayPanel*>(top);
    const bool cut = top != this && top->testAttribute(Qt::WA_TranslucentBackground)
        && !os::current().screens().showsTranslucency();
    if (!panel && !cut) {
        return;
    }
    const QRect body = m_effect->geometry();
    const QPoint offset = mapTo(top, QPoint(0, 0));
    WindowOutline& last = m_windowOutline;
    if (last.window != top || last.body != body || last.radius != m_radius || last.offset != offset) {
        last.region = OverlayGeometry::roundedRegion(QRectF(body), m_radius).translated(offset);
        last.body = body;
        last.radius = m_radius;
        last.offset = offset;
        last.window = top;
    }
    if (cut && top->mask() != last.region) {
        top->setMask(last.region);
    }
    if (panel) {
        panel->setDrawnOutline(last.region);
    }
}

void BlurSurface::placeBody(bool animated)
{
    const QSizeF size = m_bar->preferredSize(m_currentShape);
    const QRectF target(QPointF((width() - size.width()) * 0.5, (height() - size.height()) * 0.5), size);
    const double radius = OverlayGeometry::cornerRadius(m_currentShape);
    if (!animated) {
        m_morph.stop();
        setBodyFrame(target, radius);
        return;
    }
    const QRectF from = m_bodyFrame;
    const double fromRadius = m_radius;
    m_morph.start(morphDuration, OverlayAnimation::Curve::easeOut, [this, from, fromRadius, target, radius](double t) {
        setBodyFrame(lerp(from, target, t), fromRadius + (radius - fromRadius) * t);
    });
}

void BlurSurface::morph(OverlayShape shape, bool animated)
{
    m_currentShape = shape;
    placeBody(animated);
}

void BlurSurface::setActions(const QList<OverlayAction>& actions)
{
    m_bar->updateActions(actions);
    placeBody(false);
}

void BlurSurface::setGrid(const QList<OverlayAction>& grid)
{
    m_bar->updateGrid(grid);
    placeBody(false);
}

void BlurSurface::setMessage(const std::optional<OverlayMessage>& message)
{
    m_bar->updateMessage(message);
    placeBody(false);
}

std::optional<OverlayMessage> BlurSurface::currentMessage() const
{
    return m_bar->message();
}

OverlayMessageTools BlurSurface::messageTools() const
{
    return m_bar->messageTools();
}

void BlurSurface::setMessageTools(const OverlayMessageTools& tools)
{
    m_bar->setMessageTools(tools);
}

void BlurSurface::setPinned(bool pinned)
{
    m_bar->setPinned(pinned);
}

QSizeF BlurSurface::preferredSize(OverlayShape shape) const
{
    return m_bar->preferredSize(shape);
}

std::optional<QString> BlurSurface::actionID(const QPoint& point) const
{
    return m_bar->actionID(m_bar->mapFrom(this, point));
}

std::optional<QRect> BlurSurface::actionFrame(const QString& id) const
{
    const auto frame = m_bar->actionFrame(id);
    if (!frame) {
        return std::nullopt;
    }
    return QRect(m_bar->mapTo(this, frame->topLeft()), frame->size());
}

std::optional<OverlayAction> BlurSurface::action(const QString& id) const
{
    return m_bar->action(id);
}

QRect BlurSurface::contentFrame() const
{
    return m_effect->geometry();
}

bool BlurSurface::isDragHandle(const QPoint& point) const
{
    return m_bar->isDragHandle(m_bar->mapFrom(this, point));
}

void BlurSurface::setHighlight(const std::optional<QString>& id)
{
    m_bar->setHighlight(id);
}

void BlurSurface::confirmAction(const QString& id)
{
    m_bar->confirm(id);
}

void BlurSurface::applyStyle()
{
    m_bar->applyStyle();
    placeBody(false);
}

void BlurSurface::playFeedback(FeedbackKind kind)
{
    if (kind == FeedbackKind::appear) {
        return;
    }
    const bool success = kind == FeedbackKind::success;
    const double peak = success ? 1.1 : 0.94;
    const auto half = success ? successPulse : failurePulse;
    // There and back again: the whole pulse takes twice the one-way time.
    m_pulse.start(2 * half, OverlayAnimation::Curve::linear, [this, peak](double t) {
        const double wave = t < 0.5 ? t * 2 : (1 - t) * 2;
        m_pulseScale = 1 + (peak - 1) * wave;
        m_effect->update();
        update();
    });
}

void BlurSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_morph.isRunning()) {
        placeBody(false);
    }
}

void BlurSurface::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_effect->update();
        update();
    }
}

QImage BlurSurface::blurredShadow(const QSize& size, double radius, const Shadow& shadow)
{
    const int spread = static_cast<int>(std::ceil(shadow.radius * 2));
    QImage image(size + QSize(2 * spread, 2 * spread), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(spread, spread), QSizeF(size)), radius, radius);
        QColor black(0, 0, 0);
        black.setAlphaF(shadow.opacity);
        painter.fillPath(path, black);
    }
    blurAlpha(image, static_cast<int>(std::round(shadow.radius)));
    return image;
}

QImage BlurSurface::shadowPicture(const QSizeF& size, double radius, const Shadow& shadow) const
{
    const int spread = static_cast<int>(std::ceil(shadow.radius * 2));
    const QSize exact(qRound(size.width()), qRound(size.height()));
    if (exact.isEmpty()) {
        return {};
    }
    // Beyond the corner and the blur's reach (three passes of its box) every
    // column of a straight edge is the same.
    const int corner = static_cast<int>(std::ceil(radius));
    const int reach = 3 * std::max(1, static_cast<int>(std::round(shadow.radius)) / 2);
    const int margin = spread + corner + reach; // of the image, on each side
    const int limit = 2 * corner + 2 * reach + 4; // of the body
    const QSize sized(std::min(exact.width(), limit), std::min(exact.height(), limit));
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(sized.width())
                            .arg(sized.height())
                            .arg(radius)
                            .arg(shadow.radius)
                            .arg(shadow.opacity);
    auto found = m_shadows.constFind(key);
    if (found == m_shadows.constEnd()) {
        // A pulse or a morph passes many sizes: keep a handful.
        if (m_shadows.size() >= 16) {
            m_shadows.clear();
        }
        ++m_shadowsBlurred;
        found = m_shadows.insert(key, blurredShadow(sized, radius, shadow));
    }
    const QImage& source = *found;
    if (sized == exact) {
        return source;
    }
    // Stretch the uniform middle: three spans an axis that grew, one otherwise.
    const QSize target = exact + QSize(2 * spread, 2 * spread);
    auto spans = [margin](int from, int to) {
        QList<std::pair<std::pair<int, int>, std::pair<int, int>>> result;
        if (from == to) {
            result.append({ { 0, from }, { 0, to } });
        } else {
            result.append({ { 0, margin }, { 0, margin } });
            result.append({ { margin, from - 2 * margin }, { margin, to - 2 * margin } });
            result.append({ { from - margin, margin }, { to - margin, margin } });
        }
        return result;
    };
    QImage picture(target, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& [sourceX, targetX] : spans(source.width(), target.width())) {
        for (const auto& [sourceY, targetY] : spans(source.height(), target.height())) {
            painter.drawImage(QRect(targetX.first, targetY.first, targetX.second, targetY.second), source,
                QRect(sourceX.first, sourceY.first, sourceX.second, sourceY.second));
        }
    }
    return picture;
}

void BlurSurface::paintEvent(QPaintEvent*)
{
    if (m_bodyFrame.isEmpty()) {
        return;
    }
    QPainter painter(this);
    const Shadow s = shadow();
    const double scale = m_pulseScale;
    const QSizeF size = m_bodyFrame.size() * scale;
    const QRectF frame(m_bodyFrame.center() - QPointF(size.width() / 2, size.height() / 2), size);
    const QImage image = shadowPicture(frame.size(), m_radius * scale, s);
    const double spread = std::ceil(s.radius * 2);
    painter.drawImage(QPointF(frame.x() - spread, frame.y() - spread + s.offset), image);
}

namespace GlassSurfaceFactory
{

bool isLiquidGlassAvailable()
{
    return false;
}

std::unique_ptr<GlassSurface> make(const OverlayStyle& style, const QRect& frame)
{
    Q_UNUSED(style); // every style is drawn by the blur surface here
    return std::make_unique<BlurSurface>(frame);
}

} // namespace GlassSurfaceFactory

} // namespace qelt
