#include "QeltPlatform/desktop/TrayPresence.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

namespace qelt
{

TrayPresence::TrayPresence(std::function<void()> onChange, QObject* parent)
    : QObject(parent)
    , m_onChange(std::move(onChange))
{
    QObject* native = QGuiApplication::platformNativeInterface();
    // Only xcb's native interface has the signal; asking for it elsewhere
    // would only warn.
    if (!native || native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") < 0) {
        return;
    }
    // Queued: the tray is looked up once Qt has taken the change in.
    m_watching = bool(
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(trayChanged()), Qt::QueuedConnection));
}

void TrayPresence::trayChanged()
{
    if (m_onChange) {
        m_onChange();
    }
}

} // namespace qelt
