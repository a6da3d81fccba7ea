#pragma once

// Turns the user's left-button input in other applications into selection
// gestures: a drag, reported at once with the dragged rectangle, and a double
// or triple click, reported after a short debounce so that a triple click
// is reported once and not as a double click first. Single clicks are never
// reported. Coordinates are global points with y growing upwards.

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/InputMonitor.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

namespace qelt
{

class SelectionGestureMonitor
{
public:
    struct Gesture {
        // The padded rectangle of a drag; absent for a click.
        std::optional<QRectF> dragRect;
        // The pointer at the release.
        QPointF point;
        bool operator==(const Gesture&) const = default;
    };

    SelectionGestureMonitor() = default;
    ~SelectionGestureMonitor();
    SelectionGestureMonitor(const SelectionGestureMonitor&) = delete;
    SelectionGestureMonitor& operator=(const SelectionGestureMonitor&) = delete;

    std::function<void(const Gesture&)> onSelectionGesture;
    // A double or triple click at its release, before its debounce: it is
    // reported when the debounce has passed unless another click follows.
    // Whoever shows it can read it meanwhile.
    std::function<void(const Gesture&)> onClickSettling;
    // A left press in another application: a selection may follow, and
    // whoever shows it can get ready while the button is held.
    std::function<void()> onPress;
    Duration debounce = std::chrono::milliseconds(60);
    double dragThreshold = 6.0;
    double rectPadding = 6.0;

    // Watches left presses and releases in other applications.
    void start();
    // Stops watching and drops a click report still waiting for its debounce.
    void stop();

private:
    void handleDown(const os::InputEvent& event);
    void handleUp(const os::InputEvent& event);

    std::optional<QPointF> m_downLocation;
    std::optional<os::MonitorToken> m_downMonitor;
    std::optional<os::MonitorToken> m_upMonitor;
    std::optional<Timer> m_pendingTask;
};

} // namespace qelt
