#pragma once

// The running desktop: one backend, chosen once at start-up (x11 in the
// product, sim in tests). Desktop code reaches every platform service through
// os::current() and never asks which backend it is.

#include "QeltPlatform/os/Accessibility.h"
#include "QeltPlatform/os/AccessibilityTrust.h"
#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/HotkeyService.h"
#include "QeltPlatform/os/InputMonitor.h"
#include "QeltPlatform/os/BrowserAddress.h"
#include "QeltPlatform/os/Keys.h"
#include "QeltPlatform/os/Pasteboard.h"
#include "QeltPlatform/os/ScreenCapture.h"
#include "QeltPlatform/os/PrimarySelection.h"
#include "QeltPlatform/os/Screens.h"
#include "QeltPlatform/os/TranslationBackend.h"
#include "QeltPlatform/os/Workspace.h"

#include <memory>

namespace qelt::os
{

class Platform
{
public:
    virtual ~Platform() = default;
    virtual Clock& clock() = 0;
    virtual Scheduler& scheduler() = 0;
    virtual Accessibility& accessibility() = 0;
    virtual AccessibilityTrust& accessibilityTrust() = 0;
    virtual Pasteboard& generalPasteboard() = 0;
    virtual KeySynth& keys() = 0;
    virtual InputMonitor& input() = 0;
    virtual HotkeyService& hotkeys() = 0;
    virtual Workspace& workspace() = 0;
    virtual TranslationBackend& translation() = 0;
    virtual ScreenCapture& screenCapture() = 0;
    virtual Screens& screens() = 0;
    virtual PrimarySelection& primarySelection() = 0;
    virtual BrowserAddressSource& browserAddress() = 0;

    // Once, as the program ends, after the code that uses the services and
    // before the application object goes: whatever listens on the desktop's
    // buses lets go of them, in order, while they and the threads that serve
    // them still stand, and those threads end. The session may be ending
    // meanwhile; nothing is left to tear down against it once main returns.
    // Accessibility answers nothing afterwards.
    virtual void shutDown()
    {
    }
};

// The installed platform; the X11 desktop when none was installed.
Platform& current();
void install(std::shared_ptr<Platform> platform);

// Installs a platform for its lifetime and puts the previous one back.
class ScopedPlatform
{
public:
    explicit ScopedPlatform(std::shared_ptr<Platform> platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    std::shared_ptr<Platform> m_previous;
};

} // namespace qelt::os
