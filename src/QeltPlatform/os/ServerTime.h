#pragma once

// A time on the display server's clock, by which it dates input events and
// the claims of the pasteboard: milliseconds in 32 bits that wrap around about
// every 49 days, compared across the wrap.

#include <QtGlobal>

namespace qelt::os
{

struct ServerTime {
    quint32 ms = 0;

    // Whether this comes before `other` (the two less than 24 days apart).
    bool before(ServerTime other) const
    {
        return qint32(ms - other.ms) < 0;
    }
    bool operator==(const ServerTime&) const = default;
};

} // namespace qelt::os
