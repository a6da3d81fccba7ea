#pragma once

// The general pasteboard (on X11 the CLIPBOARD selection): items of typed
// bytes and a change count that moves with every new owner, ours included.

#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/ServerTime.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace qelt::os
{

struct PasteboardItem {
    // (type, bytes) in the order the item lists its types.
    QList<std::pair<QString, QByteArray>> data;
    bool operator==(const PasteboardItem&) const = default;
};

namespace PasteboardTypes
{
inline const QString plainText = QStringLiteral("text/plain");
inline const QString png = QStringLiteral("image/png");
// Tells clipboard managers not to record the entry.
inline const QString transient = QStringLiteral("org.nspasteboard.TransientType");
// The Linux managers' own convention for the same wish ("secret").
inline const QString kdePasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
} // namespace PasteboardTypes

class Pasteboard
{
public:
    virtual ~Pasteboard() = default;

    virtual qint64 changeCount() const = 0;
    // Every item with every type the item offers that yields data.
    virtual QList<PasteboardItem> items() const = 0;
    // The same items, read without holding up the main thread while another
    // application hands them over: its owner gets at most the time-out for
    // each answer. Nothing when the owner does not hand everything over in
    // time, or the token is cancelled first. Where `wanted` is given, only
    // the formats it takes are asked for (an owner may make each anew).
    using FormatFilter = std::function<bool(const QString& format)>;
    virtual QCoro::Task<std::optional<QList<PasteboardItem>>> readItems(
        Duration timeout, CancelToken token = {}, FormatFilter wanted = {})
        = 0;
    virtual void clearContents() = 0;
    // Writes the items in one write; we own the pasteboard afterwards.
    virtual void writeItems(const QList<PasteboardItem>& items) = 0;
    virtual std::optional<QString> plainText() const = 0;
    // The same text, read without holding up the main thread while another
    // application hands it over (a large copy comes in pieces): its owner
    // gets at most the time-out. Nothing when the pasteboard holds no text,
    // its owner does not answer in time, or the token is cancelled first.
    virtual QCoro::Task<std::optional<QString>> readPlainText(Duration timeout, CancelToken token = {}) = 0;
    virtual std::optional<QByteArray> dataForType(const QString& type) const = 0;
    // An image from whatever image representation the pasteboard offers.
    virtual std::optional<QImage> anyImage() const = 0;
    // Whether the process `pid` owns the content now (on X11: the client
    // that owns the selection is the one of that process's windows); false
    // when that is not known. Asks no one to hand anything over.
    virtual bool isOwnedBy(qint32 pid) const = 0;
    // When the owner of the content dated its claim, by the display server's
    // clock (InputMonitor::serverNow): a toolkit dates it by the event that
    // asked for the copy, or by the moment it was made. Nothing where that is
    // not known, or the content is ours. Every claim made until now counts.
    virtual std::optional<ServerTime> claimDate() const = 0;
    // How often other applications fetched the content we wrote last; reset
    // by every write. Lets a paste wait until its target has taken our data.
    virtual int fetchCount() const = 0;

    // The handler runs on the main thread after the change count has moved
    // (another application's write as it is announced, or one of ours), never
    // inside the write that moved it. Returns a key for removal.
    virtual quint64 addChangeObserver(std::function<void()> handler) = 0;
    virtual void removeChangeObserver(quint64 key) = 0;

protected:
    // The items with only the formats `wanted` takes (all of them where it is
    // not given), and no item left without any.
    static QList<PasteboardItem> withFormats(QList<PasteboardItem> items, const FormatFilter& wanted)
    {
        if (!wanted) {
            return items;
        }
        for (PasteboardItem& item : items) {
            item.data.removeIf([&wanted](const auto& typed) { return !wanted(typed.first); });
        }
        items.removeIf([](const PasteboardItem& item) { return item.data.isEmpty(); });
        return items;
    }
};

} // namespace qelt::os
