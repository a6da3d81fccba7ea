#pragma once

// A coordinator over the simulated desktop: a temporary support folder, an
// in-memory settings store and secret store, a scripted accessibility trust,
// the tray kept as data, and every log line captured.

#include "QeltApp/Coordinator.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/support/InMemorySecretStore.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/sim/SimDesktop.h"
#include "common/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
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
    {
        support = QDir(home.path()).filePath(QStringLiteral("Qelt"));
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
        env.isAccessibilityTrusted = [this] { return trusted; };
        env.requestAccessibility = [this] { ++permissionRequests; };
        env.openAccessibilitySettings = [this] { ++settingsOpenings; };
        env.openFolder = [this](const QString& folder) { openedFolders.append(folder); };
        env.removeIconOrphans = [this](const QSet<QString>& referenced) { orphanRemovals.append(referenced); };
        env.quit = [this] { ++quits; };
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
    LogCapture logs;
    bool withDictionary = true;
    bool trusted = true;
    int permissionRequests = 0;
    int settingsOpenings = 0;
    int quits = 0;
    QStringList openedFolders;
    QList<QSet<QString>> orphanRemovals;
};

} // namespace qelt::test
