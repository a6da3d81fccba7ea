#include "QeltPlatform/os/x11/X11Clipboard.h"

#include "QeltPlatform/os/x11/X11Connection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>

#include <algorithm>

#include <qpa/qplatformnativeinterface.h>

namespace qelt::os::x11
{

namespace
{

// Text read from the clipboard has LF line ends whoever sent it. Looked for
// first: a large text mostly has no CR, and a search for the pair costs more
// than one for a character.
QString withLineFeeds(QString text)
{
    if (text.contains(QChar(u'\r'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    return text;
}

// Our data on the clipboard; counts the fetches of other applications, so
// that a paste can wait until its target has taken the result.
class TrackedMimeData final : public QMimeData
{
public:
    TrackedMimeData(std::shared_ptr<int> fetches, std::shared_ptr<bool> readingOurOwn)
        : m_fetches(std::move(fetches))
        , m_readingOurOwn(std::move(readingOurOwn))
    {
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (!*m_readingOurOwn) {
            ++*m_fetches;
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<int> m_fetches;
    std::shared_ptr<bool> m_readingOurOwn;
};

QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Reads through Qt count as our own, not as a fetch by another application.
class OwnRead
{
public:
    explicit OwnRead(bool& flag)
        : m_flag(flag)
        , m_previous(flag)
    {
        m_flag = true;
    }
    ~OwnRead()
    {
        m_flag = m_previous;
    }

private:
    bool& m_flag;
    bool m_previous;
};

// Qt takes the selection with the time of the last event it has handled. A
// client that took it after that time (xclip takes it at the server's current
// time, an application at its own key press) keeps it: the server ignores our
// request, Qt only warns, and a paste would insert that client's content. The
// server's current time always wins, so Qt is given it before every write. It
// is read on our own connection: Qt's own reading could take another Qt
// application's older announcement still waiting in its queue for the answer.
void bringSelectionTimeUpToDate()
{
    auto* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!native || !screen) {
        return;
    }
    using SetAppTime = void (*)(QScreen*, quint32);
    // Qt hands every screen function out under one generic type.
    const auto setAppTime = reinterpret_cast<SetAppTime>(
        reinterpret_cast<void (*)()>(native->nativeResourceFunctionForScreen("setapptime")));
    const std::optional<unsigned long> now = X11Connection::instance().serverTime();
    if (setAppTime && now) {
        setAppTime(screen, quint32(*now));
    }
}

} // namespace

X11Clipboard::X11Clipboard() = default;

void X11Clipboard::watch() const
{
    if (m_watching) {
        return;
    }
    auto* cb = clipboard();
    if (!cb) {
        return;
    }
    m_watching = true;
    connect(cb, &QClipboard::changed, this, [this, cb](QClipboard::Mode mode) {
        // Our own writes are counted when they are made.
        if (mode == QClipboard::Clipboard && !cb->ownsClipboard()) {
            ++m_changeCount;
            changed();
        }
    });
}

void X11Clipboard::changed() const
{
    if (m_changeObservers.empty()) {
        return;
    }
    QMetaObject::invokeMethod(
        const_cast<X11Clipboard*>(this), [this] { m_changeObservers.notify(); }, Qt::QueuedConnection);
}

quint64 X11Clipboard::addChangeObserver(std::function<void()> handler)
{
    watch();
    return m_changeObservers.add(std::move(handler));
}

void X11Clipboard::removeChangeObserver(quint64 key)
{
    m_changeObservers.remove(key);
}

qint64 X11Clipboard::changeCount() const
{
    watch();
    return m_changeCount;
}

bool X11Clipboard::isDataTarget(const QString& target)
{
    // An owner answers these with something else than its content, and some
    // act on them: asked for DELETE, xsel deletes what it holds. They are
    // never asked for, and never written back.
    static constexpr QLatin1StringView notData[] = {
        // About the transfer itself.
        QLatin1StringView("TARGETS"),
        QLatin1StringView("MULTIPLE"),
        QLatin1StringView("TIMESTAMP"),
        QLatin1StringView("SAVE_TARGETS"),
        // Requests that change the owner's selection.
        QLatin1StringView("DELETE"),
        QLatin1StringView("INSERT_SELECTION"),
        QLatin1StringView("INSERT_PROPERTY"),
        // Transfer types that some owners list among their targets.
        QLatin1StringView("INCR"),
        QLatin1StringView("ATOM_PAIR"),
        // The owner and where the selection sits in it, not what it holds.
        QLatin1StringView("CLIENT_WINDOW"),
        QLatin1StringView("HOST_NAME"),
        QLatin1StringView("USER"),
        QLatin1StringView("PROCESS"),
        QLatin1StringView("TASK"),
        QLatin1StringView("CLASS"),
        QLatin1StringView("NAME"),
        QLatin1StringView("OWNER_OS"),
        QLatin1StringView("LENGTH"),
        QLatin1StringView("LIST_LENGTH"),
        QLatin1StringView("CHARACTER_POSITION"),
        QLatin1StringView("LINE_NUMBER"),
        QLatin1StringView("COLUMN_NUMBER"),
        QLatin1StringView("MODULE"),
        QLatin1StringView("PROCEDURE"),
        // Identifiers of the owner's server resources, void once it is gone.
        QLatin1StringView("DRAWABLE"),
        QLatin1StringView("BITMAP"),
        QLatin1StringView("COLORMAP"),
        QLatin1StringView("FOREGROUND"),
        QLatin1StringView("BACKGROUND"),
    };
    // Motif's clipboard protocol: lists of targets and requests to the owner.
    static constexpr QLatin1StringView motifProtocol("_MOTIF_");
    return !target.startsWith(motifProtocol)
        && std::ranges::none_of(notData, [&target](QLatin1StringView name) { return target == name; });
}

bool X11Clipboard::isSkippedFormat(const QString& format)
{
    return !isDataTarget(format) || format == QLatin1String("application/x-qt-image");
}

QList<PasteboardItem> X11Clipboard::items() const
{
    watch();
    auto* cb = clipboard();
    if (!cb) {
        return {};
    }
    OwnRead own(*m_readingOurOwn);
    const QMimeData* data = cb->mimeData(QClipboard::Clipboard);
    if (!data) {
        return {};
    }
    PasteboardItem item;
    for (const QString& format : data->formats()) {
        if (isSkippedFormat(format)) {
            continue;
        }
        // A format that yields nothing is left out, as an owner that fails a
        // target would.
        const QByteArray bytes = data->data(format);
        if (bytes.isEmpty() && !data->hasFormat(format)) {
            continue;
        }
        item.data.append({ format, bytes });
    }
    if (item.data.isEmpty()) {
        return {};
    }
    return { item };
}

void X11Clipboard::clearContents()
{
    if (auto* cb = clipboard()) {
        bringSelectionTimeUpToDate();
        cb->clear(QClipboard::Clipboard);
    }
    ++m_changeCount;
    changed();
}

void X11Clipboard::writeItems(const QList<PasteboardItem>& items)
{
    watch();
    auto* cb = clipboard();
    ++m_changeCount;
    changed();
    *m_fetchCount = 0;
    if (!cb) {
        return;
    }
    // The selection holds one item: the first, with the types of any further
    // item that it does not already carry.
    auto* data = new TrackedMimeData(m_fetchCount, m_readingOurOwn);
    for (const auto& item : items) {
        for (const auto& [type, bytes] : item.data) {
            if (!data->hasFormat(type)) {
                data->setData(type, bytes);
            }
        }
    }
    bringSelectionTimeUpToDate();
    cb->setMimeData(data, QClipboard::Clipboard);
}

std::optional<QString> X11Clipboard::plainText() const
{
    auto* cb = clipboard();
    if (!cb) {
        return std::nullopt;
    }
    OwnRead own(*m_readingOurOwn);
    const QMimeData* data = cb->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) {
        return std::nullopt;
    }
    // Qt prefers the text/plain;charset=utf-8 target, which GTK 3 fills with
    // CR LF line ends.
    return withLineFeeds(data->text());
}

QCoro::Task<std::optional<QString>> X11Clipboard::readPlainText(Duration timeout, CancelToken token)
{
    // Our own content is at hand without asking anyone.
    auto* cb = clipboard();
    if (!cb || cb->ownsClipboard()) {
        co_return token.isCancelled() ? std::nullopt : plainText();
    }
    auto text = co_await m_text.read(timeout, std::move(token));
    if (text) {
        text = withLineFeeds(std::move(*text));
    }
    co_return text;
}

std::optional<QByteArray> X11Clipboard::dataForType(const QString& type) const
{
    auto* cb = clipboard();
    if (!cb) {
        return std::nullopt;
    }
    OwnRead own(*m_readingOurOwn);
    const QMimeData* data = cb->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasFormat(type)) {
        return std::nullopt;
    }
    return data->data(type);
}

std::optional<QImage> X11Clipboard::anyImage() const
{
    auto* cb = clipboard();
    if (!cb) {
        return std::nullopt;
    }
    OwnRead own(*m_readingOurOwn);
    const QImage image = cb->image(QClipboard::Clipboard);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace qelt::os::x11
