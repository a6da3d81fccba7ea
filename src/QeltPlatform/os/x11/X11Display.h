#pragma once

// Our own Xlib connection, separate from Qt's, for reading window properties
// and injecting synthetic keys. Opened on first use; absent without a display.

#include <QByteArray>
#include <QString>

#include <optional>

typedef struct _XDisplay Display;

namespace qelt::os::x11
{

class X11Display
{
public:
    static X11Display& instance();
    ~X11Display();

    Display* display(); // nullptr when no X server can be reached

    // The window that has the focus according to the window manager.
    std::optional<unsigned long> activeWindow();
    std::optional<qint32> windowPid(unsigned long window);
    // WM_CLASS: instance and class names.
    std::optional<std::pair<QString, QString>> windowClass(unsigned long window);
    // A UTF8_STRING property such as _GTK_APPLICATION_ID; nothing when unset or empty.
    std::optional<QString> windowText(unsigned long window, const char* name);
    // The window's top-left corner in root (screen) coordinates.
    std::optional<std::pair<int, int>> windowOrigin(unsigned long window);

private:
    X11Display() = default;
    std::optional<QByteArray> property(unsigned long window, const char* name, unsigned long type, int format);

    Display* m_display = nullptr;
    bool m_tried = false;
};

// Whether Qt draws on an X server (not offscreen or another platform).
bool qtOnX11();
// Whether a compositing manager runs on Qt's X server, so that translucent
// windows show what is below them; without one their transparent pixels are
// black. False when Qt is not on X11.
bool compositorActive();
// The keysym of a key's first symbol in the first group of Qt's X server, the
// one the global grabs look keys up by; none off X or for a key without one.
std::optional<unsigned long> unshiftedKeysym(unsigned int keycode);

} // namespace qelt::os::x11
