#include "QeltPlatform/overlay/OverlayGeometry.h"

#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qelt::OverlayGeometry
{

namespace
{

std::optional<OverlayStyle>& liveStyle()
{
    static std::optional<OverlayStyle> style;
    return style;
}

std::shared_ptr<const TextMeasurer>& liveMeasurer()
{
    static std::shared_ptr<const TextMeasurer> measurer = std::make_shared<QtTextMeasurer>();
    return measurer;
}

} // namespace

const OverlayStyle& style()
{
    auto& live = liveStyle();
    if (!live) {
        live = OverlayStyleSetting::load();
    }
    return *live;
}

void setStyle(const OverlayStyle& style)
{
    liveStyle() = style;
}

const TextMeasurer& measurer()
{
    return *liveMeasurer();
}

void setMeasurer(std::shared_ptr<const TextMeasurer> measurer)
{
    liveMeasurer() = measurer ? std::move(measurer) : std::make_shared<QtTextMeasurer>();
}

double iconSize()
{
    return style().metrics().iconSize;
}

double buttonWidth()
{
    return style().metrics().buttonWidth;
}

double capsuleHeight()
{
    return style().metrics().capsuleHeight;
}

OverlayStyle::SurfaceChrome chrome()
{
    return style().chrome();
}

double textPadding()
{
    return chrome().textPadding;
}

QSizeF size(OverlayShape shape, int actionCount)
{
    if (shape == OverlayShape::panel) {
        return QSizeF(panelWidth, panelHeight);
    }
    const int n = std::max(actionCount, 1);
    const auto c = chrome();
    return QSizeF(n * buttonWidth() + (n - 1) * c.capsuleButtonGap + 2 * c.capsuleInset, capsuleHeight());
}

QSizeF textSize(const StyledText& text)
{
    const double p = textPadding();
    const QSizeF measured = measurer().measure(text, textMaxWidth - 2 * p - textFieldSlack);
    const double width = std::clamp(std::ceil(measured.width()) + textFieldSlack + 2 * p, textMinWidth, textMaxWidth);
    const double height
        = std::clamp(std::ceil(measured.height()) + textHeightSlack + 2 * p, capsuleHeight(), textMaxHeight);
    return QSizeF(width, height);
}

QSizeF rawTextSize(const StyledText& text, double maxWidth)
{
    const QSizeF measured = measurer().measure(text, std::max(maxWidth - textFieldSlack, 1.0));
    return QSizeF(std::ceil(measured.width()) + 6, std::ceil(measured.height()) + 1);
}

double centeredTop(double contentHeight, double visibleHeight)
{
    const double top = (visibleHeight - contentHeight) * 0.5;
    return std::isnan(top) || top < 0 ? 0 : top;
}

double cornerRadius(OverlayShape shape)
{
    const auto c = chrome();
    return shape == OverlayShape::panel ? c.cornerRadius : capsuleHeight() * c.capsuleCornerRatio;
}

QRegion roundedRegion(const QRectF& rect, double radius)
{
    QPainterPath outline;
    outline.addRoundedRect(rect, radius, radius);
    return QRegion(outline.toFillPolygon().toPolygon());
}

} // namespace qelt::OverlayGeometry
