#pragma once

// System-wide keyboard shortcuts with a press handler and an optional release
// handler. Identifiers come from one counter for the whole run and are never
// reused, so a press that arrives for a shortcut unregistered a moment ago
// can never reach the handler of a newer one. Handlers run on the main thread.

#include "QeltPlatform/os/KeyCodes.h"

#include <QList>
#include <QtGlobal>

#include <functional>
#include <map>

namespace qelt
{

class HotkeyMonitor
{
public:
    struct Shortcut {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        bool operator==(const Shortcut&) const = default;

        static constexpr quint32 r = os::KeyCodes::r;
        static constexpr quint32 t = os::KeyCodes::t;
        static constexpr quint32 d = os::KeyCodes::d;
        static constexpr quint32 option = os::ShortcutModifiers::option;
        static constexpr quint32 command = os::ShortcutModifiers::command;
        static constexpr quint32 shift = os::ShortcutModifiers::shift;
        static constexpr quint32 control = os::ShortcutModifiers::control;

        static Shortcut rewrite()
        {
            return { r, option };
        }
        static Shortcut screenshotTranslate()
        {
            return { t, option };
        }
        // As a Linux keyboard names it: "Alt+R".
        QString displayText() const;
    };

    HotkeyMonitor() = default;
    // Shortcuts stay registered until unregisterAll(), as their handlers do.
    ~HotkeyMonitor() = default;
    HotkeyMonitor(const HotkeyMonitor&) = delete;
    HotkeyMonitor& operator=(const HotkeyMonitor&) = delete;

    // True when the shortcut was registered. A refusal logs the key code and
    // the platform's status and keeps nothing; its identifier is used up.
    bool registerShortcut(
        const Shortcut& shortcut, std::function<void()> handler, std::function<void()> onRelease = {});
    void unregisterAll();

    // The identifiers this monitor holds, in order of registration.
    const QList<quint32>& ownedIDs() const
    {
        return m_ownedIDs;
    }

    // The identifier the next registration attempt will take.
    static quint32 nextID();

private:
    QList<quint32> m_ownedIDs;
};

} // namespace qelt

template <> struct std::hash<qelt::HotkeyMonitor::Shortcut> {
    size_t operator()(const qelt::HotkeyMonitor::Shortcut& s) const noexcept
    {
        return std::hash<quint64>()((quint64(s.keyCode) << 32) | s.modifiers);
    }
};
