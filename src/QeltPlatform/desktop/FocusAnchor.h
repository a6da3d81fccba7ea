#pragma once

// A place for a panel that belongs to the focused input: the caret or the
// selection, the focused element, its window, the mouse or the screen, the
// first that can be found. Always gives a rectangle, in the global space.

#include "QeltPlatform/os/Accessibility.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qelt
{

namespace FocusAnchor
{

enum class Source {
    caret,
    focusedElement,
    window,
    mouse,
    screen,
};
QString rawValue(Source source);
std::optional<Source> sourceFromRawValue(const QString& text);

struct Located {
    QRectF rect;
    Source source = Source::screen;
    bool operator==(const Located&) const = default;
};

inline constexpr double windowBottomInset = 56;

Located locate(std::optional<qint32> pid);
// The same, with the accessibility questions asked where they belong
// (os::Accessibility::run) and the answer placed here.
QCoro::Task<Located> locateAsync(std::optional<qint32> pid);
// The element's "AXPosition" and "AXSize" in the global space; nothing unless
// both read and both sides are positive.
std::optional<QRectF> frame(const os::ElementRef& element);
bool isUsable(const QRectF& rect);
bool isUsable(const QRectF& rect, const QList<QRectF>& screens);

} // namespace FocusAnchor

} // namespace qelt
