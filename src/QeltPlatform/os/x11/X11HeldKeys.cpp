#include "QeltPlatform/os/x11/X11HeldKeys.h"

#include "QeltPlatform/os/x11/X11DrawnTime.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace qelt::os::x11
{

// Goes with the application. Qt hands its events to native filters as it
// takes them off its connection, in the server's order, before it hands any
// of them on as an event of the application: whatever key event a window
// gets, every key event the server made before it has been heard here.
class HeldKeys::Heard final : public QObject, public QAbstractNativeEventFilter
{
public:
    static Heard& instance(QCoreApplication* application)
    {
        static QPointer<Heard> heard;
        if (!heard) {
            heard = new Heard(application);
            application->installNativeEventFilter(heard.data());
        }
        return *heard;
    }

    void add(const std::weak_ptr<HeldKeys>& keys)
    {
        m_keys.append(keys);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE && type != XCB_FOCUS_IN) {
            return false;
        }
        m_keys.removeIf([](const std::weak_ptr<HeldKeys>& keys) { return keys.expired(); });
        for (const std::weak_ptr<HeldKeys>& weak : std::as_const(m_keys)) {
            const auto held = weak.lock();
            if (!held) {
                continue;
            }
            if (type == XCB_FOCUS_IN) {
                // The keyboard back at the window, from elsewhere (from
                // within the window itself is no coming back).
                const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
                if (focus->event == held->m_window && focus->detail != XCB_NOTIFY_DETAIL_INFERIOR) {
                    held->readAgain();
                }
                continue;
            }
            // A key release event has the layout of a press.
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            held->hear(type == XCB_KEY_PRESS, key->detail, key->time, key->sequence, key->event);
        }
        return false;
    }

private:
    explicit Heard(QObject* parent)
        : QObject(parent)
    {
    }

    QList<std::weak_ptr<HeldKeys>> m_keys;
};

std::shared_ptr<HeldKeys> HeldKeys::ask(unsigned long window, std::function<void(unsigned long serverTime)> reached)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return nullptr;
    }
    std::shared_ptr<HeldKeys> keys(new HeldKeys(quint32(window)));
    const std::weak_ptr<HeldKeys> weak = keys;
    const int read = ++keys->m_reads;
    const bool asked = whenDrawingReached(
        window,
        [weak, read, reached = std::move(reached)](unsigned long time) {
            if (const auto alive = weak.lock()) {
                alive->answer(read);
            }
            reached(time);
        },
        [&keys](xcb_connection_t* connection) { keys->send(connection); });
    if (!asked) {
        return nullptr;
    }
    Heard::instance(application).add(keys);
    return keys;
}

HeldKeys::HeldKeys(quint32 window)
    : m_window(window)
{
}

HeldKeys::~HeldKeys()
{
    discardAnswers();
}

void HeldKeys::discardAnswers()
{
    // Answers no one takes would stay with the connection.
    if (m_connection && !xcb_connection_has_error(m_connection)) {
        for (const std::optional<unsigned int>& request : { m_keymapRequest, m_modifiersRequest }) {
            if (request) {
                xcb_discard_reply(m_connection, *request);
            }
        }
    }
    m_keymapRequest.reset();
    m_modifiersRequest.reset();
}

void HeldKeys::send(xcb_connection_t* connection)
{
    m_connection = connection;
    m_modifiersRequest = xcb_get_modifier_mapping(connection).sequence;
    const unsigned int read = xcb_query_keymap(connection).sequence;
    m_keymapRequest = read;
    m_readSequence = quint16(read);
}

void HeldKeys::readAgain()
{
    discardAnswers();
    m_known = false;
    m_heldFromBefore.clear();
    m_pressedBefore.clear();
    m_letGo.clear();
    const std::weak_ptr<HeldKeys> weak = weak_from_this();
    const int read = ++m_reads;
    const bool asked = whenDrawingReached(
        m_window,
        [weak, read](unsigned long) {
            if (const auto alive = weak.lock()) {
                alive->answer(read);
            }
        },
        [this](xcb_connection_t* connection) { send(connection); });
    if (!asked) {
        // The window went: nothing is known of its keys any more.
        m_known = true;
    }
}

void HeldKeys::answer(int read)
{
    if (read != m_reads || m_known || !m_keymapRequest || !m_modifiersRequest) {
        return;
    }
    // Both were answered before the moment's notice came, which follows them.
    xcb_query_keymap_reply_t* keymap
        = xcb_query_keymap_reply(m_connection, xcb_query_keymap_cookie_t { *m_keymapRequest }, nullptr);
    xcb_get_modifier_mapping_reply_t* modifiers = xcb_get_modifier_mapping_reply(
        m_connection, xcb_get_modifier_mapping_cookie_t { *m_modifiersRequest }, nullptr);
    m_keymapRequest.reset();
    m_modifiersRequest.reset();
    m_known = true;
    if (keymap) {
        for (quint32 byte = 0; byte < sizeof(keymap->keys); ++byte) {
            for (quint32 bit = 0; bit < 8; ++bit) {
                if (keymap->keys[byte] & (1U << bit)) {
                    m_heldFromBefore.insert(byte * 8 + bit);
                }
            }
        }
    }
    if (modifiers) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers);
        const int count = xcb_get_modifier_mapping_keycodes_length(modifiers);
        for (int i = 0; i < count; ++i) {
            m_heldFromBefore.remove(codes[i]);
        }
    }
    std::free(keymap);
    std::free(modifiers);
    m_heldFromBefore -= m_pressedBefore;
}

std::optional<quint64> HeldKeys::letGo(quint32 keycode) const
{
    const auto found = m_letGo.constFind(keycode);
    return found == m_letGo.constEnd() ? std::nullopt : std::optional(*found);
}

void HeldKeys::hear(bool pressed, quint32 keycode, quint64 time, quint16 sequence, quint32 window)
{
    // The sequence number of an event is that of the last request the server
    // had handled when it made the event: the read's or a later one's once
    // the read was done. Compared as the 16 bits events carry; the moment's
    // notice comes soon after the read.
    const bool afterRead = m_known || quint16(sequence - m_readSequence) < 0x8000;
    const auto previous = m_last.constFind(keycode);
    const bool releasedThen = previous != m_last.constEnd() && !previous->first && previous->second == time;
    m_last.insert(keycode, { pressed, time });
    if (!pressed) {
        if (afterRead && !m_letGo.contains(keycode)) {
            m_letGo.insert(keycode, time);
        }
        return;
    }
    if (releasedThen) {
        // A repeat: the release before it was not the key let go.
        if (m_letGo.value(keycode, time + 1) == time) {
            m_letGo.remove(keycode);
        }
        return;
    }
    if (!afterRead && window == m_window) {
        m_pressedBefore.insert(keycode);
    }
}

} // namespace qelt::os::x11
