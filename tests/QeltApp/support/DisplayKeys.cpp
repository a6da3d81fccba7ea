#include "QeltApp/support/DisplayKeys.h"

#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>

namespace qelt::test
{

DisplayKeys::DisplayKeys()
{
    m_display = XOpenDisplay(nullptr);
    m_names = XOpenDisplay(nullptr);
    int event = 0, error = 0;
    int major = 2, minor = 0;
    if (!m_display || !m_names || !XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &error)
        || XIQueryVersion(m_display, &major, &minor) != Success) {
        if (m_display) {
            XCloseDisplay(m_display);
            m_display = nullptr;
        }
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask { XIAllMasterDevices, int(sizeof(bits)), bits };
    XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
    // Listening from the moment this returns.
    XSync(m_display, False);
    m_thread = std::thread([this] { listen(); });
}

DisplayKeys::~DisplayKeys()
{
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_display) {
        XCloseDisplay(m_display);
    }
    if (m_names) {
        XCloseDisplay(m_names);
    }
}

void DisplayKeys::listen()
{
    pollfd socket { ConnectionNumber(m_display), POLLIN, 0 };
    while (!m_stop) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (event.type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie)) {
                continue;
            }
            if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
                const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
                const std::lock_guard lock(m_mutex);
                m_keys.append({ raw->time, unsigned(raw->detail), cookie->evtype == XI_RawKeyPress });
            }
            XFreeEventData(m_display, cookie);
        }
        poll(&socket, 1, 50);
    }
}

QList<DisplayKeys::Key> DisplayKeys::keys() const
{
    const std::lock_guard lock(m_mutex);
    return m_keys;
}

unsigned int DisplayKeys::keycode(const char* name) const
{
    if (!m_names) {
        return 0;
    }
    const KeySym sym = XStringToKeysym(name);
    return sym == NoSymbol ? 0 : XKeysymToKeycode(m_names, sym);
}

QString DisplayKeys::describe(qsizetype from) const
{
    QStringList words;
    const QList<Key> heard = keys();
    for (qsizetype i = from; i < heard.size(); ++i) {
        const Key& key = heard.at(i);
        const KeySym sym = m_names ? XkbKeycodeToKeysym(m_names, KeyCode(key.keycode), 0, 0) : NoSymbol;
        const char* name = sym == NoSymbol ? nullptr : XKeysymToString(sym);
        words << QStringLiteral("%1%2@%3")
                     .arg(name ? QString::fromLatin1(name) : QString::number(key.keycode))
                     .arg(key.pressed ? QLatin1Char('+') : QLatin1Char('-'))
                     .arg(key.time);
    }
    return words.join(QLatin1Char(' '));
}

} // namespace qelt::test
