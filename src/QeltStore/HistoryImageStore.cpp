#include "QeltStore/HistoryImageStore.h"

#include "QeltCore/Json.h"
#include "QeltCore/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qelt
{

HistoryImageStore::HistoryImageStore(QString folder, const Clock& wallClock)
    : directory(std::move(folder))
    , clock(&wallClock)
{
}

bool HistoryImageStore::isStoredName(const QString& name)
{
    return json::isUuidPngFileName(name);
}

std::optional<QString> HistoryImageStore::save(const QByteArray& png) const
{
    const QString name = json::newUuidPngFileName();
    if (!QDir().mkpath(directory)) {
        log::write(QStringLiteral("历史截图存盘失败：") + QStringLiteral("无法创建文件夹 %1").arg(directory));
        return std::nullopt;
    }
    QFile file(QDir(directory).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        log::write(QStringLiteral("历史截图存盘失败：") + reason);
        return std::nullopt;
    }
    file.close();
    return name;
}

std::optional<QString> HistoryImageStore::url(const QString& name) const
{
    if (!isStoredName(name)) {
        return std::nullopt;
    }
    return QDir(directory).filePath(name);
}

std::optional<QByteArray> HistoryImageStore::data(const QString& name) const
{
    const std::optional<QString> path = url(name);
    if (!path) {
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

std::vector<ImageRetention::Item> HistoryImageStore::items() const
{
    std::vector<ImageRetention::Item> list;
    const QDir folder(directory);
    if (!folder.exists()) {
        return list;
    }
    // Only plain files: a folder that happens to end in ".png" is not ours to delete.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    const QDateTime now = clock->utcNow();
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != QStringLiteral("png")) {
            continue;
        }
        ImageRetention::Item item;
        item.name = entry.fileName();
        item.bytes = entry.exists() ? entry.size() : 0;
        const QDateTime modified = entry.lastModified();
        item.date = modified.isValid() ? modified.toUTC() : now;
        list.push_back(std::move(item));
    }
    return list;
}

qint64 HistoryImageStore::totalBytes() const
{
    qint64 total = 0;
    for (const ImageRetention::Item& item : items()) {
        total += item.bytes;
    }
    return total;
}

qint64 HistoryImageStore::count() const
{
    return qint64(items().size());
}

QSet<QString> HistoryImageStore::names() const
{
    QSet<QString> set;
    for (const ImageRetention::Item& item : items()) {
        set.insert(item.name);
    }
    return set;
}

QStringList HistoryImageStore::evictions(const ImageRetention::Limits& limits) const
{
    if (limits.isUnlimited()) {
        return {};
    }
    return ImageRetention::evictions(items(), clock->utcNow(), limits);
}

QStringList HistoryImageStore::prune(const ImageRetention::Limits& limits) const
{
    const QStringList evicted = evictions(limits);
    removeListed(evicted);
    return evicted;
}

void HistoryImageStore::remove(const QStringList& names) const
{
    const QDir folder(directory);
    for (const QString& name : names) {
        // Names come from history rows; only our own form may become a path,
        // so a crafted name can never reach outside the folder.
        if (isStoredName(name)) {
            QFile::remove(folder.filePath(name));
        }
    }
}

void HistoryImageStore::removeListed(const QStringList& names) const
{
    // These names come from the folder's own listing: single file names in it.
    const QDir folder(directory);
    for (const QString& name : names) {
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QStringLiteral("..")) {
            QFile::remove(folder.filePath(name));
        }
    }
}

qint64 HistoryImageStore::removeOrphans(const QSet<QString>& referenced) const
{
    QStringList orphans;
    for (const ImageRetention::Item& item : items()) {
        if (!referenced.contains(item.name)) {
            orphans.append(item.name);
        }
    }
    removeListed(orphans);
    return orphans.size();
}

void HistoryImageStore::removeAll() const
{
    QStringList all;
    for (const ImageRetention::Item& item : items()) {
        all.append(item.name);
    }
    removeListed(all);
}

} // namespace qelt
