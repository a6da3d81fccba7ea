#include "QeltPlatform/os/x11/X11ServerLoss.h"

#include "QeltCore/Log.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <atomic>

namespace qelt::os::x11
{

namespace
{

std::function<void()> g_onLoss;
std::atomic<bool> g_told { false };

// Called by Xlib on the thread whose request found the connection broken,
// with its lock released. Xlib calls the display's exit handler next, which
// surviveServerLoss made one that returns.
int connectionLost(Display*)
{
    if (!g_told.exchange(true)) {
        log::write(QStringLiteral("与 X 服务器的连接断了（会话已结束？），Qelt 退出"));
        if (g_onLoss) {
            g_onLoss();
        }
    }
    return 0;
}

// In place of Xlib's exit(1): the failed call returns.
void carryOn(Display*, void*)
{
}

} // namespace

void handleServerLoss(std::function<void()> onLoss)
{
    g_onLoss = std::move(onLoss);
    XSetIOErrorHandler(connectionLost);
    // Qt's own Xlib connection: the program asks it a few things itself.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (Display* qt = x11 ? x11->display() : nullptr) {
        surviveServerLoss(qt);
    }
}

bool serverLost()
{
    return g_told.load();
}

void surviveServerLoss(Display* display)
{
    if (display) {
        XSetIOErrorExitHandler(display, carryOn, nullptr);
    }
}

bool connectionBroken(Display* display)
{
    return display && (display->flags & XlibDisplayIOError) != 0;
}

} // namespace qelt::os::x11
