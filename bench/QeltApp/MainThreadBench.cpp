// The longest time the main thread stays away from its event loop while the
// selection road runs and the result panel's menu of services opens, with four
// services whose keys sit in a keyring that takes a second to answer each
// question (the goal is one frame, 16 ms); the same while the settings
// change the services and their keys are read again; and while the services
// pane of the settings window selects each service in turn, its key read from
// the slow keyring.
//
// The road is the application's own on the simulated desktop: a selection
// gesture in a text field, the capsule, a click on translate answered by the
// tests' loopback model service, then the panel's menu of every service. A
// precise 1 ms timer ticks on the event loop all the while; the longest gap
// between two ticks, less the tick, is the longest stall of one sample, and
// the main thread's processor time between two ticks the busiest stretch (the
// wall-clock gap also holds the time a loaded machine gives other programs).
// The launch is not measured: its reading of the keys ends before the first
// sample. The first pass, which builds the overlay, is reported apart.
//
//   QT_QPA_PLATFORM=offscreen build/bench/qelt_bench_main_thread

#include "QeltApp/Coordinator.h"
#include "QeltApp/settings/SettingsBridge.h"
#include "QeltApp/settings/SettingsModel.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/ActionDefinition.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltLLM/support/ChatEvents.h"
#include "QeltLLM/support/InMemorySecretStore.h"
#include "QeltLLM/support/LoopbackServer.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/sim/SimDesktop.h"
#include "QeltPlatform/support/LaunchAtLogin.h"
#include "QeltPlatform/support/LegacyRename.h"
#include "common/StallMeter.h"
#include "common/WaitUntil.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

using namespace qelt;
using bench::StallMeter;

namespace
{

constexpr auto kKeyringDelay = std::chrono::seconds(1);
constexpr int kServices = 4;
const QString sentence = QStringLiteral("Please send the report by Friday.");

// The longest stall and busiest stretch over a benchmark's passes, each pass
// timed by its longest stall.
struct StallRecord {
    double longest = 0;
    double busiest = 0;

    void add(const StallMeter& meter, benchmark::State& state)
    {
        longest = std::max(longest, meter.longestMs());
        busiest = std::max(busiest, meter.busiestMs());
        state.SetIterationTime(meter.longestMs() / 1000.0);
    }
    void report(benchmark::State& state) const
    {
        state.counters["longest_stall_ms"] = longest;
        state.counters["busiest_stall_cpu_ms"] = busiest;
        state.counters["keyring_delay_ms"] = double(std::chrono::milliseconds(kKeyringDelay).count());
        state.counters["services"] = kServices;
    }
};

QString translateActionID(const Coordinator& coordinator)
{
    for (const ActionDefinition& action : coordinator.actions()) {
        if (action.builtin() == BuiltinAction::translate) {
            return action.id.toString(QUuid::WithoutBraces).toUpper();
        }
    }
    return {};
}

// The application on the simulated desktop with four services whose keys sit
// in a keyring that takes a second to answer each question, launched and with
// its keys read.
struct SlowKeyringApp {
    std::shared_ptr<os::sim::SimDesktop> desktop = std::make_shared<os::sim::SimDesktop>();
    os::ScopedPlatform scoped { desktop };
    test::LoopbackServer server;
    QTemporaryDir home;
    UserDefaults defaults;
    test::InMemorySecretStore secrets;
    ServiceSettings settings;
    std::unique_ptr<Coordinator> coordinator;

    SlowKeyringApp()
    {
        server.route("POST", "/v1/chat/completions", test::chatStream({ QStringLiteral("请在周五前发送报告。") }));
        for (int i = 0; i < kServices; ++i) {
            settings.instances.append(ServiceInstance(QUuid::createUuid(), QStringLiteral("Service %1").arg(i),
                QStringLiteral("custom"), true, ProviderKind::openAICompatible, server.url(QStringLiteral("/v1")),
                QStringLiteral("m%1").arg(i)));
            secrets.items[settings.instances[i].id.toString(QUuid::WithoutBraces).toUpper()]
                = QStringLiteral("sk-bench-%1").arg(i);
        }
        settings.routing.defaultID = settings.instances[0].id;
        (void)ServiceStore(defaults, secrets).save(settings);
        // Every question to the keyring takes a second, as a locked or busy
        // keyring may.
        secrets.readThrough = [](const QString&, const std::optional<QString>& stored) {
            std::this_thread::sleep_for(kKeyringDelay);
            return stored;
        };

        Coordinator::Environment env;
        env.defaults = &defaults;
        env.secrets = &secrets;
        env.supportDirectory = home.filePath(QStringLiteral("Qelt"));
        env.showTray = false;
        env.loadDictionary = [] { return nullptr; };
        env.openFolder = [](const QString&) {};
        defaults.setBool(LegacyRename::folderFlag, true);
        defaults.setBool(LegacyRename::keychainFlag, true);
        defaults.setBool(LaunchAtLogin::defaultAppliedKey, true);
        env.startCrashReports = [](const QString&) { return 0; };
        env.noteFrontmostApp = [](const QString&) {};
        env.quit = [] {};
        coordinator = std::make_unique<Coordinator>(env);
        coordinator->applicationDidFinishLaunching();
    }

