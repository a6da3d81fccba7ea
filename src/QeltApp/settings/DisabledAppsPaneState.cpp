#include "QeltApp/settings/DisabledAppsPaneState.h"

#include <QDir>

#include <algorithm>

namespace qelt
{

DisabledAppsPaneState::DisabledAppsPaneState(UserDefaults& defaults, QStringList folders, QLocale locale)
    : m_defaults(defaults)
    , m_folders(std::move(folders))
    , m_locale(std::move(locale))
    , m_apps(DisabledAppsSetting::load(defaults))
{
    for (const os::DesktopEntry& entry : os::installedDesktopEntries(m_folders)) {
        m_icons.insert(entry.id, entry.icon);
    }
}

void DisabledAppsPaneState::setSelection(QSet<QString> bundleIds)
{
    m_selection = std::move(bundleIds);
}

void DisabledAppsPaneState::addFiles(const QStringList& paths)
{
    std::vector<DisabledApp> apps = m_apps;
    for (const QString& path : paths) {
        const auto entry = os::desktopEntryForFile(path, m_folders);
        if (!entry) {
            continue;
        }
        std::erase_if(apps, [&](const DisabledApp& app) { return app.bundleId == entry->id; });
        apps.push_back(DisabledApp { entry->id, entry->displayName(m_locale) });
    }
    m_apps = std::move(apps);
    DisabledAppsSetting::save(m_apps, m_defaults);
}

void DisabledAppsPaneState::removeSelected()
{
    std::erase_if(m_apps, [&](const DisabledApp& app) { return m_selection.contains(app.bundleId); });
    DisabledAppsSetting::save(m_apps, m_defaults);
    m_selection.clear();
}

QString DisabledAppsPaneState::iconName(const QString& bundleId) const
{
    return m_icons.value(bundleId);
}

QString DisabledAppsPaneState::pickerStart()
{
    return QStringLiteral("/usr/share/applications");
}

QStringList DisabledAppsPaneState::pickerFolders() const
{
    QStringList folders;
    for (const QString& folder : m_folders) {
        if (QDir(folder).exists() && !folders.contains(folder)) {
            folders.append(folder);
        }
    }
    return folders;
}

} // namespace qelt
