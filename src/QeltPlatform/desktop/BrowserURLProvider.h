#pragma once

// Reads the address of the page that the front browser window shows, so that
// rules can match on the address and its host. Knows the browsers of both
// desktops by their identifiers; answers are kept for 0.8 s, and a browser
// that refuses to be asked is not asked again while the system runs.

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/BrowserAddress.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace qelt
{

class BrowserURLProvider
{
public:
    // The error a browser answers with when the user refused to let us ask it.
    static constexpr qint64 notPermittedError = -1743;

    BrowserURLProvider() = default;

    Duration cacheTTL = std::chrono::milliseconds(800);

    static bool isKnownBrowser(const QString& bundleId);
    // The address fetched less than cacheTTL ago; never asks the browser.
    std::optional<QString> cachedURL(const QString& bundleId) const;
    // Asks the browser unless a fresh cached answer exists; may take a while.
    std::optional<QString> url(const QString& bundleId);
    // Whether the browser may be asked at all (a known one that never refused).
    bool mayAsk(const QString& bundleId) const;
    // Takes a browser's answer in as url() does: kept, or its refusal noted.
    std::optional<QString> accept(const QString& bundleId, const os::BrowserAddressSource::Answer& answer);
    // Forgets one refusal, or all of them.
    void resetDenied(const std::optional<QString>& bundleId = std::nullopt);
    bool isDenied(const QString& bundleId) const;

private:
    struct Entry {
        QString url;
        TimePoint at;
    };
    QSet<QString> m_denied;
    QHash<QString, Entry> m_cache;
};

} // namespace qelt
