#pragma once

// The coordinator the in-process benchmarks measure: launched in this process
// on a support folder of its own, with one model service at the given address
// (the tests' loopback server) and nothing that would touch the user's
// keyring, autostart folder or crash reports.

#include "QeltApp/Coordinator.h"
#include "QeltCore/UserDefaults.h"

#include "QeltLLM/support/InMemorySecretStore.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace qelt::bench
{

std::unique_ptr<Coordinator> launchCoordinator(
    UserDefaults& defaults, test::InMemorySecretStore& secrets, const QString& supportDirectory, const QUrl& service);

} // namespace qelt::bench
