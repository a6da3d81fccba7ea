#include "QeltPlatform/support/AccessibilityTrustObserver.h"

#include <QDBusConnection>

namespace qelt
{

namespace
{

const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPropertiesChanged = QStringLiteral("PropertiesChanged");
const QString kStatusInterface = QStringLiteral("org.a11y.Status");

} // namespace

AccessibilityTrustObserver::AccessibilityTrustObserver(std::function<void()> onChange, QObject* parent)
    : QObject(parent)
    , m_onChange(std::move(onChange))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_watching = bus.connect(kBusService, kBusPath, kPropertiesInterface, kPropertiesChanged, this,
            SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
}

AccessibilityTrustObserver::~AccessibilityTrustObserver()
{
    if (m_watching) {
        QDBusConnection::sessionBus().disconnect(kBusService, kBusPath, kPropertiesInterface, kPropertiesChanged, this,
            SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
}

void AccessibilityTrustObserver::propertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    // The bus announces its screen-reader switch the same way; only the
    // switch that grants the permission matters.
    if (interface != kStatusInterface) {
        return;
    }
    const QString isEnabled = QStringLiteral("IsEnabled");
    if (!changed.contains(isEnabled) && !invalidated.contains(isEnabled)) {
        return;
    }
    if (m_onChange) {
        m_onChange();
    }
}

} // namespace qelt
