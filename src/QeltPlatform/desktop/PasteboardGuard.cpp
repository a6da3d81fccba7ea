#include "QeltPlatform/desktop/PasteboardGuard.h"

#include "QeltPlatform/os/ObserverList.h"
#include "QeltPlatform/os/Platform.h"

namespace qelt::PasteboardGuard
{

namespace
{
constexpr auto kPollInterval = std::chrono::milliseconds(15);
// Main thread only, as every borrow.
quint64 borrows = 0;
os::ObserverList<quint64> beforeBorrow;

// What watches over the pasteboard settle before a borrow reads it.
void settleWatches(quint64 borrow)
{
    beforeBorrow.notify(borrow);
}
} // namespace

quint64 borrowCount()
{
    return borrows;
}

quint64 addBeforeBorrow(std::function<void(quint64 borrow)> handler)
{
    return beforeBorrow.add(std::move(handler));
}

void removeBeforeBorrow(quint64 key)
{
    beforeBorrow.remove(key);
}

namespace
{
Snapshot snapshotOf(const QList<os::PasteboardItem>& items, qint64 changeCount)
{
    Snapshot result;
    for (const auto& item : items) {
        os::PasteboardItem saved;
        for (const auto& [type, bytes] : item.data) {
            // A type listed twice keeps its later data, in its first place.
            auto existing = std::find_if(
                saved.data.begin(), saved.data.end(), [&type](const auto& entry) { return entry.first == type; });
            if (existing != saved.data.end()) {
                existing->second = bytes;
            } else {
                saved.data.append({ type, bytes });
            }
        }
        result.items.append(saved);
    }
    result.changeCount = changeCount;
    return result;
}
} // namespace

Snapshot snapshot(os::Pasteboard& pasteboard)
{
    settleWatches(borrows + 1);
    ++borrows;
    const QList<os::PasteboardItem> items = pasteboard.items();
    return snapshotOf(items, pasteboard.changeCount());
}

QCoro::Task<std::optional<Snapshot>> save(os::Pasteboard& pasteboard, CancelToken token)
{
    settleWatches(borrows + 1);
    ++borrows;
    const quint64 borrow = borrows;
    // A copy that lands while the content is read would leave it half the
    // old content and half the new: it is read again.
    constexpr int kReads = 3;
    for (int read = 0; read < kReads; ++read) {
        if (read > 0) {
            settleWatches(borrow);
        }
        const qint64 changeCount = pasteboard.changeCount();
        const auto items = co_await pasteboard.readItems(readTimeout, token);
        if (!items || token.isCancelled()) {
            co_return std::nullopt;
        }
        if (pasteboard.changeCount() == changeCount) {
            co_return snapshotOf(*items, changeCount);
        }
    }
    co_return std::nullopt;
}

void restore(const Snapshot& snapshot, os::Pasteboard& pasteboard)
{
    if (snapshot.items.isEmpty()) {
        pasteboard.clearContents();
        return;
    }
    pasteboard.writeItems(snapshot.items);
}

void writeTransient(const QString& text, os::Pasteboard& pasteboard)
{
    os::PasteboardItem item;
    item.data.append({ os::PasteboardTypes::plainText, text.toUtf8() });
    item.data.append({ os::PasteboardTypes::transient, QByteArray() });
    item.data.append({ os::PasteboardTypes::kdePasswordManagerHint, QByteArrayLiteral("secret") });
    pasteboard.writeItems({ item });
}

QCoro::Task<bool> waitForChange(qint64 changeCount, Duration timeout, os::Pasteboard& pasteboard, CancelToken token)
{
    auto& platform = os::current();
    const auto deadline = platform.clock().now() + timeout;
    while (platform.clock().now() < deadline) {
        if (pasteboard.changeCount() != changeCount) {
            co_return true;
        }
        if (token.isCancelled()) {
            break;
        }
        co_await platform.scheduler().sleep(kPollInterval, token);
    }
    co_return pasteboard.changeCount() != changeCount;
}

} // namespace qelt::PasteboardGuard
