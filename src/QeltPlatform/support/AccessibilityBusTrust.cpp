#include "QeltPlatform/support/AccessibilityBusTrust.h"

#include "QeltPlatform/support/AccessibilityTrustObserver.h"
#include "QeltPlatform/support/Permissions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <qcoro/qcorosignal.h>

namespace qelt
{

namespace
{

// The question is awaited, never waited for: it takes as long as the bus
// takes to answer (on a busy machine its launcher, which writes the switch
// into the desktop's settings before it answers, may take a second or more),
// within the bus's own limit for a peer that answers nothing at all (-1).
constexpr int kBusTimeoutMs = -1;

QDBusMessage statusCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

} // namespace

QCoro::Task<bool> AccessibilityBusTrust::isTrusted()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        co_return false;
    }
    QDBusMessage call = statusCall(QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kBusTimeoutMs));
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return false;
    }
    co_return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void AccessibilityBusTrust::request()
{
    // The bus announces the switch's change, which the observer passes on.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = statusCall(QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    (void)bus.asyncCall(call, kBusTimeoutMs);
}

void AccessibilityBusTrust::openSettings()
{
    Permissions::openAccessibilitySettings();
}

std::unique_ptr<QObject> AccessibilityBusTrust::observe(std::function<void()> onChange)
{
    return std::make_unique<AccessibilityTrustObserver>(std::move(onChange));
}

} // namespace qelt
