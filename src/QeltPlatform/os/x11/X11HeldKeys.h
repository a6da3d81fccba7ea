#pragma once

// The keys held down on the X server from before one of Qt's windows could
// take them, and when each of them was let go: as of the moment its drawing
// reached the server, and again each time the window gets the keyboard back
// (keys pressed meanwhile went to other windows, other applications' among
// them, and may still be down).
//
// The server reads its keyboard and then stamps the moment, both on Qt's own
// connection after whatever Qt sent before, so that no key event falls
// between the two but within one request. A key pressed at the window just
// before the read, whose press is still on its way to the application, does
// not count: the window hears that press itself. A key held down repeats as
// a release and a press of the same time; such a release is no letting go.
// Key events are heard on Qt's connection at any of the application's windows
// (one blocked by a modal window included), never at another application's.

#include <QHash>
#include <QSet>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace qelt::os::x11
{

class HeldKeys : public std::enable_shared_from_this<HeldKeys>
{
public:
    // Asks for the keys held as of a moment of `window` that follows whatever
    // Qt sent before (a drawing among it), and calls `reached` on the main
    // thread with the moment's server time once the server has stamped it.
    // Asks again each time the window gets the keyboard back, for as long as
    // the result lives. Nothing, and no call, when Qt does not draw on an X
    // server or the window has no X window.
    static std::shared_ptr<HeldKeys> ask(unsigned long window, std::function<void(unsigned long serverTime)> reached);

    ~HeldKeys();
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    // Whether the server has answered the latest read: until then any key
    // may be down.
    bool known() const
    {
        return m_known;
    }
    // By keycode, the keys held from before the latest read: down when the
    // server read its keyboard, other than modifiers (as the server maps
    // them) and than keys pressed at the window just before. Empty until
    // known.
    const QSet<quint32>& heldFromBefore() const
    {
        return m_heldFromBefore;
    }
    // When `keycode` was first let go after the latest read, in the server's
    // time; none while it is still held as far as Qt's connection heard.
    std::optional<quint64> letGo(quint32 keycode) const;

private:
    // The events of Qt's connection, handed to every HeldKeys alive.
    class Heard;

    explicit HeldKeys(quint32 window);
    // Sends the read on Qt's connection, before the request that stamps the
    // moment.
    void send(xcb_connection_t* connection);
    // Reads the keyboard again, as of a moment of the window's.
    void readAgain();
    // The moment of read `read` has come: its answers are in.
    void answer(int read);
    void discardAnswers();
    void hear(bool pressed, quint32 keycode, quint64 time, quint16 sequence, quint32 window);

    quint32 m_window;
    xcb_connection_t* m_connection = nullptr;
    // The reads so far; the latest counts.
    int m_reads = 0;
    // The requests of the latest read whose answers are still to be taken.
    std::optional<unsigned int> m_keymapRequest;
    std::optional<unsigned int> m_modifiersRequest;
    // The read of the keyboard: key events the server made before it carry
    // an earlier sequence number. Once the moment is known, every key event
    // heard came after it.
    quint16 m_readSequence = 0;
    bool m_known = false;
    QSet<quint32> m_heldFromBefore;
    // Keys pressed at the window before the read (not as a repeat).
    QSet<quint32> m_pressedBefore;
    // The first release after the read, of each key let go.
    QHash<quint32, quint64> m_letGo;
    // Each key's last event heard: pressed or not, and when.
    QHash<quint32, std::pair<bool, quint64>> m_last;
};

} // namespace qelt::os::x11
