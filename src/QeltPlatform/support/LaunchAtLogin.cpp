#include "QeltPlatform/support/LaunchAtLogin.h"

#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltCore/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace qelt::LaunchAtLogin
{

namespace
{

// One argument of an Exec line: always quoted, with the characters that stay
// special inside double quotes escaped, "%" doubled (field codes), and then the
// general backslash escape of string values applied on top.
QString execArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

bool entryDisabled(const QByteArray& contents)
{
    for (const QByteArray& raw : contents.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") {
            return true;
        }
    }
    return false;
}

} // namespace

QString entryPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/qelt.desktop"));
}

QByteArray desktopEntry(const QString& executable)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Qelt\n");
    text += QStringLiteral("Exec=") + execArgument(executable) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

State state()
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return State::disabled;
    }
    return entryDisabled(file.readAll()) ? State::disabled : State::enabled;
}

bool isOn()
{
    const State current = state();
    return current == State::enabled || current == State::requiresApproval;
}

std::expected<void, QString> set(bool on)
{
    const QString path = entryPath();
    if (on) {
        if (isOn()) {
            return {};
        }
        const QString executable = QCoreApplication::applicationFilePath();
        // A line break cannot stand in an Exec line; such a path cannot be started at login.
        if (executable.isEmpty() || executable.contains(u'\n') || executable.contains(u'\r')) {
            return std::unexpected(TrPlatform::tr("找不到可以在登录时启动的程序路径"));
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return std::unexpected(TrPlatform::tr("写不了自启动项：%1").arg(file.errorString()));
        }
        file.write(desktopEntry(executable));
        if (!file.commit()) {
            return std::unexpected(TrPlatform::tr("写不了自启动项：%1").arg(file.errorString()));
        }
        return {};
    }
    if (!isOn()) {
        return {};
    }
    QFile file(path);
    if (!file.remove()) {
        return std::unexpected(TrPlatform::tr("删不掉自启动项：%1").arg(file.errorString()));
    }
    return {};
}

void enableOnFirstLaunch(UserDefaults& defaults)
{
    if (defaults.boolValue(defaultAppliedKey).value_or(false)) {
        return;
    }
    defaults.setBool(defaultAppliedKey, true);
    (void)set(true);
}

void openSystemSettings()
{
    log::write(QStringLiteral("登录时启动由自启动项 ") + entryPath() + QStringLiteral(" 控制，在设置 → 通用里开关"));
}

} // namespace qelt::LaunchAtLogin
