#include "QeltPlatform/input/HotkeyMonitor.h"

#include "QeltCore/Log.h"
#include "QeltPlatform/os/Platform.h"

namespace qelt
{

namespace
{
struct Handlers {
    std::function<void()> press;
    std::function<void()> release;
};

// Shared by every monitor of the process: the counter and the handlers by
// identifier, reached from the platform's one event callback.
struct Registry {
    quint32 nextID = 1;
    std::map<quint32, Handlers> handlers;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

void dispatch(quint32 id, bool pressed)
{
    auto found = registry().handlers.find(id);
    if (found == registry().handlers.end()) {
        return;
    }
    // Copied: a handler may unregister its own shortcut.
    const auto handler = pressed ? found->second.press : found->second.release;
    if (handler) {
        handler();
    }
}
} // namespace

QString HotkeyMonitor::Shortcut::displayText() const
{
    return os::KeyTable::displayText(keyCode, modifiers);
}

quint32 HotkeyMonitor::nextID()
{
    return registry().nextID;
}

bool HotkeyMonitor::registerShortcut(
    const Shortcut& shortcut, std::function<void()> handler, std::function<void()> onRelease)
{
    auto& service = os::current().hotkeys();
    service.onEvent = dispatch;
    const quint32 id = registry().nextID++;
    const auto result = service.registerHotkey(id, shortcut.keyCode, shortcut.modifiers);
    if (!result) {
        log::write(QStringLiteral("热键注册失败（keyCode %1，可能已被其他 app 占用），status=%2")
                       .arg(shortcut.keyCode)
                       .arg(result.error()));
        return false;
    }
    m_ownedIDs.append(id);
    registry().handlers[id] = Handlers { std::move(handler), std::move(onRelease) };
    return true;
}

void HotkeyMonitor::unregisterAll()
{
    auto& service = os::current().hotkeys();
    for (quint32 id : std::as_const(m_ownedIDs)) {
        service.unregisterHotkey(id);
        registry().handlers.erase(id);
    }
    m_ownedIDs.clear();
}

} // namespace qelt
