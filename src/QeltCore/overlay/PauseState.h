#pragma once

// Why the whole system is paused: by the user from the status menu, or because
// secure keyboard input is on. It stays paused while either holds.

namespace qelt
{

struct PauseState {
    bool manual = false;
    bool secure = false;

    bool isPaused() const;
    // The user's toggle writes `manual`; the secure-input watcher writes `secure`.
    void set(bool paused, bool userInitiated);

    bool operator==(const PauseState&) const = default;
};

} // namespace qelt
