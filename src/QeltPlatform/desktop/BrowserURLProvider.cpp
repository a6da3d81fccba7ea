#include "QeltPlatform/desktop/BrowserURLProvider.h"

#include "QeltPlatform/os/Platform.h"

namespace qelt
{

namespace
{
// Identifiers of the browsers whose address can be read: the macOS bundle
// identifiers, and on Linux the desktop-file ids and Flatpak ids.
const QSet<QString>& knownBrowsers()
{
    static const QSet<QString> browsers {
        QStringLiteral("com.apple.Safari"),
        QStringLiteral("com.google.Chrome"),
        QStringLiteral("com.microsoft.edgemac"),
        QStringLiteral("com.brave.Browser"),
        QStringLiteral("company.thebrowser.Browser"),
        QStringLiteral("firefox"),
        QStringLiteral("firefox-esr"),
        QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("chromium"),
        QStringLiteral("google-chrome"),
        QStringLiteral("microsoft-edge"),
        QStringLiteral("brave-browser"),
    };
    return browsers;
}
} // namespace

bool BrowserURLProvider::isKnownBrowser(const QString& bundleId)
{
    return knownBrowsers().contains(bundleId);
}

std::optional<QString> BrowserURLProvider::cachedURL(const QString& bundleId) const
{
    const auto it = m_cache.constFind(bundleId);
    if (it == m_cache.constEnd() || os::current().clock().now() - it->at >= cacheTTL) {
        return std::nullopt;
    }
    return it->url;
}

bool BrowserURLProvider::mayAsk(const QString& bundleId) const
{
    return isKnownBrowser(bundleId) && !m_denied.contains(bundleId);
}

std::optional<QString> BrowserURLProvider::url(const QString& bundleId)
{
    if (!mayAsk(bundleId)) {
        return std::nullopt;
    }
    if (auto cached = cachedURL(bundleId)) {
        return cached;
    }
    return accept(bundleId, os::current().browserAddress().frontPageAddress(bundleId));
}

std::optional<QString> BrowserURLProvider::accept(
    const QString& bundleId, const os::BrowserAddressSource::Answer& answer)
{
    if (answer.errorNumber) {
        if (*answer.errorNumber == notPermittedError) {
            m_denied.insert(bundleId);
        }
        return std::nullopt;
    }
    if (!answer.url || answer.url->isEmpty()) {
        return std::nullopt;
    }
    m_cache.insert(bundleId, Entry { *answer.url, os::current().clock().now() });
    return answer.url;
}

void BrowserURLProvider::resetDenied(const std::optional<QString>& bundleId)
{
    if (bundleId) {
        m_denied.remove(*bundleId);
    } else {
        m_denied.clear();
    }
}

bool BrowserURLProvider::isDenied(const QString& bundleId) const
{
    return m_denied.contains(bundleId);
}

} // namespace qelt
