#pragma once

// Borrowing the user's pasteboard without leaving a trace: save everything on
// it, put it back, write a result as transient text, and wait until another
// application has written to it.

#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/Pasteboard.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace qelt::PasteboardGuard
{

struct Snapshot {
    QList<os::PasteboardItem> items;
    qint64 changeCount = 0;
    bool operator==(const Snapshot&) const = default;
};

// Each snapshot begins a borrow of the pasteboard.
Snapshot snapshot(os::Pasteboard& pasteboard);
// The same, read without holding up the main thread while the application
// that holds the pasteboard hands its content over (a quit, or anything else
// the user does, is served meanwhile): it gets readTimeout for each answer.
// Nothing when it did not hand everything over in time, the pasteboard kept
// changing while it was read, or the token was cancelled first: the
// pasteboard could not be given back then, and the borrow must go no further.
QCoro::Task<std::optional<Snapshot>> save(os::Pasteboard& pasteboard, CancelToken token = {});
// How many borrows have begun: a watch over the pasteboard (LateCopy) stands
// aside once another one has.
quint64 borrowCount();
// Runs right before each borrow begins, and before each read of a save, with
// the number of that borrow (borrowCount() once it has begun): a watch over
// the pasteboard puts back a late copy of ours that it can tell at once, so
// that the borrow does not take it for the user's content. Returns a key for
// removal.
quint64 addBeforeBorrow(std::function<void(quint64 borrow)> handler);
void removeBeforeBorrow(quint64 key);
void restore(const Snapshot& snapshot, os::Pasteboard& pasteboard);
// One item: the text as plain text, plus the markers that ask clipboard
// managers not to record it.
void writeTransient(const QString& text, os::Pasteboard& pasteboard);
// How long another application gets to hand over the text of a copy it has
// made: as long as Qt's own read of the clipboard waits.
inline constexpr Duration readTimeout = std::chrono::seconds(5);

// True as soon as the change count differs from the given one; false when the
// time-out passes (or the token is cancelled) first. Polls every 15 ms.
QCoro::Task<bool> waitForChange(
    qint64 changeCount, Duration timeout, os::Pasteboard& pasteboard, CancelToken token = {});

} // namespace qelt::PasteboardGuard
