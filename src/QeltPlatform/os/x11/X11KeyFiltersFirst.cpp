#include "QeltPlatform/os/x11/X11KeyFiltersFirst.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QPointer>

#include <xcb/xcb.h>

namespace qelt::os::x11
{

namespace
{

// The key events of Qt's connection, each of which puts the filters kept
// first before the others again. Goes with the application.
class KeyFiltersFirst final : public QObject, public QAbstractNativeEventFilter
{
public:
    static KeyFiltersFirst& instance(QCoreApplication* application)
    {
        static QPointer<KeyFiltersFirst> filters;
        if (!filters) {
            filters = new KeyFiltersFirst(application);
            application->installNativeEventFilter(filters.data());
        }
        return *filters;
    }

    void keep(QObject* filter)
    {
        m_filters.append(filter);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const int type = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
            return false;
        }
        m_filters.removeIf([](const QPointer<QObject>& filter) { return filter.isNull(); });
        // Installing a filter again moves it to the front: the latest kept
        // ends first.
        QCoreApplication* application = QCoreApplication::instance();
        for (const QPointer<QObject>& filter : std::as_const(m_filters)) {
            application->installEventFilter(filter.data());
        }
        return false;
    }

private:
    explicit KeyFiltersFirst(QObject* parent)
        : QObject(parent)
    {
    }

    QList<QPointer<QObject>> m_filters;
};

} // namespace

void installKeyFilterFirst(QObject* filter)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !filter) {
        return;
    }
    application->installEventFilter(filter);
    if (qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        KeyFiltersFirst::instance(application).keep(filter);
    }
}

} // namespace qelt::os::x11
