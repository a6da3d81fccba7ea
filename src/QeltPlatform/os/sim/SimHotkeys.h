#pragma once

// Scripted global shortcuts for tests: combinations that "another
// application" holds are refused, and the test presses and releases the
// combinations that are registered.

#include "QeltPlatform/os/HotkeyService.h"

#include <QSet>

#include <map>
#include <utility>

namespace qelt::os::sim
{

class SimHotkeys final : public HotkeyService
{
public:
    struct Registration {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        bool operator==(const Registration&) const = default;
    };

    [[nodiscard]] std::expected<void, qint32> registerHotkey(quint32 id, quint32 keyCode, quint32 modifiers) override;
    void unregisterHotkey(quint32 id) override;

    // Presses or releases the combination: every registration of it reports.
    // False when nothing is registered for it.
    bool press(quint32 keyCode, quint32 modifiers);
    bool release(quint32 keyCode, quint32 modifiers);
    // Reports an event for an identifier whether or not it is registered.
    void deliver(quint32 id, bool pressed);

    // Combinations another application holds: registering them fails.
    QSet<std::pair<quint32, quint32>> taken;
    // Every registration attempt in order, refused ones included.
    QList<std::pair<quint32, Registration>> attempts;
    const std::map<quint32, Registration>& registered() const
    {
        return m_registered;
    }

private:
    bool report(quint32 keyCode, quint32 modifiers, bool pressed);
    std::map<quint32, Registration> m_registered;
};

} // namespace qelt::os::sim
