#include "QeltPlatform/support/Permissions.h"

#include "QeltCore/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace qelt::Permissions
{

namespace
{

// The bus's answer, however long a busy machine takes to give it, within the
// bus's own limit for a peer that answers nothing at all (-1): these calls
// block, and Qelt's main thread never makes them (it asks through
// AccessibilityBusTrust, which does not wait).
constexpr int busTimeoutMs = -1;

QDBusMessage statusCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

QString applicationId()
{
    return QGuiApplication::desktopFileName();
}

} // namespace

bool isAccessibilityTrusted()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = statusCall(QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = bus.call(call, QDBus::Block, busTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool requestAccessibility()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = statusCall(QStringLiteral("Set"));
        call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
             << QVariant::fromValue(QDBusVariant(true));
        bus.call(call, QDBus::Block, busTimeoutMs);
    }
    return isAccessibilityTrusted();
}

std::optional<QStringList> accessibilitySettingsCommand(const QString& currentDesktop)
{
    struct Row {
        const char* desktop;
        QStringList command;
    };
    static const Row rows[] = {
        { "GNOME", { QStringLiteral("gnome-control-center"), QStringLiteral("universal-access") } },
        { "Unity", { QStringLiteral("gnome-control-center"), QStringLiteral("universal-access") } },
        { "KDE", { QStringLiteral("systemsettings"), QStringLiteral("kcm_access") } },
        { "XFCE", { QStringLiteral("xfce4-accessibility-settings") } },
        { "MATE", { QStringLiteral("mate-at-properties") } },
        { "Cinnamon", { QStringLiteral("cinnamon-settings"), QStringLiteral("accessibility") } },
    };
    for (const QString& name : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        for (const Row& row : rows) {
            if (name.compare(QLatin1String(row.desktop), Qt::CaseInsensitive) == 0) {
                return row.command;
            }
        }
    }
    return std::nullopt;
}

void openAccessibilitySettings()
{
    const auto command = accessibilitySettingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (command && !QStandardPaths::findExecutable(command->constFirst()).isEmpty()
        && QProcess::startDetached(command->constFirst(), command->mid(1))) {
        return;
    }
    log::write(QStringLiteral("这个桌面没有已知的辅助功能设置页；Qelt 需要的辅助功能总线"
                              "（org.a11y.Status IsEnabled）由 Qelt 自己打开"));
}

void openScreenRecordingSettings()
{
    log::write(QStringLiteral("X11 下截屏不需要授权，没有设置页可打开"));
}

ScreenRecordingPrompt screenRecordingPrompt(bool hasAsked)
{
    return hasAsked ? ScreenRecordingPrompt::openSettings : ScreenRecordingPrompt::systemDialog;
}

QCoro::Task<bool> waitForAccessibility(Scheduler& scheduler, const Clock& clock, Duration pollInterval,
    Duration timeout, CancelToken token, std::function<bool()> trustTest)
{
    const std::function<bool()> trusted
        = trustTest ? std::move(trustTest) : std::function<bool()>(isAccessibilityTrusted);
    const TimePoint deadline = clock.now() + timeout;
    for (;;) {
        if (clock.now() >= deadline) {
            co_return trusted();
        }
        if (trusted()) {
            co_return true;
        }
        // A cancelled wait answers at once instead of polling on until the deadline.
        if (token.isCancelled() || !co_await scheduler.sleep(pollInterval, token)) {
            co_return trusted();
        }
    }
}

QString diagnostics()
{
    const QString id = applicationId();
    const QString executable = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    QStringList lines;
    lines << QStringLiteral("bundle id : ") + (id.isEmpty() ? QStringLiteral("(无 bundle id — 未打包运行)") : id)
          << QStringLiteral("可执行文件 : ") + (executable.isEmpty() ? QStringLiteral("?") : executable)
          << QStringLiteral("AX 授信   : ")
            + (isAccessibilityTrusted() ? QStringLiteral("✅ 已授权") : QStringLiteral("❌ 未授权"));
    return lines.join(u'\n');
}

} // namespace qelt::Permissions
