#include "QeltPlatform/os/x11/X11DrawnTime.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>

namespace qelt::os::x11
{

namespace
{

// The notices of Qt's connection, watched for those of the property asked.
class DrawnNotices final : public QAbstractNativeEventFilter
{
public:
    static DrawnNotices* instance(xcb_connection_t* connection)
    {
        static std::unique_ptr<DrawnNotices> notices;
        if (!notices) {
            const QByteArray name = QByteArrayLiteral("_QELT_DRAWN");
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr);
            if (!reply) {
                return nullptr;
            }
            notices.reset(new DrawnNotices(reply->atom));
            std::free(reply);
            QCoreApplication::instance()->installNativeEventFilter(notices.get());
        }
        return notices.get();
    }

    void ask(xcb_connection_t* connection, xcb_window_t window, std::function<void(unsigned long)> reached,
        const std::function<void(xcb_connection_t*)>& first)
    {
        if (first) {
            first(connection);
        }
        // Appending nothing leaves the property empty, and the server still
        // tells of the change.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, m_atom, XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(connection);
        m_waiting[window].push_back(std::move(reached));
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int type = event->response_type & 0x7f;
        if (type == XCB_DESTROY_NOTIFY) {
            m_waiting.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            return false;
        }
        if (type != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        const auto waiting = m_waiting.find(notice->window);
        if (notice->atom != m_atom || waiting == m_waiting.end()) {
            return false;
        }
        std::function<void(unsigned long)> reached = std::move(waiting->second.front());
        waiting->second.pop_front();
        if (waiting->second.empty()) {
            m_waiting.erase(waiting);
        }
        reached(notice->time);
        return false;
    }

private:
    explicit DrawnNotices(xcb_atom_t atom)
        : m_atom(atom)
    {
    }

    xcb_atom_t m_atom;
    std::map<xcb_window_t, std::deque<std::function<void(unsigned long)>>> m_waiting;
};

} // namespace

bool whenDrawingReached(unsigned long window, std::function<void(unsigned long serverTime)> reached,
    const std::function<void(xcb_connection_t*)>& first)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || window == 0 || xcb_connection_has_error(connection)) {
        return false;
    }
    DrawnNotices* notices = DrawnNotices::instance(connection);
    if (!notices) {
        return false;
    }
    notices->ask(connection, xcb_window_t(window), std::move(reached), first);
    return true;
}

} // namespace qelt::os::x11
