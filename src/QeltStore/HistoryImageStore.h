#pragma once

// The folder of screenshots that belong to history rows ("history-images" in
// the support folder). Files are named "<upper-case UUID>.png". The store keeps
// no cache: every call looks at the folder anew. No call reports an error; a
// failed save is logged and gives no name.

#include "QeltCore/text/ImageRetention.h"
#include "QeltCore/time/Clock.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qelt
{

struct HistoryImageStore {
    QString directory;
    // Dates the files for pruning.
    const Clock* clock;

    explicit HistoryImageStore(QString directory, const Clock& wallClock = systemClock());

    // True for the names the store itself creates: an upper-case hyphenated
    // UUID followed by ".png". Names read from the database are used as paths
    // only when they have this form.
    static bool isStoredName(const QString& name);

    // Writes the bytes under a fresh name and returns it; nothing (and one log
    // line) when the folder or the file could not be written.
    std::optional<QString> save(const QByteArray& png) const;
    // The path of a stored name in the folder, whether or not the file exists;
    // nothing for a name of any other form.
    std::optional<QString> url(const QString& name) const;
    // The file's bytes; nothing when the name is not a stored name or the file
    // cannot be read.
    std::optional<QByteArray> data(const QString& name) const;

    // The folder's "*.png" files (top level, hidden ones included, folder order).
    std::vector<ImageRetention::Item> items() const;
    qint64 totalBytes() const;
    qint64 count() const;
    QSet<QString> names() const;

    // What prune() would remove by these limits now, removing nothing: what a
    // change of the limits costs, told before the change is made.
    QStringList evictions(const ImageRetention::Limits& limits) const;
    // Removes what the retention limits evict and returns those names.
    QStringList prune(const ImageRetention::Limits& limits) const;
    // Removes the named files; names that are not stored names are skipped.
    void remove(const QStringList& names) const;
    // Removes every listed file whose name is not referenced; returns how many.
    qint64 removeOrphans(const QSet<QString>& referenced) const;
    void removeAll() const;

private:
    void removeListed(const QStringList& names) const;
};

} // namespace qelt
