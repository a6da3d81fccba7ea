#pragma once

// Whether Qelt may read other applications' text, and the desktop's ways to
// change that. The question goes to another process (the accessibility bus on
// X11): it is answered without holding up the event loop.

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qelt::os
{

class AccessibilityTrust
{
public:
    virtual ~AccessibilityTrust() = default;

    // The trust test without prompting.
    virtual QCoro::Task<bool> isTrusted() = 0;
    // Asks the desktop for the permission (on X11: switches the bus on).
    virtual void request() = 0;
    // Opens the desktop's accessibility settings where one is known; otherwise
    // logs what the user can do instead.
    virtual void openSettings() = 0;
    // Calls `onChange` whenever the permission may have changed, for as long
    // as the returned object lives.
    virtual std::unique_ptr<QObject> observe(std::function<void()> onChange) = 0;
};

} // namespace qelt::os
