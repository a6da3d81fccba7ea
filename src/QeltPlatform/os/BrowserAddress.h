#pragma once

// The address of the page a browser's front window shows. On X11 it comes from
// the browser's accessibility tree: the address of the active web document,
// else the text of the address bar. Every answer is bounded in time.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qelt::os
{

class BrowserAddressSource
{
public:
    virtual ~BrowserAddressSource() = default;

    struct Answer {
        std::optional<QString> url;
        // A failure the browser reported, by the numbers of the platform's
        // scripting errors (-1743: the user refused to let us ask that browser).
        std::optional<qint64> errorNumber;
        bool operator==(const Answer&) const = default;
    };

    // Asks the application with this identifier, which must be the front one.
    virtual Answer frontPageAddress(const QString& bundleId) = 0;
    // The same without waiting on the main thread where the answer comes
    // from other applications; answered at once by default.
    virtual QCoro::Task<Answer> readFrontPageAddress(const QString& bundleId)
    {
        co_return frontPageAddress(bundleId);
    }
};

} // namespace qelt::os
