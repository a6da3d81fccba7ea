// The qelt program: one instance per user session, a tray icon and no window
// of its own until the user opens one; on a desktop without a tray, the
// settings window while no model service is set up.

#include "QeltApp/CommandLine.h"
#include "QeltApp/Coordinator.h"
#include "QeltApp/DisplayLoss.h"
#include "QeltApp/Relaunch.h"
#include "QeltApp/SingleInstance.h"
#include "QeltApp/TerminationSignals.h"
#include "QeltApp/settings/ControlOutlineStyle.h"
#include "QeltApp/settings/UILanguageSetting.h"
#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayColors.h"
#include "QeltPlatform/overlay/OverlayStyle.h"

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLocale>

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace
{

// Prints a text of the string table in the interface language, for a start
// that ends before the application object exists. The text is made once the
// tables are installed.
void printInInterfaceLanguage(int argc, char** argv, std::FILE* stream, const std::function<QString()>& text)
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Qelt"));
    qelt::strings::installTranslations(
        qelt::UILanguageSetting::interfaceLanguage(qelt::UILanguageSetting::current(), QLocale::system()));
    std::fputs(text().toLocal8Bit().constData(), stream);
    qelt::strings::removeTranslations();
}

// fontconfig prefers the fonts of the session's language: on a Chinese
// system a CJK font draws an English interface, with its full-width quotes
// and apostrophes ("overlay’ s"). An English interface asks for the fonts of
// English text (Chinese text still falls back to a CJK font), unless the
// user chose a language for fontconfig. fontconfig reads the preference once,
// at the first font it matches: one is matched at once, and the programs
// Qelt starts keep the environment they would have had.
void preferFontsOf(const QString& language)
{
    if (language != QLatin1String("en") || !qEnvironmentVariableIsEmpty("FC_LANG")) {
        return;
    }
    qputenv("FC_LANG", "en");
    (void)QFontInfo(QApplication::font()).family();
    qunsetenv("FC_LANG");
}

} // namespace

int main(int argc, char** argv)
{
    // A start that asks for the options prints them and ends: it needs no
    // display, starts no Qelt and hands nothing to a running one.
    if (qelt::CommandLine::asksForHelp(argc, argv)) {
        printInInterfaceLanguage(argc, argv, stdout, qelt::CommandLine::helpText);
        return 0;
    }
    // An argument that is no option of ours is refused here, before a running
    // Qelt could be handed it.
    if (const auto unknown = qelt::CommandLine::unknownOption(argc, argv)) {
        printInInterfaceLanguage(
            argc, argv, stderr, [&unknown] { return qelt::CommandLine::unknownOptionText(*unknown); });
        return 2;
    }
    // Without a display that takes a connection Qt's X11 platform would abort
    // with advice about reinstalling: say what is missing instead.
    if (!qelt::CommandLine::displayOpens()) {
        printInInterfaceLanguage(argc, argv, stderr, qelt::CommandLine::displayProblemText);
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    // GLib registers a type when a thread first uses it. The keyring's worker
    // and the accessibility switch on the main thread both reach the D-Bus
    // types at start, and two threads doing that at once can deadlock inside
    // GLib, leaving Qelt hung before its first window. They are registered
    // here, before any thread of ours starts.
    g_type_ensure(G_TYPE_DBUS_CONNECTION);
    g_type_ensure(G_TYPE_DBUS_PROXY);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qelt"));
    QApplication::setApplicationVersion(QStringLiteral(QELT_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(qelt::Coordinator::applicationIdentifier);

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    // Started in place of a running Qelt: it still holds the single-instance
    // lock and the global keys until it has ended.
    qelt::Relaunch::waitForPredecessor();

    // The interface language chosen in the settings, else the system's.
    const auto languageChoice = qelt::UILanguageSetting::current();
    qelt::UILanguageSetting::setLaunchChoice(languageChoice);
    QLocale::setDefault(qelt::UILanguageSetting::interfaceLocale(languageChoice, QLocale::system()));
    const QString language = qelt::UILanguageSetting::interfaceLanguage(languageChoice, QLocale::system());
    qelt::strings::installTranslations(language);
    preferFontsOf(language);
    // Check boxes, fields and pickers keep an edge that shows, light or dark
    // (before the palette is shaded: a new style takes the theme's palette).
    qelt::ControlOutlineStyle::install();
    // Selected rows (the settings sidebar, the tray menu) keep their text
    // readable, in a theme switched later too.
    const qelt::OverlayColor::LegibleSelection legibleSelection;

    // One Qelt per session, whatever happens: a start that can neither run
    // nor hand its arguments to the running one says why and ends.
    qelt::SingleInstance instance;
    switch (instance.start(arguments)) {
    case qelt::SingleInstance::Role::handedOver:
        return 0;
    case qelt::SingleInstance::Role::refused:
        std::fprintf(stderr, "Qelt: %s\n", instance.problem().toLocal8Bit().constData());
        qelt::strings::removeTranslations();
        return 2;
    case qelt::SingleInstance::Role::primary:
        if (!instance.problem().isEmpty()) {
            qelt::log::write(instance.problem());
        }
        break;
    }

    // Logging out or Ctrl+C in a terminal ends the program as "退出 Qelt" does,
    // with 0; so does the end of the X server, which a logout brings too, and
    // without such a signal the program then ends with 1 (displayLoss).
    qelt::TerminationSignals termination([](int) { QCoreApplication::quit(); });

    // When Qt's own X connection breaks, Qt ends the process from the event
    // loop: the coordinator goes first, as at the end of main.
    std::optional<qelt::Coordinator> coordinator;
    const qelt::DisplayLoss displayLoss([&coordinator, &instance] {
        instance.onArguments = nullptr;
        coordinator.reset();
    });

    qelt::Coordinator::Environment environment;
    environment.arguments = arguments;
    // Looking the desktop's faces up takes a while: done once the tray icon is
    // up, before any window of ours is built.
    const bool chinese = language != QStringLiteral("en");
    environment.prepareInterface = [chinese] { qelt::OverlayStyle::installInterfaceFont(chinese); };
    coordinator.emplace(std::move(environment));
    instance.onArguments = [&coordinator](const QStringList& handed) { coordinator->handleArguments(handed); };
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &*coordinator,
        [&coordinator] { coordinator->applicationWillTerminate(); });
    coordinator->applicationDidFinishLaunching();
    const int status = application.exec();
    displayLoss.endIfLost();
    // The coordinator goes, then the desktop's services let go of the
    // accessibility bus and end the thread that listens to it, while the
    // application object and that thread still stand: the session may be
    // ending, and nothing of ours is left to tear down against its buses once
    // main returns.
    instance.onArguments = nullptr;
    coordinator.reset();
    qelt::os::current().shutDown();
    qelt::strings::removeTranslations();
    return status;
}
