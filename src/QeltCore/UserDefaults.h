#pragma once

// The user's small settings: typed values under "qelt.…" keys. A missing key is
// distinguishable from false, 0 or an empty text. Structured settings are kept
// as JSON text. The standard instance lives in one JSON document under the XDG
// config folder ("~/.config/Qelt/defaults.json"), rewritten on every change
// and replaced only once the new text is all on disk (a full disk keeps the
// old document); tests use in-memory instances.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>

namespace qelt
{

class UserDefaults
{
public:
    // An instance that keeps everything in memory.
    UserDefaults();
    // An instance backed by the JSON document at filePath, read now. A missing
    // document starts empty. One whose only fault is bytes that are not UTF-8
    // is read with each replaced by U+FFFD and left as it is until a change
    // is saved; a copy of it is kept (one for the same bytes) and the user
    // told where. One that cannot be parsed otherwise (or nests deeper than
    // json::maxDepth) starts empty and is replaced on the next write once a
    // copy of it is kept beside it. One that cannot be opened or read, or
    // whose copy fails, is never written: the run's changes stay in memory.
    // Either way the user is told once (see setNoticeHandler).
    explicit UserDefaults(const QString& filePath);

    // An instance over a document's text that keeps everything in memory: the
    // text is read as a file's would be (one that cannot be parsed starts
    // empty), and changes are written nowhere. Reads stored documents without
    // touching the disk.
    struct InMemoryDocument {
        QByteArray text;
    };
    explicit UserDefaults(const InMemoryDocument& document);

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide instance over the standard location.
    static UserDefaults& standard();
    static QString standardFilePath();
    // Puts the process-wide instance's document elsewhere; it counts only when
    // called before standard() is first used. Test programs give each process
    // a document of its own so that no run starts from another's settings.
    static void setStandardFilePath(const QString& filePath);

    bool contains(const QString& key) const;
    void remove(const QString& key);

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    // JSON-text values (archives, documents): stored as text, returned as UTF-8 bytes.
    std::optional<QByteArray> data(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setData(const QString& key, const QByteArray& utf8Json);

    // What the user must be told about the document, each once: that it could
    // not be read (and where its copy is), or that a change could not be
    // saved. The handler gets the notices met before it was set at once, and
    // each later one from the thread that met it; an empty function removes it.
    void setNoticeHandler(std::function<void(const QString&)> handler);
    // Notices met and not yet handed to a handler.
    QStringList pendingNotices() const;

    // The text a save writes: the values as one JSON document.
    QByteArray document() const;

    // The raw stored value, for diagnostics and migrations.
    std::optional<nlohmann::json> rawValue(const QString& key) const;
    void setRawValue(const QString& key, const nlohmann::json& value);
    QStringList keys() const;

private:
    // The values of a document's text; none when it is no JSON object (or
    // nests deeper than json::maxDepth).
    static std::optional<nlohmann::json> parseDocument(const QByteArray& bytes);
    std::string documentLocked() const;
    void persistLocked() const;
    // Copies an unreadable document beside itself under a name no earlier
    // copy has; the copy's path, or none when it could not be made.
    static std::optional<QString> keepUnreadable(const QString& filePath);

    // Keeps a notice for the handler; deliverNotices() hands the kept ones
    // over, outside the lock, so that a handler may read the settings.
    void noticeLocked(const QString& text) const;
    void deliverNotices() const;

    mutable std::mutex m_mutex;
    nlohmann::json m_values = nlohmann::json::object();
    QString m_filePath;
    bool m_keepFile = false; // the document on disk must not be replaced
    mutable bool m_toldNotSaved = false;
    mutable QStringList m_pendingNotices;
    std::function<void(const QString&)> m_noticeHandler;
};

} // namespace qelt
