#include "QeltPlatform/os/x11/X11Clipboard.h"

#include "QeltPlatform/os/x11/X11Connection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <vector>

#include <qpa/qplatformnativeinterface.h>

// Xlib's names (None, Status, Bool) stay below Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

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

// A target of the owner's, by its atom and name.
struct Offered {
    unsigned long atom = 0;
    QByteArray name;
};

// The format Qt's read lists a target under.
QString formatOf(const QByteArray& target)
{
    if (target == "UTF8_STRING" || target == "STRING" || target == "TEXT") {
        return QStringLiteral("text/plain");
    }
    if (target == "PIXMAP") {
        return QStringLiteral("image/ppm");
    }
    if (target == "text/x-moz-url") {
        return QStringLiteral("text/uri-list");
    }
    return QString::fromLatin1(target);
}

// The target Qt's read takes a format's bytes from: for plain text the one
// of the best charset.
const Offered* sourceOf(const QString& format, const QList<Offered>& offered)
{
    const auto named = [&offered](QByteArrayView name) -> const Offered* {
        const auto found = std::ranges::find_if(offered, [name](const Offered& target) { return target.name == name; });
        return found == offered.end() ? nullptr : &*found;
    };
    const auto first = [&named](std::initializer_list<QByteArrayView> names) -> const Offered* {
        for (const QByteArrayView name : names) {
            if (const Offered* found = named(name)) {
                return found;
            }
        }
        return nullptr;
    };
    if (format == QLatin1String("text/plain")) {
        if (const Offered* text = first({ "UTF8_STRING", "STRING", "TEXT" })) {
            return text;
        }
    } else if (format == QLatin1String("text/uri-list")) {
        return first({ "text/uri-list", "text/x-moz-url" });
    } else if (format == QLatin1String("image/ppm")) {
        if (const Offered* pixmap = named("PIXMAP")) {
            return pixmap;
        }
    }
    return named(format.toLatin1());
}

// A format's bytes as Qt's read turns the owner's into them: plain text in
// UTF-8 without a closing NUL, markup and addresses sent in UTF-16 (as
// browsers send them) in UTF-8, everything else as sent.
QByteArray asQtReadsIt(const QString& format, const QByteArray& source, QByteArray data)
{
    if (format == QLatin1String("text/plain")) {
        if (data.endsWith('\0')) {
            data.chop(1);
        }
        if (source == "UTF8_STRING") {
            return QString::fromUtf8(data).toUtf8();
        }
        if (source == "STRING" || source == "TEXT") {
            return QString::fromLatin1(data).toUtf8();
        }
        return data;
    }
    const bool markup = format == QLatin1String("text/html");
    if ((markup || format == QLatin1String("text/uri-list")) && data.size() > 1) {
        const auto first = quint8(data.at(0));
        const auto second = quint8(data.at(1));
        if ((first == 0xff && second == 0xfe) || (first == 0xfe && second == 0xff) || (first != 0 && second == 0)
            || (first == 0 && second != 0)) {
            const QString text
                = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
            if (!text.isNull()) {
                if (markup) {
                    return text.toUtf8();
                }
                QList<QUrl> urls;
                for (const QStringView line : QStringView(text).split(u'\n')) {
                    const QUrl url(line.trimmed().toString());
                    if (url.isValid()) {
                        urls.append(url);
                    }
                }
                // Mozilla's own target: an address, then a title.
                if (!urls.isEmpty() && source == "text/x-moz-url") {
                    return urls.first().toEncoded();
                }
                QByteArray list;
                for (const QUrl& url : std::as_const(urls)) {
                    list += url.toEncoded() + "\r\n";
                }
                return list;
            }
        }
        if (data.endsWith('\0')) {
            data.chop(1);
        }
    }
    return data;
}

// The names of the atoms, in one question to the X server; an atom it does
// not know has none.
QList<QByteArray> atomNames(Display* dpy, const QList<unsigned long>& atoms)
{
    QList<QByteArray> names(atoms.size());
    if (atoms.isEmpty()) {
        return names;
    }
    std::vector<Atom> asked;
    asked.reserve(std::size_t(atoms.size()));
    for (const unsigned long atom : atoms) {
        asked.push_back(Atom(atom));
    }
    std::vector<char*> answered(asked.size(), nullptr);
    XGetAtomNames(dpy, asked.data(), int(asked.size()), answered.data());
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (answered[std::size_t(i)]) {
            names[i] = QByteArray(answered[std::size_t(i)]);
            XFree(answered[std::size_t(i)]);
        }
    }
    return names;
}

} // namespace

