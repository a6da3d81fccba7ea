#include "QeltApp/CommandLine.h"

#include "QeltCore/Strings.h"
#include "QeltPlatform/os/x11/X11Connection.h"

#include <cstring>

namespace qelt::CommandLine
{

namespace
{

bool isHelp(const char* argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

} // namespace

bool asksForHelp(int argc, const char* const* argv)
{
    for (int index = 1; index < argc; ++index) {
        if (isHelp(argv[index])) {
            return true;
        }
    }
    return false;
}

std::optional<QString> unknownOption(int argc, const char* const* argv)
{
    for (int index = 1; index < argc; ++index) {
        if (!isHelp(argv[index]) && std::strcmp(argv[index], openSettingsOption) != 0) {
            return QString::fromLocal8Bit(argv[index]);
        }
    }
    return std::nullopt;
}

QString helpText()
{
    const QStringList lines {
        TrApp::tr("用法：qelt [选项]"),
        TrApp::tr("Qelt 在系统托盘里运行；它已在运行时，再次启动会把选项交给它，然后结束。"),
        QString(),
        TrApp::tr("选项："),
        QStringLiteral("  %1  ").arg(QLatin1String(openSettingsOption)) + TrApp::tr("打开设置窗口"),
        QStringLiteral("  --help, -h       ") + TrApp::tr("显示这段说明并结束，不启动 Qelt"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString unknownOptionText(const QString& option)
{
    return TrApp::tr("不认识的选项“%1”；qelt --help 列出所有选项").arg(option) + QLatin1Char('\n')
        + TrApp::tr("用法：qelt [选项]") + QLatin1Char('\n');
}

bool displayOpens()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && os::x11::displayOpens();
}

QString displayProblemText()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        return TrApp::tr("Qelt 需要 X11 会话：没有设置 DISPLAY。") + QLatin1Char('\n');
    }
    return TrApp::tr("Qelt 打不开 X11 显示“%1”：那里没有正在运行的 X11 会话，或它拒绝了连接。").arg(display)
        + QLatin1Char('\n');
}

} // namespace qelt::CommandLine
