#pragma once

// The list of applications in which selections are left alone, as the
// disabled-apps pane edits it: applications are added from their desktop
// entries (the identifier is the one the front-application monitor reports
// for them, so a listed application really is left alone), removed by
// selection, and the whole list is stored after each change. The coordinator
// reads the stored list at every selection, so nothing else is called.

#include "QeltCore/UserDefaults.h"
#include "QeltCore/rules/DisabledAppsSetting.h"
#include "QeltPlatform/os/DesktopEntry.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace qelt
{

class DisabledAppsPaneState
{
public:
    // `folders` are the applications folders the monitor reads; `locale` picks
    // the names.
    explicit DisabledAppsPaneState(UserDefaults& defaults = UserDefaults::standard(),
        QStringList folders = os::applicationFolders(), QLocale locale = QLocale());

    const std::vector<DisabledApp>& apps() const
    {
        return m_apps;
    }
    const QSet<QString>& selection() const
    {
        return m_selection;
    }
    void setSelection(QSet<QString> bundleIds);
    bool canRemove() const
    {
        return !m_selection.isEmpty();
    }

    // The files of a confirmed picker, in its order: each application entry
    // goes to the end of the list (an entry already listed moves there with
    // its name read afresh), the rest are skipped. The list is stored even
    // when none of the files gave an entry.
    void addFiles(const QStringList& paths);
    // Drops the selected applications, stores the list and clears the selection.
    void removeSelected();

    // The icon named by the installed entry of the application: a theme name
    // or an absolute path; empty when none is installed under that identifier.
    QString iconName(const QString& bundleId) const;

    // Where the picker starts, and the other folders it offers: the user's and
    // the system's applications folders.
    static QString pickerStart();
    QStringList pickerFolders() const;

private:
    UserDefaults& m_defaults;
    QStringList m_folders;
    QLocale m_locale;
    std::vector<DisabledApp> m_apps;
    QSet<QString> m_selection;
    QHash<QString, QString> m_icons; // bundle identifier → icon
};

} // namespace qelt
