#include "QeltPlatform/os/InputMonitor.h"

namespace qelt::os
{

EventMask maskOf(EventType type)
{
    switch (type) {
    case EventType::leftMouseDown:
        return EventMasks::leftMouseDown;
    case EventType::leftMouseUp:
        return EventMasks::leftMouseUp;
    case EventType::rightMouseDown:
        return EventMasks::rightMouseDown;
    case EventType::otherMouseDown:
        return EventMasks::otherMouseDown;
    case EventType::keyDown:
        return EventMasks::keyDown;
    case EventType::keyUp:
        return EventMasks::keyUp;
    case EventType::flagsChanged:
        return EventMasks::flagsChanged;
    case EventType::scrollWheel:
        return EventMasks::scrollWheel;
    case EventType::mouseMoved:
        return EventMasks::mouseMoved;
    }
    return 0;
}

} // namespace qelt::os
