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

// An element's "AXPosition" and "AXSize" as accessibility reports them.
std::optional<QRectF> axFrame(const os::ElementRef& element)
{
    const auto position = AX::copyValue(element, AXAttribute::position);
    const auto size = AX::copyValue(element, AXAttribute::size);
    const auto* point = position ? std::get_if<QPointF>(&*position) : nullptr;
    const auto* extent = size ? std::get_if<QSizeF>(&*size) : nullptr;
    if (!point || !extent || extent->width() <= 0 || extent->height() <= 0) {
        return std::nullopt;
    }
    return QRectF(*point, *extent);
}

// What accessibility shows of the focus, in its own top-left space: the
// caret or selection, else the focused element, else its window, the first
// that lies on a screen. A unit of accessibility work: the screens come in
// as frames in that same space.
struct Sighting {
    QRectF rect;
    Source source = Source::caret;
};

std::optional<Sighting> sight(std::optional<qint32> pid, const QList<QRectF>& screensTopLeft)
{
    const auto focused = AX::focusedElement();
    if (const auto caret = SelectionBounds::axSelectionBounds(focused, false); caret && caret->height() > 0) {
        return Sighting { *caret, Source::caret };
    }
    if (focused) {
        if (const auto box = axFrame(focused); box && isUsable(*box, screensTopLeft)) {
            return Sighting { *box, Source::focusedElement };
        }
    }
    // The element's own window decides when it has one; only without it is the
    // application's focused window asked.
    auto window = AX::element(focused, AXAttribute::window);
    if (!window && pid) {
        window = AX::element(os::current().accessibility().applicationElement(*pid), AXAttribute::focusedWindow);
    }
    if (window) {
        if (const auto box = axFrame(window); box && isUsable(*box, screensTopLeft)) {
            return Sighting { *box, Source::window };
        }
    }
    return std::nullopt;
}

QList<QRectF> screensTopLeft()
{
    auto& screens = os::current().screens();
    QList<QRectF> frames;
    for (const auto& screen : screens.screens()) {
        frames.append(screens.toTopLeft(screen.frame));
    }
    return frames;
}

// A sighting in the global space, or the mouse, or the screen.
Located place(const std::optional<Sighting>& sighting)
{
    if (sighting) {
        const QRectF rect = SelectionBounds::convertFromAXSpace(sighting->rect);
        if (sighting->source == Source::window) {
            return { QRectF(rect.center().x() - 1, rect.y() + windowBottomInset, 2, 1), Source::window };
        }
        return { widened(rect), sighting->source };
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
    const auto box = axFrame(element);
    return box ? std::optional(SelectionBounds::convertFromAXSpace(*box)) : std::nullopt;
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
    return place(sight(pid, screensTopLeft()));
}

QCoro::Task<Located> locateAsync(std::optional<qint32> pid)
{
    // Named, not a temporary of the co_await: GCC 12 destroys such a
    // temporary twice.
    const auto look = [pid, screens = screensTopLeft()] { return sight(pid, screens); };
    const auto sighting = co_await os::current().accessibility().run(look);
    co_return place(sighting);
}

} // namespace qelt::FocusAnchor
