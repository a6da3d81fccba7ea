#include "BenchCoordinator.h"

#include "QeltLLM/ServiceSettings.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltPlatform/support/LaunchAtLogin.h"
#include "QeltPlatform/support/LegacyRename.h"

#include <QUuid>

namespace qelt::bench
{

std::unique_ptr<Coordinator> launchCoordinator(
    UserDefaults& defaults, test::InMemorySecretStore& secrets, const QString& supportDirectory, const QUrl& service)
{
    ServiceSettings settings;
    settings.instances = { ServiceInstance(QUuid::createUuid(), QStringLiteral("Loopback"), QStringLiteral("custom"),
        true, ProviderKind::openAICompatible, service, QStringLiteral("m1")) };
    settings.routing.defaultID = settings.instances[0].id;
    secrets.items[settings.instances[0].secretAccount()] = QStringLiteral("sk-bench");
    (void)ServiceStore(defaults, secrets).save(settings);

    Coordinator::Environment env;
    env.defaults = &defaults;
    env.secrets = &secrets;
    env.supportDirectory = supportDirectory;
    env.showTray = false;
    env.loadDictionary = [] { return nullptr; };
    env.openFolder = [](const QString&) {};
    // The once-only launch work would touch the real keyring and autostart folder.
    defaults.setBool(LegacyRename::folderFlag, true);
    defaults.setBool(LegacyRename::keychainFlag, true);
    defaults.setBool(LaunchAtLogin::defaultAppliedKey, true);
    env.startCrashReports = [](const QString&) { return 0; };
    env.noteFrontmostApp = [](const QString&) {};
    env.quit = [] {};
    auto coordinator = std::make_unique<Coordinator>(env);
    coordinator->applicationDidFinishLaunching();
    return coordinator;
}

} // namespace qelt::bench
