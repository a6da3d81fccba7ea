#pragma once

// The windows of the private desktop as another client sees them, found and
// driven through xdotool and xwininfo: where the program's windows are, and
// clicks on them.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace qelt::test
{

// xdotool with these arguments; its output.
QString xdotool(const QStringList& arguments);
// Every window below the root, one a line, as `xwininfo -root -tree` prints them.
QString windowTree();

struct DesktopWindow {
    QString id;
    QString title;
    // The client area on the screen, whatever the window manager's frame adds.
    QRect area;
    bool viewable = false;
};

DesktopWindow describeWindow(const QString& id);
// The windows `xdotool search --onlyvisible` finds with these options
// ("--class", "qelt"), in its order.
QList<DesktopWindow> visibleWindows(const QStringList& search);
// The client area of the first visible window of the class.
std::optional<QRect> windowArea(const QString& windowClass);

// Qelt's icon as the tray host's panel embeds it.
struct TrayIcon {
    QString window;
    QPoint position;
};
std::optional<TrayIcon> trayIcon();
// Whether the tray host has shown its panel.
bool trayPanelShown();
// Qelt's tray menu while it shows: the program's viewable window that is
// neither its settings window nor its tray icon.
std::optional<QRect> trayMenu();
// Every such window that shows.
QList<QRect> trayMenus();
// Clicks Qelt's tray icon where it is now with the mouse button `button` (3,
// the right one, by default) and waits for its menu. The tray host moves the
// icon when its panel resizes to fit it, so a click that went to a place the
// icon has left is aimed again; a click on the icon that opens no menu is not.
std::optional<QRect> openTrayMenu(int button = 3);

// The overlay's window while it is mapped: the widest viewable window titled
// "Qelt" (the capsule or the panel, with the margin its shadow is drawn in).
std::optional<QRect> overlayWindow();
// The same window with its id.
std::optional<DesktopWindow> overlayDesktopWindow();
// The centre of the capsule's button at `index` (0 first), in the space of
// the overlay's window `capsule`, for the style's default size.
QPoint capsuleButton(const QRect& capsule, int index);

// The pointer moved there, and `repeat` clicks of the left button, `apartMs`
// from one click's release to the next click's press. Each step gets its
// time: the pointer is read when the press is handled.
void clickAt(QPoint point, int repeat = 1, int apartMs = 40);
// The pointer moved from where it is to `point` as a hand moves it: in steps
// of a few points, each given its time.
void glideTo(QPoint point);
// The window the X server finds under the pointer once it is moved there, as
// xdotool names it (the client window inside a window manager's frame, the
// root window over the bare desktop): the one a click there goes to.
QString windowUnderPointer(QPoint point);
// `notches` turns of the wheel with the pointer there, downwards when
// positive, as a mouse sends them: `apartMs` between one notch and the next.
void scrollAt(QPoint point, int notches, int apartMs = 30);
// A drag with the left button from `from` to `to`, through the point half way,
// each step given its time.
void dragBetween(QPoint from, QPoint to);

} // namespace qelt::test
