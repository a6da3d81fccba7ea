#include "QeltApp/CommandLine.h"

#include "QeltCore/Strings.h"

#include <cstring>

namespace qelt::CommandLine
{

bool asksForHelp(int argc, const char* const* argv)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--help") == 0 || std::strcmp(argv[index], "-h") == 0) {
            return true;
        }
    }
    return false;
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

} // namespace qelt::CommandLine
