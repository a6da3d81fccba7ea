#pragma once

// Applications as the desktop lists them: the desktop entries (".desktop"
// files) of the "applications" folders of the user's and the system's data
// folders. One reader serves the front-application monitor, which names the
// application of a window by its entry, and the settings, where the user picks
// applications by their entries; so an application chosen there carries the
// identifier the monitor reports for it.
//
// An entry's identifier is its desktop-file id: its path below the
// applications folder with "/" turned into "-", without ".desktop"
// ("org.xfce.mousepad", "kde4-kate"). Where two folders hold the same id, the
// one listed first (the user's) wins; an entry marked Hidden hides the id
// altogether.

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qelt::os
{

struct DesktopEntry {
    QString id;
    QString filePath;
    QString name; // "Name", unlocalized; empty when the entry has none
    QHash<QString, QString> localizedNames; // "Name[<locale>]" by locale
    QString icon; // a theme icon name or an absolute path
    QString startupWMClass;
    QString exec; // the command line, as written
    QStringList categories;
    QString type; // "Application" for applications
    bool noDisplay = false;
    bool hidden = false;

    bool operator==(const DesktopEntry&) const = default;

    bool isApplication() const;
    bool isTerminal() const;

    // The name for people in the locale's language: "Name[lang_COUNTRY@MODIFIER]",
    // "Name[lang_COUNTRY]", "Name[lang@MODIFIER]", "Name[lang]", then "Name",
    // and last the file's name without ".desktop".
    QString displayName(const QLocale& locale = QLocale()) const;
    // The same for a locale given as LC_MESSAGES writes it ("sr_RS@latin").
    QString displayName(const QString& localeName) const;

    // Reads the "Desktop Entry" group of the file; none when the file cannot
    // be read or has no such group. The id is given by the caller.
    static std::optional<DesktopEntry> read(const QString& filePath, const QString& id);
};

// The applications folders, the user's first.
QStringList applicationFolders();

// Every entry of those folders (subfolders included) that is an application
// and not hidden, one per id, the user's folder winning; in folder order.
std::vector<DesktopEntry> installedDesktopEntries(const QStringList& folders = applicationFolders());

// The entry of a file the user chose, with the id the monitor reports for its
// application: the desktop-file id when the file lies in one of the folders,
// else the file's name without ".desktop". None when the file is no
// application entry (unreadable, another type, hidden).
std::optional<DesktopEntry> desktopEntryForFile(
    const QString& filePath, const QStringList& folders = applicationFolders());

} // namespace qelt::os
