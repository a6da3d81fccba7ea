#pragma once

// The CLIPBOARD selection through Qt. Every format the owner offers is read
// and written back byte for byte, except the targets that are not data and
// Qt's own image alias (which would make Qt advertise image formats it cannot
// deliver). X11
// has no change count: ours counts changes of owner, our own writes included.
// One limit of Qt: it serves the targets UTF8_STRING, STRING, TEXT and
// text/plain from one value, so an owner whose text/plain differed from its
// UTF8_STRING (GTK sends CRLF line breaks there) gets UTF8_STRING's bytes back
// under text/plain. Plain text is read with LF line ends whatever the owner
// sent; the asynchronous reads of another owner's text, and of all it holds,
// go through our own connection, as Qt's own read holds up the main thread
// until the owner has handed over all of it (up to 5 s for each format when
// it does not answer at all).

#include "QeltPlatform/os/ObserverList.h"
#include "QeltPlatform/os/Pasteboard.h"
#include "QeltPlatform/os/x11/X11SelectionText.h"

#include <QObject>

#include <memory>

namespace qelt::os::x11
{

class X11Clipboard final : public QObject, public Pasteboard
{
    Q_OBJECT
public:
    X11Clipboard();
    ~X11Clipboard() override;

    qint64 changeCount() const override;
    QList<PasteboardItem> items() const override;
    // The formats and bytes Qt's own read would give, as items() has them.
    QCoro::Task<std::optional<QList<PasteboardItem>>> readItems(
        Duration timeout, CancelToken token = {}, FormatFilter wanted = {}) override;
    void clearContents() override;
    void writeItems(const QList<PasteboardItem>& items) override;
    std::optional<QString> plainText() const override;
    QCoro::Task<std::optional<QString>> readPlainText(Duration timeout, CancelToken token = {}) override;
    std::optional<QByteArray> dataForType(const QString& type) const override;
    std::optional<QImage> anyImage() const override;
    int fetchCount() const override
    {
        return *m_fetchCount;
    }
    // The selection's owner is a window of the client that made one of the
    // process's listed windows.
    bool isOwnedBy(qint32 pid) const override;
    // Told by the X server's notices of a new owner, read up to now.
    std::optional<ServerTime> claimDate() const override;
    quint64 addChangeObserver(std::function<void()> handler) override;
    void removeChangeObserver(quint64 key) override;

    // Whether another client's target carries the selection's content, as
    // opposed to the conventions' meta targets, the ones that make the owner
    // act (DELETE) and the ones that describe the owner.
    static bool isDataTarget(const QString& target);
    static bool isSkippedFormat(const QString& format);

private:
    // The platform may be made before the application object: watch the
    // clipboard from the first use on.
    void watch() const;
    // The count moved: the observers hear of it on the event loop's next turn.
    void changed() const;
    // The last claim the X server told of: its owner and its date.
    struct Claim {
        unsigned long owner = 0;
        quint32 dated = 0;
    };
    std::optional<Claim> m_claim;
    quint64 m_claimHandler = 0;
    mutable bool m_watching = false;
    ObserverList<> m_changeObservers;
    mutable qint64 m_changeCount = 0;
    std::shared_ptr<int> m_fetchCount = std::make_shared<int>(0);
    std::shared_ptr<bool> m_readingOurOwn = std::make_shared<bool>(false);
    X11SelectionText m_text { "CLIPBOARD", "_QELT_CLIPBOARD" };
    X11SelectionText m_saving { "CLIPBOARD", "_QELT_CLIPBOARD_SAVE" };
};

} // namespace qelt::os::x11
