#pragma once

#include <QRectF>

namespace qelt
{

// A window of ours that a message keeps clear of, and the commands in it the
// message came from, which it never covers; both in the global space.
struct OverlayBeside {
    QRectF window;
    QRectF commands;

    bool operator==(const OverlayBeside&) const = default;
};

} // namespace qelt
