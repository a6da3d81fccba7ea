#pragma once

// System-wide keyboard shortcuts. Shortcuts are named by their stored key code
// and modifier mask (the values kept under "qelt.hotkeys"); the backend turns
// them into the desktop's own keys. The caller picks the identifier of each
// registration and receives it back with every press and release.

#include <QtGlobal>

#include <expected>
#include <functional>

namespace qelt::os
{

// Refusal statuses, in the stored format's numbering so that log lines read
// the same on every desktop.
namespace HotkeyStatus
{
// Another application already holds the combination.
inline constexpr qint32 alreadyTaken = -9878;
// The key code or modifiers have no key on this desktop.
inline constexpr qint32 invalidShortcut = -50;
// No desktop to register with.
inline constexpr qint32 unavailable = -9870;
} // namespace HotkeyStatus

class HotkeyService
{
public:
    virtual ~HotkeyService() = default;

    // Registers the shortcut under the identifier; the refusal's status on
    // failure, in which case nothing stays registered.
    [[nodiscard]] virtual std::expected<void, qint32> registerHotkey(quint32 id, quint32 keyCode, quint32 modifiers)
        = 0;
    // Releases the registration; an unknown identifier is ignored.
    virtual void unregisterHotkey(quint32 id) = 0;

    // Called on the main thread for each press (true) and release (false) of
    // a registered shortcut. A key held down reports one press.
    std::function<void(quint32 id, bool pressed)> onEvent;
};

} // namespace qelt::os