    // The keys come in off the main thread, a second each.
    bool keysRead()
    {
        return test::waitUntil([&] { return !coordinator->readingKeys(); }, 20000);
    }
};

void BM_LongestMainThreadStall(benchmark::State& state)
{
    SlowKeyringApp bench;
    if (!bench.keysRead()) {
        state.SkipWithError("the keys were not read");
        return;
    }
    Coordinator& coordinator = *bench.coordinator;
    auto app = bench.desktop->addApp(QStringLiteral("org.example.notes"), QStringLiteral("Notes"), 700);
    auto field = bench.desktop->focusTextField(app, sentence);
    bench.desktop->activate(app);
    const QString translate = translateActionID(coordinator);
    os::sim::SimClock& clock = bench.desktop->simClock();

    // One pass of the road and the menu; false when it did not come through.
    StallMeter meter;
    auto pass = [&]() -> bool {
        field->select(0, sentence.size());
        meter.start();
        coordinator.selection().enqueueGesture({ QRectF(94, 94, 212, 112), QPointF(300, 110) });
        if (!test::waitUntil(clock, [&] { return !coordinator.selection().isHandling(); })) {
            state.SkipWithError("the selection was not handled");
            return false;
        }
        coordinator.selection().performOverlayAction(translate, std::nullopt, nullptr);
        const bool answered = test::waitUntil(clock, [&] {
            const auto& panel = coordinator.comparison().context();
            return panel && !panel->sections.isEmpty() && !panel->sections.first().isLoadingPlaceholder;
        });
        if (!answered) {
            state.SkipWithError("the translation was not answered");
            return false;
        }
        coordinator.comparison().presentModelMenu();
        test::serveEventsFor(clock, 20);
        if (QMenu* menu = coordinator.comparison().modelMenu()) {
            menu->hide();
        }
        meter.stop();
        coordinator.overlay()->dismiss();
        test::serveEventsFor(clock, 20);
        return true;
    };

    // The first pass builds the overlay and its panel, which the launch
    // leaves to their first use: counted apart.
    if (!pass()) {
        return;
    }
    state.counters["first_pass_stall_ms"] = meter.longestMs();
    state.counters["first_pass_busiest_cpu_ms"] = meter.busiestMs();
    StallRecord record;
    for (auto _ : state) {
        if (!pass()) {
            break;
        }
        record.add(meter, state);
    }
    record.report(state);
}

BENCHMARK(BM_LongestMainThreadStall)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The settings change the services: their four keys are read again, four
// seconds in all, while the main thread keeps serving its events.
void BM_ServicesAppliedStall(benchmark::State& state)
{
    SlowKeyringApp bench;
    if (!bench.keysRead()) {
        state.SkipWithError("the keys were not read");
        return;
    }
    StallMeter meter;
    StallRecord record;
    for (auto _ : state) {
        meter.start();
        bench.coordinator->applyServices(bench.settings);
        if (!bench.keysRead()) {
            state.SkipWithError("the keys were not read");
            break;
        }
        meter.stop();
        record.add(meter, state);
    }
    record.report(state);
}

BENCHMARK(BM_ServicesAppliedStall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The settings window's services pane selects each of the four services; the
// editor's key comes from the keyring a second later.
void BM_ServicesPaneSelectionStall(benchmark::State& state)
{
    SlowKeyringApp bench;
    if (!bench.keysRead()) {
        state.SkipWithError("the keys were not read");
        return;
    }
    SettingsBridge& bridge = bench.coordinator->settingsBridge();
    bridge.openSettings();
    SettingsModel* model = bridge.model();
    if (!model) {
        state.SkipWithError("no settings window");
        return;
    }
    test::serveEventsFor(50);
    StallMeter meter;
    StallRecord record;
    for (auto _ : state) {
        meter.start();
        for (int i = 0; i < kServices; ++i) {
            model->setSelection(bench.settings.instances[i].id);
            const QString key = QStringLiteral("sk-bench-%1").arg(i);
            if (!test::waitUntil([&] { return model->apiKey() == key; }, 20000)) {
                state.SkipWithError("the key was not read");
                return;
            }
        }
        meter.stop();
        record.add(meter, state);
    }
    record.report(state);
}

BENCHMARK(BM_ServicesPaneSelectionStall)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
