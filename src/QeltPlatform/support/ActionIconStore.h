#pragma once

// The custom icons the user gives to overlay actions. An imported picture (PNG,
// JPEG or the first page of a PDF) is redrawn into a 64 × 64 PNG named
// "<UPPER-CASE UUID>.png" in the icons folder; actions refer to that name.

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <variant>

namespace qelt
{

class ActionIconStore
{
public:
    static constexpr qint64 maxSourceBytes = 524288;
    static constexpr int pixelSize = 64;

    struct ImportError {
        enum class Kind { tooLarge, failed, unreadable };
        Kind kind = Kind::unreadable;
        qint64 bytes = 0; // tooLarge
        QString message; // failed

        QString description() const;
        friend bool operator==(const ImportError&, const ImportError&) = default;
    };

    explicit ActionIconStore(QString directory);

    // The file name patterns of the pictures importIcon() takes, for a file
    // picker to offer: exactly those, whatever image readers Qt has besides.
    static const QStringList& fileNamePatterns();

    const QString& directory() const
    {
        return m_directory;
    }

    // The stored file name of the redrawn picture.
    [[nodiscard]] std::expected<QString, ImportError> importIcon(const QString& sourcePath) const;

    // Paths of stored names. Only names of the stored form become paths, so a
    // crafted name read from settings can never leave the icons folder.
    std::optional<QString> path(const QString& name) const;
    std::optional<QImage> image(const QString& name) const;
    void remove(const QString& name) const;

    // Removes every stored icon that no action refers to and returns how many
    // entries were removed. Entries that are not of the stored form are
    // never touched.
    int removeOrphans(const QSet<QString>& referenced) const;

    // The 64 × 64 PNG redraw: aspect-fit, centred, transparent margins.
    static std::optional<QByteArray> normalized(const QImage& image);

private:
    QString m_directory;
};

} // namespace qelt
