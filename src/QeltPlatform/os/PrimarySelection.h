#pragma once

// The selection the user made last, anywhere on the desktop (on X11 the
// PRIMARY selection). Reading it needs no key event and leaves the clipboard
// alone, which makes it the safe way to get a terminal's selection. Its owner
// keeps it after a deselect in some toolkits, so a reader trusts it only when
// it changed recently and belongs to the application in front.

#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qelt::os
{

class PrimarySelection
{
public:
    virtual ~PrimarySelection() = default;

    // When the selection last got a new owner (or its owner claimed it again
    // for a new selection), on the platform clock; nothing when unknown.
    virtual std::optional<TimePoint> lastChange() = 0;
    // How many times the selection got a new owner (or its owner claimed it
    // again) since this object was made, as far as heard so far: a change
    // stamped with an older time than the look before it still counts.
    virtual quint64 changeCount() = 0;
    // Whether its owner is the application of the focused window.
    virtual bool isOwnedByFrontApplication() = 0;
    // Its text, waiting at most the time-out for the owner to answer. Nothing
    // when it holds no text, the owner does not answer, or the token is
    // cancelled first.
    virtual QCoro::Task<std::optional<QString>> readText(Duration timeout, CancelToken token = {}) = 0;
};

} // namespace qelt::os
