#pragma once

// Turns the frames of the overlay's view into a callback with the time since
// the previous frame, and runs only while the overlay moves: the active tier
// asks for 30 to 120 frames a second, the paused tier stops the frames. The
// first frame of every run only records its time, so a pause never shows up as
// one long step.

#include "QeltCore/overlay/OverlayStateMachine.h"
#include "QeltPlatform/os/FrameTicker.h"

#include <functional>
#include <memory>
#include <optional>

namespace qelt
{

class DisplayLinkDriver
{
public:
    DisplayLinkDriver() = default;
    ~DisplayLinkDriver();
    DisplayLinkDriver(const DisplayLinkDriver&) = delete;
    DisplayLinkDriver& operator=(const DisplayLinkDriver&) = delete;

    std::function<void(double seconds)> onTick;

    // Takes the view's frames; paused until the tier becomes active.
    void attach(std::unique_ptr<os::FrameTicker> ticker);
    void stop();
    void setTier(RefreshTier tier);
    RefreshTier tier() const
    {
        return m_tier;
    }

private:
    void handleTick(double timestamp);

    std::unique_ptr<os::FrameTicker> m_ticker;
    std::optional<double> m_lastTimestamp;
    RefreshTier m_tier = RefreshTier::paused;
};

} // namespace qelt
