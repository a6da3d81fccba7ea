#include "QeltCore/rules/MailApplications.h"

#include "QeltCore/actions/RewriteProfileCatalog.h"

#include <QSet>

namespace qelt::MailApplications
{

bool contains(const QString& bundleId)
{
    static const QSet<QString> applications {
        // macOS bundle identifiers
        QStringLiteral("com.microsoft.Outlook"),
        QStringLiteral("com.apple.mail"),
        QStringLiteral("com.readdle.smartemail-Mac"),
        // Linux desktop-file and Flatpak ids
        QStringLiteral("thunderbird"),
        QStringLiteral("org.mozilla.Thunderbird"),
        QStringLiteral("net.thunderbird.Thunderbird"),
        QStringLiteral("org.gnome.Evolution"),
        QStringLiteral("org.kde.kmail2"),
        QStringLiteral("org.gnome.Geary"),
        QStringLiteral("claws-mail"),
    };
    return applications.contains(bundleId);
}

QString defaultRewriteProfile(const QString& bundleId)
{
    return contains(bundleId) ? RewriteProfileCatalog::manager : RewriteProfileCatalog::peer;
}

} // namespace qelt::MailApplications
