#include "QeltPlatform/os/sim/SimHotkeys.h"

#include <vector>

namespace qelt::os::sim
{

std::expected<void, qint32> SimHotkeys::registerHotkey(quint32 id, quint32 keyCode, quint32 modifiers)
{
    attempts.append({ id, Registration { keyCode, modifiers } });
    if (taken.contains({ keyCode, modifiers })) {
        return std::unexpected(HotkeyStatus::alreadyTaken);
    }
    m_registered[id] = Registration { keyCode, modifiers };
    return {};
}

void SimHotkeys::unregisterHotkey(quint32 id)
{
    m_registered.erase(id);
}

bool SimHotkeys::press(quint32 keyCode, quint32 modifiers)
{
    return report(keyCode, modifiers, true);
}

bool SimHotkeys::release(quint32 keyCode, quint32 modifiers)
{
    return report(keyCode, modifiers, false);
}

void SimHotkeys::deliver(quint32 id, bool pressed)
{
    if (onEvent) {
        onEvent(id, pressed);
    }
}

bool SimHotkeys::report(quint32 keyCode, quint32 modifiers, bool pressed)
{
    std::vector<quint32> ids;
    for (const auto& [id, registration] : m_registered) {
        if (registration == Registration { keyCode, modifiers }) {
            ids.push_back(id);
        }
    }
    for (quint32 id : ids) {
        deliver(id, pressed);
    }
    return !ids.empty();
}

} // namespace qelt::os::sim
