#pragma once

// Synthetic key chords and the events the input monitors see. Our own chords
// carry a fixed marker in the event's user-data so that every monitor can
// ignore what the system typed itself.

#include <QPointF>
#include <QtGlobal>

#include <optional>

namespace qelt::os
{

// The marker our own events carry in their user-data: "qelt" as a
// four-character code.
inline constexpr qint64 syntheticMarker = 0x71656C74;

// Select all, copy and paste: command-A/C/V on macOS, Control-A/C/V here;
// and Control-End, which puts the caret at the end of the field and selects
// nothing, without changing any text.
enum class Chord {
    selectAll,
    copy,
    paste,
    caretToEnd,
};

enum class EventType {
    leftMouseDown,
    leftMouseUp,
    rightMouseDown,
    otherMouseDown,
    keyDown,
    keyUp,
    flagsChanged,
    scrollWheel,
    mouseMoved,
};

// One input event as the monitors see it. `userData` is absent for an event
// that has no underlying platform event; the backend writes the synthetic
// marker there for the events it posted itself.
struct InputEvent {
    EventType type = EventType::keyDown;
    QPointF location;
    int clickCount = 0;
    quint16 keyCode = 0;
    quint64 modifierFlags = 0;
    std::optional<qint64> userData;
    bool operator==(const InputEvent&) const = default;
};

class KeySynth
{
public:
    virtual ~KeySynth() = default;
    // Posts the chord into the event stream of the focused application after
    // releasing the modifiers the user still holds, so that only the chord's
    // own modifier travels with it. Best effort; never fails.
    virtual void post(Chord chord) = 0;
    // Hands the input that has reached the desktop so far to the input
    // monitors, at once: a key or click of the user's that came before a post
    // about to be made is seen before it, and may stop it.
    virtual void catchUp()
    {
    }
};

} // namespace qelt::os
