#include "QeltPlatform/desktop/PasteboardGuard.h"

#include "QeltPlatform/os/Platform.h"

namespace qelt::PasteboardGuard
{

namespace
{
constexpr auto kPollInterval = std::chrono::milliseconds(15);
// Main thread only, as every borrow.
quint64 borrows = 0;
} // namespace

quint64 borrowCount()
{
    return borrows;
}

Snapshot snapshot(os::Pasteboard& pasteboard)
{
    ++borrows;
    Snapshot result;
    for (const auto& item : pasteboard.items()) {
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
    result.changeCount = pasteboard.changeCount();
    return result;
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
