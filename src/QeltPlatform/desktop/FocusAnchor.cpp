#include "QeltPlatform/desktop/FocusAnchor.h"

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/desktop/SelectionBounds.h"
#include "QeltPlatform/os/Platform.h"

namespace qelt::FocusAnchor
{

namespace
{
struct SourceName {
    Source source;
    const char* raw;
};
constexpr SourceName kSourceNames[] = {
    { Source::caret, "caret" },
    { Source::focusedElement, "focusedElement" },
    { Source::window, "window" },
    { Source::mouse, "mouse" },
    { Source::screen, "screen" },
};

// Carets are often 0 or 1 point wide; give them a width a panel can aim at.
QRectF widened(QRectF rect)
{
    if (rect.width() <= 2) {
        rect.setWidth(2);
    }
    return rect;
}
} // namespace

QString rawValue(Source source)
{
    for (const auto& entry : kSourceNames) {
        if (entry.source == source) {
            return QString::fromLatin1(entry.raw);
        }
    }
    return {};
}

std::optional<Source> sourceFromRawValue(const QString& text)
{
    for (const auto& entry : kSourceNames) {
        if (text == QLatin1String(entry.raw)) {
            return entry.source;
        }
    }
    return std::nullopt;
}

std::optional<QRectF> frame(const os::ElementRef& element)
{
    const auto position = AX::copyValue(element, AXAttribute::position);
    const auto size = AX::copyValue(element, AXAttribute::size);
    const auto* point = position ? std::get_if<QPointF>(&*position) : nullptr;
    const auto* extent = size ? std::get_if<QSizeF>(&*size) : nullptr;
    if (!point || !extent || extent->width() <= 0 || extent->height() <= 0) {
        return std::nullopt;
    }
    return SelectionBounds::convertFromAXSpace(QRectF(*point, *extent));
}

bool isUsable(const QRectF& rect, const QList<QRectF>& screens)
{
    if (rect.height() <= 0 || screens.isEmpty()) {
        return false;
    }
    const QRectF probe = widened(rect);
    for (const auto& screen : screens) {
        if (probe.intersects(screen)) {
            return true;
        }
    }
    return false;
}

bool isUsable(const QRectF& rect)
{
    QList<QRectF> frames;
    for (const auto& screen : os::current().screens().screens()) {
        frames.append(screen.frame);
    }
    return isUsable(rect, frames);
}

Located locate(std::optional<qint32> pid)
{
    if (const auto caret = SelectionBounds::axSelectionRect(false); caret && caret->height() > 0) {
        return { widened(*caret), Source::caret };
    }

    const auto focused = AX::focusedElement();
    if (focused) {
        if (const auto box = frame(focused); box && isUsable(*box)) {
            return { widened(*box), Source::focusedElement };
        }
    }

    // The element's own window decides when it has one; only without it is the
    // application's focused window asked.
    auto window = AX::element(focused, AXAttribute::window);
    if (!window && pid) {
        window = AX::element(os::current().accessibility().applicationElement(*pid), AXAttribute::focusedWindow);
    }
    if (window) {
        if (const auto box = frame(window); box && isUsable(*box)) {
            return { QRectF(box->center().x() - 1, box->y() + windowBottomInset, 2, 1), Source::window };
        }
    }

    auto& screens = os::current().screens();
    const QPointF mouse = screens.mouseLocation();
    if (isUsable(QRectF(mouse.x() - 1, mouse.y() - 1, 2, 2))) {
        return { QRectF(mouse.x() - 1, mouse.y() - 6, 2, 12), Source::mouse };
    }

    auto screen = screens.mainScreen();
    if (!screen) {
        const auto all = screens.screens();
        if (!all.isEmpty()) {
            screen = all.first();
        }
    }
    if (!screen) {
        return { QRectF(), Source::screen };
    }
    const QRectF visible = screen->visibleFrame;
    return { QRectF(visible.center().x() - 1, visible.y() + visible.height() / 4, 2, 1), Source::screen };
}

} // namespace qelt::FocusAnchor
