#pragma once

// Whether the session's screen locker is up, as org.freedesktop.ScreenSaver on
// the session bus says, followed as it happens: its ActiveChanged signal, and
// its answer to GetActive whenever a locker appears on the bus. Nothing waits
// for the bus: until the first answer, and while no locker is on the bus, the
// screen counts as unlocked. Nothing is started to ask.

#include <functional>
#include <memory>

namespace qelt::os::x11
{

class ScreenSaverWatch
{
public:
    // Starts following the locker at once.
    ScreenSaverWatch();
    ~ScreenSaverWatch();
    ScreenSaverWatch(const ScreenSaverWatch&) = delete;
    ScreenSaverWatch& operator=(const ScreenSaverWatch&) = delete;

    bool isActive() const;
    // Runs on the main thread at each change, with the new state.
    void setOnChange(std::function<void(bool)> handler);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace qelt::os::x11
