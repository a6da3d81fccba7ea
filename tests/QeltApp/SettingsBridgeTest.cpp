#include "QeltApp/settings/SettingsBridge.h"

#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsRootView.h"
#include "QeltApp/settings/SettingsWindowController.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/os/sim/SimDesktop.h"
#include "QeltStore/QeltDatabase.h"
#include "SettingsWidgetFixture.h"

#include "QeltLLM/support/LoopbackServer.h"
#include "QeltLLM/support/StreamHelpers.h"

#include <QDir>
#include <QFile>
#include <QWidget>

using namespace qelt;
using namespace qelt::test;

namespace
{

QByteArray answer(const QString& text)
{
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + text.toUtf8() + "\"}}]}\n\ndata: [DONE]\n\n";
}

// The coordinator's side as a table of recorded effects.
class SettingsBridgeTest : public SettingsWidgetFixture
{
protected:
    std::shared_ptr<os::sim::SimDesktop> desktop = std::make_shared<os::sim::SimDesktop>();
    os::ScopedPlatform scoped { desktop };
    std::unique_ptr<QObject> coordinator = std::make_unique<QObject>();
    QStringList effects;
    int rules = 3;
    RewriteEngine engine;
    ServiceSettings services;
    LoopbackServer routed;
    LoopbackServer own;
    std::optional<HistoryRepository> history;
    std::optional<HistoryImageStore> images;

    SettingsBridge::Host host()
    {
        SettingsBridge::Host h;
        h.ruleCount = [this] { return rules; };
        h.accessibilityTrusted = [] { return true; };
        h.supportDirectory = [this] { return QUrl::fromLocalFile(dir.path()); };
        h.historyRepository = [this] { return history; };
        h.historyImages = [this] { return images; };
        h.requestAccessibility = [this] { effects << "request accessibility"; };
        h.openAccessibilitySettings = [this] { effects << "open accessibility settings"; };
        h.requestScreenRecording = [this] {
            effects << QString("request screen recording, asked=%1")
                           .arg(defaults->contains(SettingsBridge::screenCaptureAskedKey));
        };
        h.openScreenRecordingSettings = [this] {
            effects << QString("open screen recording settings, asked=%1")
                           .arg(*defaults->boolValue(SettingsBridge::screenCaptureAskedKey));
        };
        h.openRulesFolder = [this] { effects << "open rules folder"; };
        h.applyServices
            = [this](const ServiceSettings& s) { effects << QString("apply services: %1").arg(s.instances.size()); };
        h.setHoldKey = [this](std::optional<ModifierKey> key) {
            effects << "hold " + (key ? rawValue(*key) : QStringLiteral("off"));
        };
        h.registerHotkeys = [](const HotkeyBindings&) { return SettingsContext::HotkeyRegistration { true, false }; };
        h.releaseHotkeys = [this](bool released) { effects << (released ? "release hotkeys" : "take hotkeys back"); };
        h.engine = [this] { return &engine; };
        h.services = [this] { return services; };
        h.engineSettings = [this](const ServiceInstance& instance) {
            return std::optional(RewriteEngine::Settings { instance.config(), "sk-own", 64 });
        };
        return h;
    }

    std::unique_ptr<SettingsBridge> bridge = std::make_unique<SettingsBridge>(
        coordinator.get(), host(), ServiceStore(*defaults, secrets), *defaults, ProviderPreset::makeAll(true));

    ActionDefinition promptAction(std::optional<QUuid> service)
    {
        ActionDefinition action;
        action.id = QUuid::createUuid();
        action.title = "Shout";
        action.kind = ActionDefinition::Kind::prompt(PromptSpec { "把 {{选中文本}} 改成大写", std::nullopt });
        action.serviceID = service;
        return action;
    }

    std::expected<QString, RewriteEngine::Failure> tryNow(const ActionDefinition& action, const QString& sample)
    {
        std::optional<std::expected<QString, RewriteEngine::Failure>> outcome;
        int calls = 0;
        bridge->tryAction(action, sample, [&](std::expected<QString, RewriteEngine::Failure> result) {
            outcome = std::move(result);
            ++calls;
        });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10000));
        spin(20);
        EXPECT_EQ(calls, 1) << "the completion runs exactly once";
        return outcome.value_or(std::unexpected(RewriteEngine::Cancelled {}));
    }

    static QString errorText(const std::expected<QString, RewriteEngine::Failure>& result)
    {
        if (result) {
            return "output: " + *result;
        }
        if (const auto* error = std::get_if<RewriteEngine::EngineError>(&result.error())) {
            return error->description();
        }
        return "cancelled";
    }
};

TEST_F(SettingsBridgeTest, OpeningBuildsTheWindowOnceWithAFreshContextEachTime)
{
    EXPECT_EQ(bridge->window(), nullptr);
    bridge->openSettings();
    SettingsWindowController* window = bridge->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(window->rootView()->context().ruleCount, 3);
    EXPECT_EQ(window->rootView()->context().version, "开发版");
    EXPECT_TRUE(window->rootView()->context().accessibilityTrusted);
    EXPECT_FALSE(window->rootView()->context().liquidGlassAvailable);

    rules = 9;
    bridge->openSettings();
    EXPECT_EQ(bridge->window(), window) << "built once";
    EXPECT_EQ(window->rootView()->context().ruleCount, 9);

    // Every commit of the model reaches the running system.
    bridge->model()->addInstance(presetNamed("openai"));
    bridge->model()->setKey("sk-1");
    EXPECT_EQ(effects, (QStringList { "apply services: 1", "apply services: 1" }));
}

