#pragma once

// The English–Chinese dictionary shipped as one sorted text file, "defs.bin".
// The file's bytes are read (or mapped) once and never parsed up front: each
// question bisects the raw bytes, reading only the lines a step lands on, and
// only the line that matches is decoded into an entry. One line per headword:
//
//     headword TAB phonetics TAB senses [TAB tags]
//
// sorted ascending by the headword's bytes. Nothing checks the order when the
// file is opened; a file out of order only gives wrong "not found" answers.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>

class QFile;

namespace qelt
{

// Why a dictionary file could not be opened: the file system's read error.
struct DictFileError {
    QString path;
    QString reason;

    QString description() const;
    bool operator==(const DictFileError&) const = default;
};

class DictFile
{
public:
    struct Phonetic {
        std::optional<QString> region; // "uk", "us", or absent
        QString text; // as written in the file

        bool operator==(const Phonetic&) const = default;
    };

    struct Entry {
        QString word;
        QList<Phonetic> phonetics;
        QStringList senses;
        QStringList tags;

        bool operator==(const Entry&) const = default;
    };

    // The line limit the shipped file is opened with.
    static constexpr qsizetype bundledMaxLineLength = 4096;

    // Opens the file at a path: mapped into memory when it is a regular local
    // file, read into memory otherwise. Fails with the read error.
    [[nodiscard]] static std::expected<std::shared_ptr<const DictFile>, DictFileError> open(
        const QString& path, qsizetype maxLineLength);
    // A dictionary over bytes already in memory (tests and the fuzz driver).
    static std::shared_ptr<const DictFile> fromBytes(QByteArray bytes, qsizetype maxLineLength);

    // The shipped "defs.bin" of the module's resource bundle, or nothing when
    // it is missing or unreadable.
    static std::shared_ptr<const DictFile> bundled();
    // Where bundled() looks, first to last.
    static QStringList bundleCandidates();

    ~DictFile();
    DictFile(const DictFile&) = delete;
    DictFile& operator=(const DictFile&) = delete;

    bool contains(QStringView word) const;
    std::optional<Entry> lookup(QStringView word) const;

    std::span<const char> data() const
    {
        return { m_data, static_cast<std::size_t>(m_size) };
    }
    qsizetype maxLineLength() const
    {
        return m_maxLineLength;
    }

    // Byte range [first, second) of the line whose key equals the key, without its LF.
    std::optional<std::pair<qsizetype, qsizetype>> lineRange(std::span<const char> key) const;
    // Orders two byte sequences as unsigned bytes; the shorter of a common
    // prefix first. Negative, zero or positive.
    static int compare(std::span<const char> lhs, std::span<const char> rhs);
    // One line's bytes (without LF) as an entry; nothing for invalid UTF-8 or
    // fewer than three fields.
    static std::optional<Entry> parse(std::span<const char> line);
    // The text without the blanks at its ends that senses are trimmed of:
    // tabs and space separators only, so a line break is never eaten.
    static QStringView trimBlanks(QStringView text);

private:
    DictFile() = default;

    std::unique_ptr<QFile> m_file; // keeps a mapping alive
    QByteArray m_bytes; // the bytes when they were read, not mapped
    const char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_maxLineLength = bundledMaxLineLength;
};

} // namespace qelt
