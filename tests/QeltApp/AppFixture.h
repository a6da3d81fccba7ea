#pragma once

// A coordinator over the simulated desktop (its accessibility permission
// included): a temporary home holding the support folder (and the former
// product's folder beside it), an in-memory settings store and keyring, crash
// reports finished without process-wide handlers, the tray kept as data (or
// a desktop with or without a tray, as a test says), and every log line
// captured.

#include "QeltApp/Coordinator.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/support/InMemorySecretStore.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/sim/SimDesktop.h"
#include "QeltPlatform/support/CrashReporter.h"
#include "common/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>

// Readable strings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace qelt::test
{

class AppFixture : public ::testing::Test
{
public:
    AppFixture()
        : desktop(std::make_shared<os::sim::SimDesktop>())
        , scoped(desktop)
        , m_formerHome(qgetenv("HOME"))
    {
        // The autostart entry of the first launch goes below this home.
        qputenv("HOME", home.path().toUtf8());
        support = QDir(home.path()).filePath(QStringLiteral("Qelt"));
    }
    ~AppFixture() override
    {
        qputenv("HOME", m_formerHome);
    }

    QString iconsFolder() const
    {
        return QDir(support).filePath(QStringLiteral("icons"));
    }

    Coordinator::Environment environment(QStringList arguments = {})
    {
        Coordinator::Environment env;
        env.defaults = &defaults;
        env.secrets = &secrets;
        env.supportDirectory = support;
        env.arguments = std::move(arguments);
        env.showTray = false;
        env.loadDictionary
            = [this] { return withDictionary ? DictFile::fromBytes("hello\t/həˈləʊ/\tint. 你好\n", 4096) : nullptr; };
        env.openFolder = [this](const QString& folder) { openedFolders.append(folder); };
        env.legacy.legacyDefaultsFile = QDir(home.path()).filePath(QStringLiteral(".config/Yusk/defaults.json"));
        env.legacy.keychain = [this](const QString& service) -> std::unique_ptr<SecretStoring> {
            if (service == Coordinator::applicationIdentifier) {
                return std::make_unique<ForwardingSecretStore>(secrets);
            }
            return std::make_unique<ForwardingSecretStore>(keyring[service]);
        };
        env.legacy.now = [] { return QDateTime(QDate(2026, 3, 9), QTime(23, 30), QTimeZone::utc()); };
        env.startCrashReports
            = [](const QString& folder) { return CrashReporter::detail::finalizePendingReportsIn(folder); };
        env.noteFrontmostApp = [this](const QString& bundleId) { frontmostNoted.append(bundleId); };
        env.quit = [this] { ++quits; };
        if (trayOnDesktop) {
            env.showTray = true;
            env.trayAvailable = [this] { return *trayOnDesktop; };
        }
        return env;
    }

    std::unique_ptr<Coordinator> launch(QStringList arguments = {})
    {
        auto coordinator = std::make_unique<Coordinator>(environment(std::move(arguments)));
        coordinator->applicationDidFinishLaunching();
        return coordinator;
    }

    // The lines without their "[qelt] " tag, in order.
    QStringList lines() const
    {
        QStringList result;
        for (const QString& line : logs.lines()) {
            result.append(line.mid(7));
        }
        return result;
    }

    // The desktop's accessibility permission: what it answers, the requests
    // and openings of its settings, and the change it tells the coordinator of.
    os::sim::SimAccessibilityTrust& trust()
    {
        return desktop->simTrust();
    }

    void advance(std::chrono::milliseconds duration)
    {
        desktop->simClock().advance(duration);
    }

    std::shared_ptr<os::sim::SimDesktop> desktop;
    os::ScopedPlatform scoped;
    QTemporaryDir home;
    QString support;
    UserDefaults defaults;
    InMemorySecretStore secrets;
    // Other services of the keyring (the former product's).
    std::map<QString, InMemorySecretStore> keyring;
    LogCapture logs;
    bool withDictionary = true;
    int quits = 0;
    // A desktop that has (true) or lacks (false) a tray for the icon, asked
    // each time; none keeps the tray menu as data only, on no desktop.
    std::optional<bool> trayOnDesktop;
    QStringList openedFolders;
    QStringList frontmostNoted;

private:
    QByteArray m_formerHome;
};

} // namespace qelt::test
