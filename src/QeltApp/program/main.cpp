// The qelt program: one instance per user session, a tray icon and no window
// of its own until the user opens one.

#include "QeltApp/Coordinator.h"
#include "QeltApp/SingleInstance.h"
#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>

#include <cstdio>

int main(int argc, char** argv)
{
    // The desktop layer reads X11 directly: without an X11 display there is
    // nothing to watch and nowhere to show a tray icon.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("Qelt needs an X11 session: DISPLAY is not set.\n", stderr);
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qelt"));
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(qelt::Coordinator::applicationIdentifier);

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    qelt::SingleInstance instance;
    switch (instance.start(arguments)) {
    case qelt::SingleInstance::Role::handedOver:
        return 0;
    case qelt::SingleInstance::Role::failed:
        qelt::log::write(QStringLiteral("无法确认只有一个 Qelt 在运行：") + instance.socketPath());
        break;
    case qelt::SingleInstance::Role::primary:
        break;
    }

    if (!QLocale().name().startsWith(QLatin1String("zh"))) {
        qelt::strings::installTranslations(QStringLiteral("en"));
    }

    qelt::Coordinator::Environment environment;
    environment.arguments = arguments;
    qelt::Coordinator coordinator(std::move(environment));
    instance.onArguments = [&coordinator](const QStringList& handed) { coordinator.handleArguments(handed); };
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &coordinator,
        [&coordinator] { coordinator.applicationWillTerminate(); });
    coordinator.applicationDidFinishLaunching();
    const int status = application.exec();
    qelt::strings::removeTranslations();
    return status;
}
