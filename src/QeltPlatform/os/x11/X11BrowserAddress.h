#pragma once

// The address of the page in the front browser window, read from the
// browser's accessibility tree: the "DocURL" of the web document showing in
// the active window, else the text of the address bar. Each AT-SPI call is
// bounded by 300 ms and the whole search by the same again, so a browser that
// hangs costs us a moment, never a freeze. There is no permission to ask on
// this desktop: the answer never carries an error number.

#include "QeltPlatform/os/BrowserAddress.h"
#include "QeltPlatform/os/Workspace.h"

#include <functional>

namespace qelt::os::x11
{

class X11BrowserAddress final : public BrowserAddressSource
{
public:
    explicit X11BrowserAddress(std::function<std::optional<RunningApp>()> describeFront);

    Answer frontPageAddress(const QString& bundleId) override;
    // The search runs on the AT-SPI thread (os::Accessibility::run).
    QCoro::Task<Answer> readFrontPageAddress(const QString& bundleId) override;

    // The address in the tree of the process, without asking who is in front.
    static std::optional<QString> addressOfProcess(qint32 pid);

private:
    std::function<std::optional<RunningApp>()> m_describeFront;
};

} // namespace qelt::os::x11
