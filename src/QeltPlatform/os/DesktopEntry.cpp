#include "QeltPlatform/os/DesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace qelt::os
{

namespace
{

const QString kSuffix = QStringLiteral(".desktop");

// The escapes of string values: \s, \n, \t, \r and \\.
QString unescaped(QStringView value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text.append(c);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            text.append(QLatin1Char(' '));
            break;
        case 'n':
            text.append(QLatin1Char('\n'));
            break;
        case 't':
            text.append(QLatin1Char('\t'));
            break;
        case 'r':
            text.append(QLatin1Char('\r'));
            break;
        case '\\':
            text.append(QLatin1Char('\\'));
            break;
        default:
            text.append(c);
            text.append(next);
            break;
        }
    }
    return text;
}

bool isTrue(const QString& value)
{
    return value == QLatin1String("true");
}

// The id of a file below a folder, or none when it lies elsewhere. Either
// path may run through symbolic links: both spellings are tried.
std::optional<QString> idBelow(const QString& folder, const QFileInfo& file)
{
    const QString roots[] = { QDir(folder).absolutePath(), QFileInfo(folder).canonicalFilePath() };
    const QString paths[] = { file.absoluteFilePath(), file.canonicalFilePath() };
    for (const QString& root : roots) {
        for (const QString& path : paths) {
            if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/'))
                || !path.endsWith(kSuffix)) {
                continue;
            }
            QString relative = path.mid(root.size() + 1);
            relative.chop(kSuffix.size());
            return relative.replace(QLatin1Char('/'), QLatin1Char('-'));
        }
    }
    return std::nullopt;
}

} // namespace

bool DesktopEntry::isApplication() const
{
    // The type is required; an entry without one is still taken for an
    // application, as desktops do.
    return type.isEmpty() || type == QLatin1String("Application");
}

bool DesktopEntry::isTerminal() const
{
    return categories.contains(QLatin1String("TerminalEmulator"));
}

QString DesktopEntry::displayName(const QLocale& locale) const
{
    return displayName(locale.name());
}

QString DesktopEntry::displayName(const QString& localeName) const
{
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding plays no part.
    QString lang = localeName;
    QString modifier;
    if (const qsizetype at = lang.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = lang.mid(at + 1);
        lang.truncate(at);
    }
    if (const qsizetype dot = lang.indexOf(QLatin1Char('.')); dot >= 0) {
        lang.truncate(dot);
    }
    QString country;
    if (const qsizetype underscore = lang.indexOf(QLatin1Char('_')); underscore >= 0) {
        country = lang.mid(underscore + 1);
        lang.truncate(underscore);
    }
    QStringList candidates;
    if (!country.isEmpty() && !modifier.isEmpty()) {
        candidates << lang + QLatin1Char('_') + country + QLatin1Char('@') + modifier;
    }
    if (!country.isEmpty()) {
        candidates << lang + QLatin1Char('_') + country;
    }
    if (!modifier.isEmpty()) {
        candidates << lang + QLatin1Char('@') + modifier;
    }
    candidates << lang;
    for (const QString& candidate : candidates) {
        const QString value = localizedNames.value(candidate);
        if (!candidate.isEmpty() && !value.isEmpty()) {
            return value;
        }
    }
    if (!name.isEmpty()) {
        return name;
    }
    QString base = QFileInfo(filePath).fileName();
    if (base.endsWith(kSuffix)) {
        base.chop(kSuffix.size());
    }
    return base;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& filePath, const QString& id)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Entries are small; a file far larger is not one.
    constexpr qint64 kMaxBytes = 1024 * 1024;
    const QString text = QString::fromUtf8(file.read(kMaxBytes));
    DesktopEntry entry;
    entry.id = id;
    entry.filePath = filePath;
    bool found = false;
    bool inEntry = false;
    QSet<QString> seen;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            found = found || inEntry;
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed().toString();
        // A key given twice keeps its first value.
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        const QString value = unescaped(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Name")) {
            entry.name = value;
        } else if (key.startsWith(QLatin1String("Name[")) && key.endsWith(QLatin1Char(']'))) {
            entry.localizedNames.insert(key.mid(5, key.size() - 6), value);
        } else if (key == QLatin1String("Icon")) {
            entry.icon = value;
        } else if (key == QLatin1String("StartupWMClass")) {
            entry.startupWMClass = value;
        } else if (key == QLatin1String("Exec")) {
            entry.exec = value;
        } else if (key == QLatin1String("Categories")) {
            entry.categories = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        } else if (key == QLatin1String("Type")) {
            entry.type = value;
        } else if (key == QLatin1String("NoDisplay")) {
            entry.noDisplay = isTrue(value);
        } else if (key == QLatin1String("Hidden")) {
            entry.hidden = isTrue(value);
        }
    }
    if (!found) {
        return std::nullopt;
    }
    return entry;
}

QStringList applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::vector<DesktopEntry> installedDesktopEntries(const QStringList& folders)
{
    std::vector<DesktopEntry> entries;
    QSet<QString> ids;
    for (const QString& folder : folders) {
        const QString root = QDir(folder).absolutePath();
        QDirIterator files(root, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (files.hasNext()) {
            paths.append(files.next());
        }
        // Folder order is the file system's: sort, so that every run lists alike.
        paths.sort();
        for (const QString& path : paths) {
            QString id = path.mid(root.size() + 1);
            id.chop(kSuffix.size());
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (ids.contains(id)) {
                continue;
            }
            auto entry = DesktopEntry::read(path, id);
            if (!entry) {
                continue;
            }
            // A hidden entry deletes the id, also from the folders after this one.
            ids.insert(id);
            if (entry->hidden || !entry->isApplication()) {
                continue;
            }
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::optional<DesktopEntry> desktopEntryForFile(const QString& filePath, const QStringList& folders)
{
    const QFileInfo info(filePath);
    if (!info.isFile()) {
        return std::nullopt;
    }
    std::optional<QString> id;
    for (const QString& folder : folders) {
        if ((id = idBelow(folder, info))) {
            break;
        }
    }
    if (!id) {
        QString base = info.fileName();
        if (base.endsWith(kSuffix)) {
            base.chop(kSuffix.size());
        }
        id = base;
    }
    auto entry = DesktopEntry::read(filePath, *id);
    if (!entry || entry->hidden || !entry->isApplication() || entry->id.isEmpty()) {
        return std::nullopt;
    }
    return entry;
}

} // namespace qelt::os
