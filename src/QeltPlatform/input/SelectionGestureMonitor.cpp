#include "QeltPlatform/input/SelectionGestureMonitor.h"

#include "QeltPlatform/os/Platform.h"

#include <cmath>

namespace qelt
{

SelectionGestureMonitor::~SelectionGestureMonitor()
{
    stop();
}

void SelectionGestureMonitor::start()
{
    auto& input = os::current().input();
    m_downMonitor
        = input.addGlobalMonitor(os::EventMasks::leftMouseDown, [this](const os::InputEvent& e) { handleDown(e); });
    m_upMonitor = input.addGlobalMonitor(os::EventMasks::leftMouseUp, [this](const os::InputEvent& e) { handleUp(e); });
}

void SelectionGestureMonitor::stop()
{
    for (auto* handle : { &m_downMonitor, &m_upMonitor }) {
        if (*handle) {
            os::current().input().removeMonitor(**handle);
            handle->reset();
        }
    }
    if (m_pendingTask) {
        m_pendingTask->cancel();
        m_pendingTask.reset();
    }
}

// The events carry the pointer where the platform saw it: asking again would
// cost the display server a round trip on every press and release, and on the
// way to the capsule.
void SelectionGestureMonitor::handleDown(const os::InputEvent& event)
{
    m_downLocation = event.location;
    if (onPress) {
        onPress();
    }
}

void SelectionGestureMonitor::handleUp(const os::InputEvent& event)
{
    const QPointF up = event.location;
    const auto down = std::exchange(m_downLocation, std::nullopt);

    std::optional<QRectF> dragRect;
    if (down && std::hypot(up.x() - down->x(), up.y() - down->y()) > dragThreshold) {
        const double p = rectPadding;
        dragRect = QRectF(std::min(up.x(), down->x()) - p, std::min(up.y(), down->y()) - p,
            std::abs(down->x() - up.x()) + 2 * p, std::abs(down->y() - up.y()) + 2 * p);
    } else if (event.clickCount < 2) {
        return;
    }

    if (m_pendingTask) {
        m_pendingTask->cancel();
    }
    if (dragRect) {
        m_pendingTask.reset();
        if (onSelectionGesture) {
            onSelectionGesture(Gesture { dragRect, up });
        }
        return;
    }
    if (onClickSettling) {
        onClickSettling(Gesture { std::nullopt, up });
    }
    m_pendingTask = os::current().scheduler().after(debounce, [this, up] {
        if (onSelectionGesture) {
            onSelectionGesture(Gesture { std::nullopt, up });
        }
    });
}

} // namespace qelt
