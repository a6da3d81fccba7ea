#include "QeltPlatform/os/x11/X11Holders.h"

#include <X11/Xlib.h>

namespace qelt::os::x11::detail
{

void freeData(void* data) noexcept
{
    XFree(data);
}

void closeDisplay(Display* display) noexcept
{
    XCloseDisplay(display);
}

void freeStringList(char** list) noexcept
{
    XFreeStringList(list);
}

} // namespace qelt::os::x11::detail