X11Clipboard::X11Clipboard()
{
    auto& x = X11Connection::instance();
    // Open the connection now: claims are only told from then on.
    x.display();
    m_claimHandler = x.addHandler([this](XEvent& event) {
        auto& connection = X11Connection::instance();
        const int base = connection.xfixesEventBase();
        if (base < 0 || event.type != base + XFixesSelectionNotify) {
            return;
        }
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection == connection.atom("CLIPBOARD")) {
            m_claim = Claim { notify.owner, quint32(notify.selection_timestamp) };
        }
    });
}

X11Clipboard::~X11Clipboard()
{
    X11Connection::instance().removeHandler(m_claimHandler);
}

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

bool X11Clipboard::isOwnedBy(qint32 pid) const
{
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    if (!dpy || pid <= 0) {
        return false;
    }
    const Window owner = XGetSelectionOwner(dpy, x.atom("CLIPBOARD"));
    if (owner == None) {
        return false;
    }
    const QList<unsigned long> windows = x.windowsOf(pid);
    return std::any_of(
        windows.begin(), windows.end(), [&x, owner](unsigned long window) { return x.sameClient(owner, window); });
}

std::optional<ServerTime> X11Clipboard::claimDate() const
{
    auto& x = X11Connection::instance();
    Display* dpy = x.display();
    auto* cb = clipboard();
    if (!dpy || (cb && cb->ownsClipboard())) {
        return std::nullopt;
    }
    // The server tells of every claim it made before it answers.
    x.serverTime();
    const Window owner = XGetSelectionOwner(dpy, x.atom("CLIPBOARD"));
    if (owner == None || !m_claim || m_claim->owner != owner) {
        return std::nullopt;
    }
    return ServerTime { m_claim->dated };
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

QCoro::Task<std::optional<QList<PasteboardItem>>> X11Clipboard::readItems(
    Duration timeout, CancelToken token, FormatFilter wanted)
{
    watch();
    auto* cb = clipboard();
    // Our own content is at hand without asking anyone; nothing is, when no
    // one owns the clipboard.
    if (!cb || cb->ownsClipboard()) {
        co_return token.isCancelled() ? std::nullopt : std::optional(withFormats(items(), wanted));
    }
    if (!m_saving.owned()) {
        co_return token.isCancelled() ? std::nullopt : std::optional(QList<PasteboardItem>());
    }
    auto& x = X11Connection::instance();
    const auto listed = co_await m_saving.answer(x.atom("TARGETS"), timeout, token);
    if (!listed || token.isCancelled()) {
        co_return std::nullopt;
    }
    QList<unsigned long> atoms;
    if (listed->bytes && listed->format == 32) {
        const auto* items = reinterpret_cast<const quint32*>(listed->bytes->constData());
        for (qsizetype i = 0; i < listed->bytes->size() / 4; ++i) {
            if (items[i] != 0) {
                atoms.append(items[i]);
            }
        }
    }
    const QList<QByteArray> names = atomNames(x.display(), atoms);
    QList<Offered> offered;
    QStringList formats;
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        if (names.at(i).isEmpty()) {
            continue;
        }
        offered.append({ atoms.at(i), names.at(i) });
        const QString format = formatOf(names.at(i));
        if (!formats.contains(format)) {
            formats.append(format);
        }
    }
    // Each format Qt's read lists, with what it reads for it (nothing where
    // the owner refused the target), each target asked for once.
    PasteboardItem item;
    QHash<unsigned long, X11SelectionText::Answer> answers;
    for (const QString& format : std::as_const(formats)) {
        if (isSkippedFormat(format) || (wanted && !wanted(format))) {
            continue;
        }
        const Offered* source = sourceOf(format, offered);
        QByteArray bytes;
        if (source) {
            if (!answers.contains(source->atom)) {
                const auto answered = co_await m_saving.answer(source->atom, timeout, token);
                if (!answered || token.isCancelled()) {
                    co_return std::nullopt;
                }
                answers.insert(source->atom, *answered);
            }
            bytes = asQtReadsIt(format, source->name, answers.value(source->atom).bytes.value_or(QByteArray()));
        }
        item.data.append({ format, bytes });
    }
    if (item.data.isEmpty()) {
        co_return QList<PasteboardItem>();
    }
    co_return QList<PasteboardItem> { item };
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
