#pragma once

// The coordinator over the simulated desktop with one model service for every
// channel: the loopback server, answering over real HTTP with the key in the
// keyring. Started as the program starts it, with its alerts and the openings
// of the settings window counted; the waits serve real events and virtual time.

#include "AppFixture.h"

#include "QeltLLM/ServiceStore.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "common/WaitUntil.h"

#include <QFile>

namespace qelt::test
{

class LoopbackAppFixture : public AppFixture
{
protected:
    static inline const QByteArray chatPath = QByteArrayLiteral("/v1/chat/completions");

    LoopbackAppFixture()
    {
        ServiceSettings settings;
        ServiceInstance instance(QUuid::createUuid(), QStringLiteral("Loopback"), std::nullopt, true,
            ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")), QStringLiteral("m1"));
        settings.instances = { instance };
        settings.routing.defaultID = instance.id;
        secrets.items[instance.secretAccount()] = QStringLiteral("sk-test");
        (void)ServiceStore(defaults, secrets).save(settings);
    }

    std::unique_ptr<Coordinator> start()
    {
        Coordinator::Environment env = environment();
        env.showAlert = [this](const QString& text) { alerts.append(text); };
        auto coordinator = std::make_unique<Coordinator>(std::move(env));
        coordinator->settingsPresenter = [this] { ++settingsShown; };
        coordinator->applicationDidFinishLaunching();
        return coordinator;
    }

    // Real events and virtual time until the condition holds.
    bool pumpUntil(const std::function<bool()>& condition, int realLimitMs = 5000)
    {
        return waitUntil(desktop->simClock(), condition, realLimitMs);
    }
    // Lets real and virtual time run without expecting anything.
    void settle(int realMs = 30)
    {
        serveEventsFor(desktop->simClock(), realMs);
    }

    // The questions put to the model service. Showing a capsule may also open
    // the service's connection ahead of time (a HEAD to its host), which asks
    // nothing.
    QList<RecordedRequest> chatRequests() const
    {
        return server.requests("POST", chatPath);
    }

    // A file of the support folder; empty when there is none.
    // A record the application leaves, once its writes are done.
    QString file(const QString& name) const
    {
        RecordWriter::drainAll();
        QFile f(QDir(support).filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    LoopbackServer server;
    // The front application a test set up last, and how many it set up.
    os::sim::SimAppPtr app;
    int apps = 0;
    QStringList alerts;
    int settingsShown = 0;
};

} // namespace qelt::test
