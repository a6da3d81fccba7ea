#include "BenchDesktop.h"

#include "QeltPlatform/desktop/AX.h"
#include "QeltPlatform/os/AXNames.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/x11/X11Platform.h"

#include <QGuiApplication>

namespace qelt::bench
{

bool desktopAvailable(benchmark::State& state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (run under scripts/with-desktop)");
        return false;
    }
    static bool installed = false;
    if (!installed) {
        os::install(os::makeX11Platform());
        installed = true;
    }
    return true;
}

std::unique_ptr<test::x11::RealApp> startApp(
    const QString& program, const QStringList& arguments, const std::function<bool()>& ready, int timeoutMs)
{
    auto app = std::make_unique<test::x11::RealApp>(program, arguments);
    const qint64 pid = app->pid();
    const bool up = pid > 0
        && test::x11::waitUntil(
            [&] {
                const auto front = os::current().workspace().frontmostApplication();
                return front && front->pid == pid && ready();
            },
            timeoutMs);
    if (!up) {
        return nullptr;
    }
    return app;
}

bool textViewFocused()
{
    return AX::role(AX::focusedElement()) == AXRole::textArea;
}

} // namespace qelt::bench