TEST_F(SettingsBridgeTest, CallbacksSequenceTheirEffectsAndStopWhenTheCoordinatorIsGone)
{
    SettingsContext context = bridge->settingsContext();
    context.onRequestAccessibility();
    context.onRequestScreenRecording();
    context.onOpenRulesFolder();
    context.onHoldKeyChanged(std::nullopt);
    context.onHoldKeyChanged(ModifierKey::option);
    const auto registered = context.onHotkeysChanged(HotkeyBindings::defaults());
    EXPECT_TRUE(registered.rewriteOK);
    EXPECT_FALSE(registered.screenshotOK);
    context.onShortcutRecording(true);
    context.onShortcutRecording(false);
    context.onRewriteLanguageChanged(TranslationLanguage::japanese);
    EXPECT_EQ(engine.rewriteLanguage, TranslationLanguage::japanese);
    EXPECT_EQ(bridge->settingsContext().rewriteLanguage, TranslationLanguage::japanese);
    EXPECT_EQ(effects,
        (QStringList { "request accessibility", "open accessibility settings", "request screen recording, asked=0",
            "open screen recording settings, asked=1", "open rules folder", "hold off", "hold option",
            "release hotkeys", "take hotkeys back" }));

    effects.clear();
    coordinator.reset(); // the bridge goes with it
    bridge.release();
    context.onOpenRulesFolder();
    context.onHoldKeyChanged(ModifierKey::command);
    context.onShortcutRecording(true);
    const auto gone = context.onHotkeysChanged(HotkeyBindings::defaults());
    EXPECT_FALSE(gone.rewriteOK);
    EXPECT_FALSE(gone.screenshotOK);
    // The permission requests never needed the coordinator.
    context.onRequestAccessibility();
    EXPECT_EQ(effects, (QStringList { "request accessibility", "open accessibility settings" }));
}

TEST_F(SettingsBridgeTest, ClearingHistoryRemovesRowsThenImagesAndImagesThenReferences)
{
    auto database = QeltDatabase::open(dir.filePath("qelt.db"));
    ASSERT_TRUE(database.has_value());
    history.emplace(*database);
    const QString imageFolder = dir.filePath("history-images");
    QDir().mkpath(imageFolder);
    images.emplace(imageFolder);
    const QString image = imageFolder + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".png";
    const auto writeImage = [&] {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    };
    writeImage();
    SettingsContext context = bridge->settingsContext();
    context.onDeleteHistoryImages();
    EXPECT_FALSE(QFile::exists(image));
    writeImage();
    context.onClearHistory();
    EXPECT_FALSE(QFile::exists(image));
    EXPECT_TRUE(history->clear().has_value());
}

TEST_F(SettingsBridgeTest, TrialRuns)
{
    const ActionDefinition builtin { QUuid::createUuid(), "翻译", {},
        ActionDefinition::Kind::builtin(BuiltinAction::translate), std::nullopt, true, std::nullopt };
    EXPECT_EQ(errorText(tryNow(builtin, "hello")), "内置动作不用试 —— 直接划词点它就行");
    EXPECT_EQ(errorText(tryNow(promptAction(std::nullopt), " \n\t")), "先填一段示例文本");
    EXPECT_EQ(routed.requests().size() + own.requests().size(), 0);

    // Without a service of its own (or with one that was deleted) the action
    // follows the channel routing.
    routed.route("POST", "/v1/chat/completions", ScriptedReply::events(answer("ROUTED")));
    own.route("POST", "/v1/chat/completions", ScriptedReply::events(answer("OWN")));
    engine.settings = RewriteEngine::Settings {
        ProviderConfig { "r", "Routed", ProviderKind::openAICompatible, routed.url("/v1"), "m" }, "sk-routed", 64
    };
    EXPECT_EQ(errorText(tryNow(promptAction(QUuid::createUuid()), " hello ")), "output: ROUTED");
    EXPECT_EQ(routed.requests().last().header("Authorization"), "Bearer sk-routed");
    EXPECT_TRUE(routed.requests().last().body.contains("hello"));

    ServiceInstance mine(
        QUuid::createUuid(), "Mine", std::nullopt, true, ProviderKind::openAICompatible, own.url("/v1"), "own-model");
    services.instances = { mine };
    EXPECT_EQ(errorText(tryNow(promptAction(mine.id), "hello")), "output: OWN");
    EXPECT_EQ(own.requests().last().header("Authorization"), "Bearer sk-own");

    routed.route("POST", "/v1/chat/completions", ScriptedReply::json(401, R"({"error":{"message":"nope"}})"));
    const auto failed = tryNow(promptAction(std::nullopt), "hello");
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(std::holds_alternative<RewriteEngine::EngineError>(failed.error()));
}

} // namespace
