#include "QeltApp/support/DesktopWindows.h"

#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "common/RunTool.h"
#include "common/WaitUntil.h"

#include <QRegularExpression>

namespace qelt::test
{

namespace
{
const QString trayPanel = QStringLiteral("(\"panel\" \"trayer\")");
}

QString xdotool(const QStringList& arguments)
{
    return QString::fromUtf8(runTool(QStringLiteral("xdotool"), arguments, 10000));
}

QString windowTree()
{
    return QString::fromUtf8(runTool(QStringLiteral("xwininfo"), { "-root", "-tree" }, 10000));
}

DesktopWindow describeWindow(const QString& id)
{
    const QString info = QString::fromUtf8(runTool(QStringLiteral("xwininfo"), { "-id", id }, 10000));
    auto field = [&info](const QString& name) {
        const QRegularExpression pattern(name + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    static const QRegularExpression titleLine(QStringLiteral("Window id: 0x[0-9a-f]+ \"(.*)\""));
    DesktopWindow window;
    window.id = id;
    window.title = titleLine.match(info).captured(1);
    window.area = QRect(field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
        field(QStringLiteral("Width")), field(QStringLiteral("Height")));
    window.viewable = info.contains(QStringLiteral("IsViewable"));
    return window;
}

QList<DesktopWindow> visibleWindows(const QStringList& search)
{
    QList<DesktopWindow> windows;
    const QString ids = xdotool(QStringList { QStringLiteral("search"), QStringLiteral("--onlyvisible") } + search);
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        windows.append(describeWindow(id.trimmed()));
    }
    return windows;
}

std::optional<QRect> windowArea(const QString& windowClass)
{
    const QString ids = xdotool({ "search", "--onlyvisible", "--class", windowClass });
    const QString id = ids.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    const QRect area = describeWindow(id).area;
    return area.width() > 0 ? std::optional(area) : std::nullopt;
}

std::optional<TrayIcon> trayIcon()
{
    static const QRegularExpression windowLine(
        QStringLiteral(R"(^(\s*)(0x[0-9a-f]+) .*\("qelt" "Qelt"\)\s+\d+x\d+\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"));
    // The icon is a window below the panel's: indented deeper than the panel.
    int panelIndent = -1;
    for (const QString& line : windowTree().split(QLatin1Char('\n'))) {
        const int indent = int(line.size() - line.trimmed().size());
        if (line.contains(trayPanel)) {
            panelIndent = indent;
            continue;
        }
        if (panelIndent >= 0 && indent <= panelIndent) {
            panelIndent = -1;
        }
        const auto match = windowLine.match(line);
        if (panelIndent >= 0 && match.hasMatch()) {
            return TrayIcon { match.captured(2), QPoint(match.captured(3).toInt(), match.captured(4).toInt()) };
        }
    }
    return std::nullopt;
}

bool trayPanelShown()
{
    return windowTree().contains(trayPanel);
}

QList<QRect> trayMenus()
{
    QList<QRect> menus;
    for (const DesktopWindow& window : visibleWindows({ "--class", "qelt" })) {
        if (window.viewable && window.area.height() > 40 && !window.title.startsWith(QStringLiteral("Qelt "))) {
            menus.append(window.area);
        }
    }
    return menus;
}

std::optional<QRect> trayMenu()
{
    const QList<QRect> menus = trayMenus();
    return menus.isEmpty() ? std::nullopt : std::optional(menus.first());
}

std::optional<QRect> openTrayMenu(int button)
{
    std::optional<QRect> menu;
    std::optional<TrayIcon> icon = trayIcon();
    while (icon) {
        xdotool({ "mousemove", QString::number(icon->position.x() + 8), QString::number(icon->position.y() + 8),
            "click", QString::number(button) });
        // A qelt that has just started may be busy with its launch on a loaded
        // machine: the click is served once it gets to it.
        if (waitUntil([&] { return (menu = trayMenu()).has_value(); }, 60000, 50)) {
            return menu;
        }
        const std::optional<TrayIcon> now = trayIcon();
        if (!now || now->position == icon->position) {
            return std::nullopt;
        }
        icon = now;
    }
    return std::nullopt;
}

std::optional<DesktopWindow> overlayDesktopWindow()
{
    std::optional<DesktopWindow> found;
    for (const DesktopWindow& window : visibleWindows({ "--name", "^Qelt$" })) {
        if (window.area.width() > 56 && (!found || window.area.width() > found->area.width())) {
            found = window;
        }
    }
    return found;
}

std::optional<QRect> overlayWindow()
{
    const std::optional<DesktopWindow> window = overlayDesktopWindow();
    return window ? std::optional(window->area) : std::nullopt;
}

QPoint capsuleButton(const QRect& capsule, int index)
{
    const OverlayStyle::SurfaceChrome chrome = OverlayGeometry::chrome();
    const double width = OverlayGeometry::buttonWidth();
    const double x = capsule.x() + 28 + chrome.capsuleInset + index * (width + chrome.capsuleButtonGap) + width / 2;
    return QPoint(int(x), capsule.y() + capsule.height() / 2);
}

void clickAt(QPoint point, int repeat, int apartMs)
{
    xdotool({ "mousemove", QString::number(point.x()), QString::number(point.y()), "sleep", "0.15", "click", "--repeat",
        QString::number(repeat), "--delay", QString::number(apartMs), "1" });
}

void glideTo(QPoint point)
{
    const QString location = xdotool({ "getmouselocation", "--shell" });
    static const QRegularExpression coordinate(
        QStringLiteral("^([XY])=(-?\\d+)$"), QRegularExpression::MultilineOption);
    QPoint from = point;
    for (auto it = coordinate.globalMatch(location); it.hasNext();) {
        const auto match = it.next();
        (match.captured(1) == QLatin1Char('X') ? from.rx() : from.ry()) = match.captured(2).toInt();
    }
    constexpr int step = 4;
    const QPoint d = point - from;
    const int steps = std::max(1, std::max(std::abs(d.x()), std::abs(d.y())) / step);
    QStringList arguments;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + d * i / steps;
        arguments << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
                  << "0.012";
    }
    xdotool(arguments);
}

QString windowUnderPointer(QPoint point)
{
    const QString location = xdotool({ "mousemove", QString::number(point.x()), QString::number(point.y()), "sleep",
        "0.05", "getmouselocation", "--shell" });
    static const QRegularExpression windowLine(QStringLiteral("^WINDOW=(\\d+)$"), QRegularExpression::MultilineOption);
    return windowLine.match(location).captured(1);
}

void scrollAt(QPoint point, int notches, int apartMs)
{
    xdotool({ "mousemove", QString::number(point.x()), QString::number(point.y()), "sleep", "0.15", "click", "--repeat",
        QString::number(std::abs(notches)), "--delay", QString::number(apartMs), notches > 0 ? "5" : "4" });
}

void dragBetween(QPoint from, QPoint to)
{
    xdotool({ "mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.15", "mousedown", "1",
        "sleep", "0.1", "mousemove", QString::number((from.x() + to.x()) / 2), QString::number(to.y()), "sleep", "0.1",
        "mousemove", QString::number(to.x()), QString::number(to.y()), "sleep", "0.1", "mouseup", "1" });
}

} // namespace qelt::test
