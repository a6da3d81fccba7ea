#pragma once

// The screen images of a multi-screen capture stacked into one tall PNG, the
// first at the top, every image scaled to the width of the first readable one,
// at most 32,000 pixels high.

#include <QByteArray>
#include <QList>

#include <optional>

namespace qelt::SegmentStacker
{

inline constexpr int maxHeight = 32000;

// None when there is nothing to show or keep.
std::optional<QByteArray> stackedPNG(const QList<QByteArray>& segments);

} // namespace qelt::SegmentStacker
