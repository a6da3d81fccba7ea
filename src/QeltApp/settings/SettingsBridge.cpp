#include "QeltApp/settings/SettingsBridge.h"

#include "QeltApp/settings/DesktopSeams.h"
#include "QeltApp/settings/SettingsModel.h"
#include "QeltApp/settings/SettingsWindowController.h"
#include "QeltCore/Strings.h"
#include "QeltCore/Unicode.h"
#include "QeltCore/actions/ActionStore.h"

#include <QCoreApplication>
#include <QSet>

#include <QCoro/QCoroTask>

namespace qelt
{

const QString SettingsBridge::screenCaptureAskedKey = QStringLiteral("qelt.permissions.screenCaptureAsked");

namespace
{

template <typename T> T valueOr(const std::function<T()>& source, T fallback = T {})
{
    return source ? source() : fallback;
}

template <typename Function, typename... Args> void call(const Function& function, Args&&... args)
{
    if (function) {
        function(std::forward<Args>(args)...);
    }
}

QCoro::Task<> runTrial(
    QPointer<RewriteEngine> engine, RewriteEngine::Request request, SettingsContext::TryActionDone done)
{
    RewriteEngine::RunResult result = co_await engine->run(std::move(request));
    if (result) {
        done(result->output);
    } else {
        done(std::unexpected(result.error()));
    }
}

} // namespace

SettingsBridge::SettingsBridge(
    QObject* coordinator, Host host, ServiceStore store, UserDefaults& defaults, QList<ProviderPreset> presets)
    : QObject(coordinator)
    , m_coordinator(coordinator)
    , m_host(std::move(host))
    , m_store(store)
    , m_defaults(&defaults)
    , m_presets(std::move(presets))
    , m_seams(std::make_unique<SystemDesktopSeams>())
{
}

void SettingsBridge::setDesktopSeams(std::unique_ptr<DesktopSeams> seams)
{
    m_seams = std::move(seams);
}

SettingsBridge::~SettingsBridge() = default;

void SettingsBridge::openSettings()
{
    if (!m_window) {
        auto commit = weak([this](const ServiceSettings& settings) { call(m_host.applyServices, settings); });
        if (ServiceKeys* keys = valueOr<ServiceKeys*>(m_host.serviceKeys, nullptr)) {
            m_model = std::make_unique<SettingsModel>(m_store, *keys, std::move(commit));
        } else {
            m_model = std::make_unique<SettingsModel>(m_store, std::move(commit));
        }
        m_window = std::make_unique<SettingsWindowController>(
            m_model.get(), settingsContext(), SettingsEnvironment { m_defaults, m_seams.get(), m_presets });
        m_window->setInputHandler(weak([this] { call(m_host.windowInput); }));
    }
    m_window->present(settingsContext());
}

void SettingsBridge::accessibilityTrustChanged()
{
    if (m_window) {
        m_window->setAccessibilityTrusted(valueOr(m_host.accessibilityTrusted, false));
    }
}

void SettingsBridge::applicationWillTerminate()
{
    if (m_model) {
        m_model->handOverTypedKeys();
    }
}

void SettingsBridge::trayStateChanged()
{
    if (m_window) {
        m_window->setTrayState(valueOr(m_host.trayMissing, false), valueOr(m_host.paused, false));
    }
}

SettingsContext SettingsBridge::settingsContext()
{
    SettingsContext context;
    const QString version = valueOr(m_host.version);
    context.version = version.isEmpty() ? TrApp::tr("开发版") : version;
    context.ruleCount = valueOr(m_host.ruleCount, 0);
    context.ruleErrors = valueOr(m_host.ruleErrors);
    context.actions = valueOr(m_host.actions);
    context.actionIcons = valueOr<ActionIconStore*>(m_host.actionIcons, nullptr);
    context.rewriteProfiles = valueOr(m_host.rewriteProfiles);
    if (RewriteEngine* engine = valueOr<RewriteEngine*>(m_host.engine, nullptr)) {
        context.rewriteLanguage = engine->rewriteLanguage;
    }
    context.accessibilityTrusted = valueOr(m_host.accessibilityTrusted, false);
    context.screenRecordingGranted = valueOr(m_host.screenRecordingGranted, false);
    // The desktop never offers the glass surface.
    context.liquidGlassAvailable = false;
    context.supportDirectory = valueOr(m_host.supportDirectory);
    context.historyRepository = valueOr(m_host.historyRepository);
    context.historyImages = valueOr(m_host.historyImages);
    context.trayMissing = valueOr(m_host.trayMissing, false);
    context.paused = valueOr(m_host.paused, false);

    context.onOpenRulesFolder = weak([this] { call(m_host.openRulesFolder); });
    const Host& host = m_host;
    context.onRequestAccessibility = [request = host.requestAccessibility, open = host.openAccessibilitySettings] {
        call(request);
        call(open);
    };
    context.onRequestScreenRecording
        = [request = host.requestScreenRecording, open = host.openScreenRecordingSettings, defaults = m_defaults] {
              call(request);
              defaults->setBool(screenCaptureAskedKey, true);
              call(open);
          };
    context.onActionsChanged
        = weak([this](const QList<ActionDefinition>& actions) { call(m_host.applyActions, actions); });
    context.onRewriteProfilesChanged
        = weak([this](const QList<RewriteProfile>& profiles) { call(m_host.applyRewriteProfiles, profiles); });
    context.onHoverHintChanged = weak([this](bool on) { call(m_host.setHoverHint, on); });
    context.onTryAction
        = weak([this](const ActionDefinition& action, const QString& sample, SettingsContext::TryActionDone done) {
              tryAction(action, sample, std::move(done));
          });
    context.onOverlayStyleChanged = weak([this](const OverlayStyle& style) { call(m_host.applyOverlayStyle, style); });
    context.onTranslationChanged
        = weak([this](const TranslationPreference& preference) { call(m_host.applyTranslation, preference); });
    context.onRewriteLanguageChanged = weak([this](TranslationLanguage language) {
        if (RewriteEngine* engine = valueOr<RewriteEngine*>(m_host.engine, nullptr)) {
            engine->rewriteLanguage = language;
        }
    });
    context.onOCRLanguagesChanged = weak([this](const QStringList& codes) { call(m_host.applyOCRLanguages, codes); });
    context.onHotkeysChanged = weak([this](const HotkeyBindings& bindings) {
        return m_host.registerHotkeys ? m_host.registerHotkeys(bindings) : SettingsContext::HotkeyRegistration {};
    });
    context.onShortcutRecording = weak([this](bool recording) { call(m_host.releaseHotkeys, recording); });
    context.onHoldKeyChanged = weak([this](std::optional<ModifierKey> key) { call(m_host.setHoldKey, key); });
    context.onTapKeyChanged = weak([this](std::optional<ModifierKey> key) { call(m_host.setTapKey, key); });
    context.onClearHistory = weak([this] {
        if (auto history = valueOr(m_host.historyRepository)) {
            // A failure to clear the rows must not keep the images.
            (void)history->clear();
        }
        if (auto images = valueOr(m_host.historyImages)) {
            images->removeAll();
        }
    });
    context.onHistoryImageLimitsChanged = weak([this] { call(m_host.pruneHistoryImages); });
    context.onDeleteHistoryImages = weak([this] {
        if (auto images = valueOr(m_host.historyImages)) {
            images->removeAll();
        }
        if (auto history = valueOr(m_host.historyRepository)) {
            (void)history->clearAllImageReferences();
        }
    });
    context.onTogglePause = weak([this](bool paused) { call(m_host.togglePause, paused); });
    context.onTranslateClipboardImage = weak(
        [this] { call(m_host.translateClipboardImage, m_window ? std::optional(m_window->beside()) : std::nullopt); });
    context.onQuit = weak([this] { call(m_host.quit); });
    return context;
}

void SettingsBridge::tryAction(
    const ActionDefinition& action, const QString& sample, SettingsContext::TryActionDone done)
{
    const auto spec = action.promptSpec();
    if (!spec) {
        done(std::unexpected(RewriteEngine::EngineError::noInput(TrApp::tr("内置动作不用试 —— 直接划词点它就行"))));
        return;
    }
    const QString text = unicode::trimmed(sample);
    if (text.isEmpty()) {
        done(std::unexpected(RewriteEngine::EngineError::noInput(TrApp::tr("先填一段示例文本"))));
        return;
    }
    RewriteEngine* engine = valueOr<RewriteEngine*>(m_host.engine, nullptr);
    if (!engine) {
        // Said in words: an empty cancellation would leave the pane with nothing to show.
        done(std::unexpected(RewriteEngine::EngineError::noInput(TrApp::tr("现在试不了：模型服务还没准备好"))));
        return;
    }
    const ServiceSettings services = valueOr(m_host.services);
    QSet<QUuid> ids;
    for (const ServiceInstance& instance : services.instances) {
        ids.insert(instance.id);
    }
    RewriteEngine::Request request;
    request.task = RewriteTask::custom(action.id.toString(QUuid::WithoutBraces).toUpper(), *spec);
    request.source = RewriteEngine::Source::fromText(text);
    request.profile = AppProfile::defaultProfile(QString());
    request.writeBack = false;
    request.allowsDictionary = true;
    if (const auto serviceID = ActionStore::resolvedServiceID(action, ids)) {
        if (const auto instance = services.instance(*serviceID); instance && m_host.engineSettings) {
            request.serviceOverride = m_host.engineSettings(*instance);
        }
    }
    runTrial(QPointer<RewriteEngine>(engine), std::move(request), std::move(done));
}

} // namespace qelt
