#include "QeltApp/Coordinator.h"

#include "QeltApp/CommandLine.h"
#include "QeltApp/SelectionDiagnostics.h"
#include "QeltApp/settings/HistoryImageLimitSetting.h"
#include "QeltApp/settings/LanguageSettings.h"
#include "QeltApp/settings/ModifierKeySetting.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Json.h"
#include "QeltCore/Log.h"
#include "QeltCore/SafeFiles.h"
#include "QeltCore/Strings.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/language/TranslationLanguage.h"
#include "QeltCore/language/TranslationPreference.h"
#include "QeltCore/rules/RuleLoader.h"
#include "QeltCore/time/Clock.h"
#include "QeltDict/DictionaryGate.h"
#include "QeltLLM/KeychainStore.h"
#include "QeltLLM/ProviderPreset.h"
#include "QeltLLM/ServiceChannel.h"
#include "QeltPlatform/capture/ScreenOCR.h"
#include "QeltPlatform/engine/SystemTranslator.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/support/CrashReporter.h"
#include "QeltPlatform/support/LaunchAtLogin.h"
#include "QeltPlatform/support/Permissions.h"
#include "QeltStore/GlossaryRepository.h"
#include "QeltStore/RuleStateRepository.h"
#include "QeltStore/SettingsRepository.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace qelt
{

namespace
{

const QString kDefaultServiceCompatible = QStringLiteral("qelt.migration.defaultServiceCompatible");
const QString kBuiltinModelRouting = QStringLiteral("qelt.migration.builtinModelRouting");
const QString kShippedPromptActions = QStringLiteral("qelt.migration.shippedPromptActions");
const QString kTapRewrite = QStringLiteral("qelt.hotkeys.tapRewrite");
const QString kOpenSettings = QString::fromLatin1(CommandLine::openSettingsOption);
const QChar kIdeographicSpace(0x3000);

constexpr auto kPermissionPollInterval = std::chrono::seconds(2);
constexpr auto kTrustRecheckDelay = std::chrono::milliseconds(300);
// The rest of the launch waits for the tray icon's first paint no longer.
constexpr auto kLongestWaitForTrayIcon = std::chrono::milliseconds(250);

QString homeBased(const QString& relative)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        base = QDir::homePath();
    }
    return QDir(base).filePath(relative);
}

QString joined(const QStringList& parts, QStringView separator)
{
    return parts.join(separator);
}

QSet<QString> referencedIconFiles(const QList<ActionDefinition>& actions)
{
    QSet<QString> names;
    for (const ActionDefinition& action : actions) {
        if (const auto name = action.icon.fileName()) {
            names.insert(*name);
        }
    }
    return names;
}

// Keeps polling until trust arrives, the coordinator is gone or the poll is
// cancelled. The coordinator clears its handle when trust arrives. Each
// question is asked without holding up the event loop.
QCoro::Task<> pollTrust(QPointer<Coordinator> coordinator, CancelToken token)
{
    Scheduler& scheduler = os::current().scheduler();
    while (true) {
        if (token.isCancelled()) {
            co_return;
        }
        co_await scheduler.sleep(kPermissionPollInterval, token);
        if (!coordinator || token.isCancelled()) {
            co_return;
        }
        const bool trusted = co_await os::current().accessibilityTrust().isTrusted();
        if (!coordinator || token.isCancelled()) {
            co_return;
        }
        if (trusted) {
            coordinator->applyTrust(true);
            co_return;
        }
    }
}

QCoro::Task<> recheckTrust(QPointer<Coordinator> coordinator)
{
    co_await os::current().scheduler().sleep(kTrustRecheckDelay);
    if (coordinator) {
        coordinator->refreshPermissionState();
    }
}

} // namespace

const QString Coordinator::applicationIdentifier = QStringLiteral("org.qelt.Qelt");

Coordinator::Coordinator(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_ownDefaults()
    , m_ownSecrets(m_env.secrets ? nullptr : std::make_unique<KeychainStore>(applicationIdentifier))
    , m_defaults(m_env.defaults ? m_env.defaults : &UserDefaults::standard())
    , m_secrets(m_env.secrets ? m_env.secrets : m_ownSecrets.get())
    , m_supportDirectory(m_env.supportDirectory.isEmpty() ? supportDirectory() : m_env.supportDirectory)
    , m_engine(std::nullopt, GlossaryMatcher())
    , m_serviceStore(*m_defaults, *m_secrets)
    , m_keys(m_serviceStore)
    , m_actionStore(*m_defaults)
    , m_profileStore(*m_defaults)
    , m_reports(m_overlay, *m_defaults, m_supportDirectory, m_history, m_env.showAlert)
    , m_comparison(m_overlay, m_engine, m_services, m_keys, m_reports)
    , m_selection(roadContext(), { m_rules, m_glossary, m_feedback, m_database }, m_secureInput)
    , m_rewriteHotkey(roadContext(), m_secureInput, { m_modifierHold, m_modifierTap })
    , m_screenshots(roadContext(), { m_modifierHold, m_modifierTap })
{
    if (!m_env.openDatabase) {
        const QString path = QDir(m_supportDirectory).filePath(QStringLiteral("qelt.db"));
        m_env.openDatabase = [path] { return QeltDatabase::open(path); };
    }
    if (!m_env.loadDictionary) {
        m_env.loadDictionary = [] { return DictFile::bundled(); };
    }
    if (!m_env.openFolder) {
        m_env.openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    }
    if (!m_env.quit) {
        m_env.quit = [] { QCoreApplication::quit(); };
    }
    if (!m_env.legacy.currentService) {
        m_env.legacy.currentService = applicationIdentifier;
    }
    // A support folder given from outside keeps the former product's folder
    // beside it, as the real one is.
    if (!m_env.legacy.supportDirectory && !m_env.supportDirectory.isEmpty()) {
        m_env.legacy.supportDirectory = QFileInfo(m_env.supportDirectory).absolutePath();
    }
    if (!m_env.startCrashReports) {
        m_env.startCrashReports = [](const QString& folder) {
            CrashReporter::install(folder);
            return CrashReporter::finalizePendingReports();
        };
    }
    if (!m_env.noteFrontmostApp) {
        m_env.noteFrontmostApp = [](const QString& bundleId) { CrashReporter::noteFrontmostApp(bundleId); };
    }
    if (!m_env.trayAvailable) {
        m_env.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    }
    m_selection.setOCRLanguages(m_screenshots.ocrLanguages());
    wireRoads();
}

RoadContext Coordinator::roadContext()
{
    return RoadContext { m_overlay, m_engine, m_appMonitor, *m_defaults, m_supportDirectory, m_services, m_keys,
        m_actions, m_rewriteProfiles, m_profiles, m_pauseState, m_comparison, m_reports };
}

void Coordinator::wireRoads()
{
    connect(&m_reports, &RunReports::historyImageStored, this, &Coordinator::pruneHistoryImages);
    connect(&m_reports, &RunReports::historyWaiting, this, [this](bool waiting) {
        const QString warning = TrApp::tr("历史记录暂时写不进数据库，正在等待重试");
        if (waiting) {
            warnUser(warning);
        } else {
            withdrawWarning(warning);
        }
    });
    connect(&m_keys, &ServiceKeys::keysRead, this, &Coordinator::applyKeys);
    connect(&m_selection, &SelectionRoad::settingsNeeded, this, &Coordinator::openSettings);
    connect(&m_rewriteHotkey, &RewriteHotkeyRoad::settingsNeeded, this, &Coordinator::openSettings);
    connect(&m_screenshots, &ScreenshotRoads::settingsNeeded, this, &Coordinator::openSettings);
    // The comparison's further runs read the selection its panel came from.
    connect(&m_selection, &SelectionRoad::snapshotChanged, &m_comparison, &ComparisonRoad::setSnapshot);
    // The result panel's image tools.
    connect(&m_selection, &SelectionRoad::reselectRequested, &m_screenshots,
        &ScreenshotRoads::handleScreenshotTranslateHotkey);
    connect(
        &m_selection, &SelectionRoad::captureSessionRequested, &m_screenshots, &ScreenshotRoads::beginCaptureSession);
    connect(&m_selection, &SelectionRoad::captureNextRequested, &m_screenshots, &ScreenshotRoads::captureNextSegment);
    connect(&m_selection, &SelectionRoad::captureDoneRequested, &m_screenshots, &ScreenshotRoads::finishCaptureSession);
    connect(
        &m_selection, &SelectionRoad::captureCancelRequested, &m_screenshots, &ScreenshotRoads::cancelCaptureSession);
    connect(&m_selection, &SelectionRoad::mainPanelClosed, &m_screenshots, &ScreenshotRoads::cancelTask);
    // No selection while a capture session's page is scrolled.
    connect(&m_screenshots, &ScreenshotRoads::captureSessionActiveChanged, &m_selection,
        &SelectionRoad::setCaptureSessionActive);
    // A rewrite of the focused field ends a capture session and its panel.
    connect(&m_rewriteHotkey, &RewriteHotkeyRoad::started, &m_screenshots, &ScreenshotRoads::endCaptureSessionAndPanel);
}

Coordinator::~Coordinator()
{
    m_defaults->setNoticeHandler({});
    applicationWillTerminate();
}

QString Coordinator::supportDirectory()
{
    return homeBased(QStringLiteral("Qelt"));
}

QString Coordinator::rulesDirectory()
{
    return homeBased(QStringLiteral("Qelt/rules"));
}

ActionIconStore& Coordinator::iconStore()
{
    if (!m_iconStore) {
        m_iconStore.emplace(QDir(m_supportDirectory).filePath(QStringLiteral("icons")));
    }
    return *m_iconStore;
}

namespace
{

// The most questions moving the keys of a former configuration over may ask:
// one for the list, then reading, writing, reading back and removing the key
// of every former provider.
int formerKeyQuestions()
{
    return 1 + 4 * int(ProviderConfig::presets().size() + 1);
}

void tellFormerProductMigration(const LegacyRename::Report& migrated)
{
    const auto report = LegacyRename::worthTelling(migrated);
    if (!report) {
        return;
    }
    log::write(QStringLiteral("Yusk → Qelt 迁移：") + report->summary());
    for (const QString& note : report->notes) {
        log::write(QStringLiteral("迁移备注：") + note);
    }
}

} // namespace

void Coordinator::migrateFormerProduct()
{
    LegacyRename::Report report;
    LegacyRename::migrateFilesIfNeeded(report, *m_defaults, m_env.legacy);
    if (!LegacyRename::keychainPending(*m_defaults)) {
        tellFormerProductMigration(report);
        return;
    }
    // The keys go through the keyring's worker, before the services' keys are read.
    m_keys.runFirst(
        [defaults = m_defaults, environment = m_env.legacy, report]() mutable -> std::function<void()> {
            LegacyRename::migrateKeychainIfNeeded(report, *defaults, environment);
            return [report] { tellFormerProductMigration(report); };
        },
        formerKeyQuestions());
}

void Coordinator::keepSupportFolderPrivate()
{
    // The folder holds the history, the selected text and window titles:
    // made 0700, and what an older version left readable by everyone 0600.
    if (auto made = files::makePrivateFolder(m_supportDirectory); !made) {
        log::write(made.error());
        return;
    }
    (void)files::tightenContents(m_supportDirectory);
}

void Coordinator::warnUser(const QString& warning)
{
    if (m_runWarnings.contains(warning)) {
        return;
    }
    m_runWarnings.append(warning);
    if (m_statusItem) {
        m_statusItem->warnings = m_runWarnings;
        m_statusItem->rebuildMenu();
    }
}

void Coordinator::withdrawWarning(const QString& warning)
{
    if (m_runWarnings.removeAll(warning) > 0 && m_statusItem) {
        m_statusItem->warnings = m_runWarnings;
        m_statusItem->rebuildMenu();
    }
}

void Coordinator::startCrashReports()
{
    const int finished = m_env.startCrashReports(QDir(m_supportDirectory).filePath(QStringLiteral("crashes")));
    if (finished > 0) {
        log::write(QStringLiteral("上次运行留下 %1 份崩溃报告，已收尾").arg(finished));
    }
}

// ---- launch ---------------------------------------------------------------------

void Coordinator::applicationDidFinishLaunching()
{
    if (m_launched) {
        return;
    }
    m_launched = true;

    // What the settings file could not do (be read, be saved) is told in the
    // tray menu, once, from the event loop whatever thread met it.
    QPointer<Coordinator> warned(this);
    m_defaults->setNoticeHandler([warned](const QString& notice) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [warned, notice] {
                if (warned) {
                    warned->warnUser(notice);
                }
            },
            Qt::QueuedConnection);
    });
    // 13. The tray icon first: nothing it shows needs the other steps, which
    // follow once it is on the screen.
    createStatusItem();
    QPointer<Coordinator> self(this);
    m_statusItem->whenShown(
        [self] {
            if (self) {
                self->finishLaunching();
            }
        },
        // Real time: the paint comes from the display, and the desktop layer
        // is only made by the steps that follow.
        systemScheduler(), kLongestWaitForTrayIcon);
}

void Coordinator::finishLaunching()
{
    if (m_terminated || m_launchFinished) {
        return;
    }
    if (m_env.prepareInterface) {
        m_env.prepareInterface();
    }
    // 2. The former product's data.
    migrateFormerProduct();
    // 3. Crash reports, in a folder that is the user's alone.
    keepSupportFolderPrivate();
    startCrashReports();
    // 4–6.
    openStore();
    // Done before the launch goes on: what follows may add screenshots and
    // rows of its own.
    pruneHistoryImages();
    m_reports.records().drain();
    loadRules();
    // 7. The on-device translator, where the system has one.
    if (ProviderPreset::systemHasOnDeviceTranslation()) {
        SystemTranslator::shared().activate();
    }
    // 8. Launch at login on the first launch.
    LaunchAtLogin::enableOnFirstLaunch(*m_defaults);
    // 9.
    loadServices();
    showKeyState();
    // 10. Languages.
    const TranslationPreference preference = TranslationSetting::load(*m_defaults);
    m_engine.translationPreference = preference;
    if (ProviderPreset::systemHasOnDeviceTranslation()) {
        SystemTranslator::shared().preference = preference;
    }
    warmUpSystemTranslationIfNeeded();
    m_engine.rewriteLanguage = RewriteLanguageSetting::load(*m_defaults);
    applyOCRLanguages(OCRLanguageSetting::load([](const QStringList& codes) { return codes; }, *m_defaults));
    // 11. Dictionary.
    std::shared_ptr<const DictFile> dictionary = m_env.loadDictionary();
    const bool hasDictionary = dictionary != nullptr;
    m_engine.dictionary = DictionaryGate(std::move(dictionary));
    if (!hasDictionary) {
        log::write(QStringLiteral("defs.bin 没打包进来 —— 划选翻译只走模型"));
    }
    // 12. The main overlay, in the style of this run's settings (the live
    // style is otherwise read from the standard settings).
    OverlayGeometry::setStyle(OverlayStyleSetting::load(*m_defaults));
    m_selection.announceMainOverlay();
    // 14. Hotkeys and modifier gestures.
    warmUpSystemTranslationIfNeeded();
    registerHotkeys(HotkeySetting::load(*m_defaults));
    // The monitors belong to this coordinator and stop before its roads go.
    m_modifierHold.onTrigger = [this] { m_screenshots.handleScreenshotTranslateHotkey(); };
    m_modifierHold.onRelease = [this] { m_screenshots.triggerKeyReleased(); };
    m_modifierTap.onTrigger = [this] { m_rewriteHotkey.trigger(); };
    setHoldKey(HoldKeySetting::load(*m_defaults));
    setTapKey(TapKeySetting::load(*m_defaults));
    // 15. Monitors. Secure input already on reports itself at once and pauses.
    m_appMonitor.onActivate = [note = m_env.noteFrontmostApp](const AppInfo& app, qint32) { note(app.bundleId); };
    m_appMonitor.start();
    m_secureInput.onChange = [this](bool active) { setPaused(active, false); };
    m_secureInput.start();
    m_gestureMonitor.onSelectionGesture = [this](const SelectionGestureMonitor::Gesture& gesture) {
        // The monitor's handler returns at once; the gesture is handled from
        // the event loop (and dropped with the road).
        SelectionRoad* road = &m_selection;
        QMetaObject::invokeMethod(
            road, [road, gesture] { road->enqueueGesture(gesture); }, Qt::QueuedConnection);
    };
    m_gestureMonitor.onClickSettling = [this](const SelectionGestureMonitor::Gesture& gesture) {
        SelectionRoad* road = &m_selection;
        const TimePoint settlesAt = os::current().clock().now() + m_gestureMonitor.debounce;
        QMetaObject::invokeMethod(
            road, [road, gesture, settlesAt] { road->readAhead(gesture, settlesAt); }, Qt::QueuedConnection);
    };
    m_gestureMonitor.onPress = [this] {
        SelectionRoad* road = &m_selection;
        QMetaObject::invokeMethod(
            road, [road] { road->prepareForSelection(); }, Qt::QueuedConnection);
    };
    m_gestureMonitor.start();
    // 16. Accessibility trust.
    QPointer<Coordinator> self(this);
    m_trustObserver = os::current().accessibilityTrust().observe([self] {
        if (self) {
            self->accessibilityAuthorizationChanged();
        }
    });
    refreshPermissionState();
    m_launchFinished = true;
    // 17. The settings window when the command line or someone meanwhile asked
    // for it; else, without a tray, when no model service is set up yet (once
    // the services are read).
    if (m_env.arguments.contains(kOpenSettings) || std::exchange(m_settingsAsked, false)) {
        openSettings();
    } else if (m_servicesTaken) {
        openSettingsInPlaceOfTray();
    }
}

StatusItemController::Callbacks Coordinator::trayCommands()
{
    QPointer<Coordinator> self(this);
    StatusItemController::Callbacks callbacks;
    callbacks.onTogglePause = [self](bool paused) {
        if (self) {
            self->setPaused(paused, true);
        }
    };
    callbacks.onTranslateClipboardImage = [self] {
        if (self) {
            self->m_screenshots.handleClipboardImageTranslate();
        }
    };
    callbacks.onOpenRulesFolder = [self] {
        if (self) {
            self->openRulesFolder();
        }
    };
    // Holds nothing: the permission functions belong to no one.
    // The desktop's own permission, not the coordinator's.
    callbacks.onRequestPermission = [] {
        os::AccessibilityTrust& trust = os::current().accessibilityTrust();
        trust.request();
        trust.openSettings();
    };
    callbacks.onOpenSettings = [self] {
        if (self) {
            self->openSettings();
        }
    };
    callbacks.onQuit = [self] {
        if (self) {
            self->m_env.quit();
        }
    };
    return callbacks;
}

void Coordinator::createStatusItem()
{
    // The first step of the launch: no warning is known yet, and before the
    // services are read nothing is known to be missing.
    m_statusItem = std::make_unique<StatusItemController>(trayCommands(), m_env.showTray);
    if (m_env.showTray) {
        // A tray that comes or goes while Qelt runs: the icon moves by itself,
        // the settings window shows or hides the menu's commands.
        QPointer<Coordinator> self(this);
        m_trayPresence = std::make_unique<TrayPresence>([self] {
            if (self) {
                self->trayChanged();
            }
        });
    }
}

void Coordinator::trayChanged()
{
    if (m_settingsBridge) {
        m_settingsBridge->trayStateChanged();
    }
}

void Coordinator::showKeyState()
{
    if (!m_statusItem) {
        return;
    }
    // With the keys still coming in nothing is known to be missing yet: the
    // warnings follow once they are in (applyKeys).
    m_statusItem->apiKeyMissing = !readingKeys() && !rewriteServiceUsable();
    m_statusItem->keyringProblem = readingKeys() ? std::nullopt : keyringProblem();
    m_statusItem->rebuildMenu();
}

bool Coordinator::trayMissing() const
{
    return m_env.showTray && !m_env.trayAvailable();
}

void Coordinator::openSettingsInPlaceOfTray()
{
    // A service set up counts whether or not its key is in the keyring, which
    // may answer late: nothing here waits for it.
    const bool modelServiceSetUp = std::ranges::any_of(
        m_services.instances, [](const ServiceInstance& instance) { return canBeDefault(instance.kind); });
    if (!modelServiceSetUp && trayMissing()) {
        openSettings();
    }
}

void Coordinator::handleArguments(const QStringList& arguments)
{
    // With a tray, a start without an option asks for nothing: the icon is
    // where Qelt shows itself.
    if (arguments.contains(kOpenSettings) || (arguments.isEmpty() && trayMissing())) {
        openSettings();
    }
}

void Coordinator::applicationWillTerminate()
{
    if (!m_launched || m_terminated) {
        return;
    }
    m_terminated = true;
    // However Qelt quits (the tray menu, the settings window, the session's
    // end), a key just typed into the settings window is not cut short.
    if (m_settingsBridge) {
        m_settingsBridge->applicationWillTerminate();
    }
    m_screenshots.tearDownCaptureSession();
    m_selection.cancel();
    m_gestureMonitor.stop();
    m_secureInput.stop();
    m_appMonitor.stop();
    m_hotkeys.unregisterAll();
    m_modifierHold.stop();
    m_modifierTap.stop();
    m_rewriteHotkey.stop();
    m_engine.cancelInflight();
    if (m_permissionPolling) {
        m_permissionPolling->cancel();
        m_permissionPolling.reset();
    }
    m_trustObserver.reset();
    m_screenshots.cancelSelector();
    if (OverlayController* second = m_selection.selectionOverlay()) {
        second->dismiss();
    }
    if (OverlayController* overlay = m_overlay.built()) {
        overlay->dismiss();
    }
}

void Coordinator::openStore()
{
    auto fail = [this](const QString& description) {
        log::write(QStringLiteral("数据库打开失败，埋点与术语表本次不可用：") + description);
        warnUser(TrApp::tr("数据库打不开，历史记录与术语表本次不可用：%1").arg(description));
        m_profiles.clear();
        for (const AppProfile& profile : AppProfile::builtIn()) {
            m_profiles.insert(profile.bundleId, profile);
        }
    };
    auto opened = m_env.openDatabase();
    if (!opened) {
        fail(opened.error().description());
        return;
    }
    m_database = *opened;
    m_feedback.emplace(m_database, true, os::current().clock());
    m_history.emplace(m_database);
    // What the last run could not write before it ended goes in first.
    m_reports.writeKeptHistory();
    auto matcher = GlossaryRepository(m_database, os::current().clock()).matcher();
    if (!matcher) {
        fail(matcher.error().description());
        return;
    }
    m_glossary = std::move(*matcher);
    auto profiles = SettingsRepository(m_database, os::current().clock()).appProfiles();
    if (!profiles) {
        fail(profiles.error().description());
        return;
    }
    m_profiles.clear();
    for (const AppProfile& profile : *profiles) {
        m_profiles.insert(profile.bundleId, profile);
    }
}

void Coordinator::pruneHistoryImages()
{
    m_reports.pruneHistoryImages(HistoryImageLimitSetting::limits(*m_defaults));
}

void Coordinator::loadRules()
{
    std::vector<Rule> rules = RuleLoader::loadBuiltIn();
    const QString folder = m_env.supportDirectory.isEmpty()
        ? rulesDirectory()
        : QDir(m_supportDirectory).filePath(QStringLiteral("rules"));
    RuleLoader::DirectoryResult user = RuleLoader::loadDirectory(folder);
    rules.insert(rules.end(), user.rules.begin(), user.rules.end());
    m_ruleErrors.clear();
    for (const auto& error : user.errors) {
        log::write(QStringLiteral("用户规则解析失败：") + error.description());
        m_ruleErrors.append(error.description());
    }
    // A file that did not load is a rule the user wrote and does not get: the
    // tray says so, the rules pane says which and why.
    if (!m_ruleErrors.isEmpty()) {
        warnUser(TrApp::tr("有规则文件没能装载（%1 个），详情见设置里的「规则」").arg(m_ruleErrors.size()));
    }
    if (m_database) {
        if (auto applied = RuleStateRepository(m_database, os::current().clock()).apply(rules)) {
            rules = std::move(*applied);
        }
    }
    m_rules = std::move(rules);
    log::write(QStringLiteral("已装载 %1 条规则").arg(m_rules.size()));
}

void Coordinator::loadServices()
{
    if (m_serviceStore.hasStoredSettings()) {
        takeServices(std::nullopt);
        return;
    }
    // Until the former configuration's keys are moved, runs wait as they wait
    // for the keys (ServiceKeys::deferUntilRead).
    m_keys.runFirst(
        [store = m_serviceStore, self = QPointer<Coordinator>(this)]() -> std::function<void()> {
            std::optional<ServiceStore::MigrationReport> report = store.migrateLegacyIfNeeded();
            return [self, report = std::move(report)] {
                if (self) {
                    self->takeServices(report);
                }
            };
        },
        formerKeyQuestions());
}

void Coordinator::takeServices(const std::optional<ServiceStore::MigrationReport>& migration)
{
    if (const auto& report = migration) {
        log::write(QStringLiteral("旧配置已迁移为 %1 条服务：%2　带过来 %3 把 key")
                       .arg(report->migrated.size())
                       .arg(report->migrated.join(QStringLiteral("、")))
                       .arg(report->carriedKeys));
    }
    seedSystemTranslatorOnFreshInstall();
    applyServices(m_serviceStore.load());
    repairIncompatibleDefaultServiceIfNeeded();
    reloadActions();
    m_servicesTaken = true;
    if (!m_launchFinished) {
        return;
    }
    if (std::exchange(m_settingsAsked, false)) {
        openSettings();
    } else {
        openSettingsInPlaceOfTray();
    }
}

void Coordinator::applyOCRLanguages(const QStringList& languages)
{
    // Only the languages text recognition has data for; the defaults when none is left.
    const QStringList sanitized = ScreenOCR::sanitize(languages);
    m_screenshots.setOCRLanguages(sanitized);
    m_selection.setOCRLanguages(sanitized);
    log::write(QStringLiteral("OCR 识别语言：") + sanitized.join(QStringLiteral(", ")));
}

void Coordinator::warmUpSystemTranslationIfNeeded()
{
    if (!ProviderPreset::systemHasOnDeviceTranslation()) {
        return;
    }
    for (const ServiceInstance& instance : m_services.instances) {
        if (instance.kind == ProviderKind::appleTranslation) {
            SystemTranslator::shared().warmUp();
            return;
        }
    }
}

std::pair<bool, bool> Coordinator::grabHotkeys(const HotkeyBindings& bindings)
{
    QPointer<Coordinator> self(this);
    m_hotkeys.unregisterAll();
    const bool rewriteOK = m_hotkeys.registerShortcut({ bindings.rewrite.keyCode, bindings.rewrite.modifiers }, [self] {
        if (self) {
            self->m_rewriteHotkey.trigger();
        }
    });
    const bool screenshotOK = m_hotkeys.registerShortcut(
        { bindings.screenshot.keyCode, bindings.screenshot.modifiers },
        [self] {
            if (self) {
                // Taken once the press is handled: opening the selector can
                // take a while on a busy machine, and a quick tap's release
                // waits behind it. Timed from the press, the tap would count
                // as a hold and close the selector it has just opened.
                self->m_screenshots.handleScreenshotTranslateHotkey();
                if (self) {
                    self->m_screenshots.screenshotHotkeyPressed();
                }
            }
        },
        [self] {
            if (self) {
                self->m_screenshots.handleScreenshotHotkeyRelease();
            }
        });
    return { rewriteOK, screenshotOK };
}

std::pair<bool, bool> Coordinator::registerHotkeys(const HotkeyBindings& bindings)
{
    m_hotkeyBindings = bindings;
    const auto [rewriteOK, screenshotOK] = grabHotkeys(bindings);
    // Registered to learn whether the desktop takes them; let go again at
    // once while a key cap records, and taken back when it stops.
    if (m_hotkeysReleased) {
        m_hotkeys.unregisterAll();
    }
    auto mark = [](bool ok) { return ok ? QStringLiteral("✅") : QStringLiteral("❌"); };
    log::write(QStringLiteral("热键注册：%1 改写 %2%3%4 截图翻译 %5")
                   .arg(bindings.rewrite.display, mark(rewriteOK), QString(kIdeographicSpace),
                       bindings.screenshot.display, mark(screenshotOK)));
    if (m_statusItem) {
        m_statusItem->hotkeyHint
            = StatusItemController::hintText(bindings.rewrite.display, bindings.screenshot.display);
        m_statusItem->rebuildMenu();
    }
    return { rewriteOK, screenshotOK };
}

void Coordinator::releaseHotkeys(bool released)
{
    if (released == m_hotkeysReleased || m_terminated) {
        return;
    }
    m_hotkeysReleased = released;
    if (released) {
        m_hotkeys.unregisterAll();
        m_modifierHold.stop();
        m_modifierTap.stop();
        return;
    }
    setHoldKey(m_holdKey);
    setTapKey(m_tapKey);
    const auto [rewriteOK, screenshotOK] = grabHotkeys(m_hotkeyBindings);
    if (!rewriteOK || !screenshotOK) {
        log::write(QStringLiteral("热键恢复失败：%1 %2%3%4 %5")
                       .arg(m_hotkeyBindings.rewrite.display, rewriteOK ? QStringLiteral("✅") : QStringLiteral("❌"),
                           QString(kIdeographicSpace), m_hotkeyBindings.screenshot.display,
                           screenshotOK ? QStringLiteral("✅") : QStringLiteral("❌")));
    }
}

void Coordinator::openRulesFolder()
{
    const QString folder = m_env.supportDirectory.isEmpty()
        ? rulesDirectory()
        : QDir(m_supportDirectory).filePath(QStringLiteral("rules"));
    QDir().mkpath(folder);
    m_env.openFolder(folder);
}

// ---- services and actions ---------------------------------------------------------

void Coordinator::saveServices(const ServiceSettings& settings)
{
    // A failed save leaves the stored copy as it was; the settings still apply.
    (void)m_serviceStore.save(settings);
}

void Coordinator::seedSystemTranslatorOnFreshInstall()
{
    if (m_serviceStore.hasStoredSettings()) {
        return;
    }
    std::optional<ProviderPreset> preset;
    for (const ProviderPreset& candidate : ProviderPreset::all()) {
        if (candidate.config.kind == ProviderKind::appleTranslation) {
            preset = candidate;
            break;
        }
    }
    if (!preset) {
        return;
    }
    const ServiceInstance instance(*preset, QUuid::createUuid());
    ServiceSettings settings;
    settings.instances.append(instance);
    settings.routing.overrides[ServiceChannel::translate] = instance.id;
    saveServices(settings);
    log::write(QStringLiteral("全新安装：已自动添加「%1」并指给翻译通道（默认服务留空）").arg(instance.name));
}

std::optional<QString> Coordinator::keyringProblem() const
{
    const std::optional<KeychainError> problem = m_keys.readProblem();
    return problem ? std::optional(problem->description()) : std::nullopt;
}

bool Coordinator::rewriteServiceUsable() const
{
    const auto instance = m_services.instance(ServiceChannel::rewrite);
    if (!instance || !accepts(ServiceChannel::rewrite, instance->kind)) {
        return false;
    }
    return m_keys.settings(*instance).isUsable();
}

void Coordinator::applyServices(const ServiceSettings& settings)
{
    m_services = settings;
    // The one read of the keys until the services or their keys change again:
    // runs and menus answer from memory. The engine takes the services with
    // their keys once they are read (applyKeys).
    m_keys.reload(settings.instances);
}

void Coordinator::applyKeys()
{
    const ServiceSettings& settings = m_services;
    // The engine's default serves every channel, so the on-device translator,
    // which cannot rewrite, never becomes it: the stored default when it can
    // serve, else the first instance that can.
    std::optional<ServiceInstance> defaultInstance = settings.defaultInstance();
    if (defaultInstance && !canBeDefault(defaultInstance->kind)) {
        defaultInstance.reset();
        for (const ServiceInstance& candidate : settings.instances) {
            if (canBeDefault(candidate.kind)) {
                defaultInstance = candidate;
                break;
            }
        }
    }
    m_engine.settings = defaultInstance ? std::optional(m_keys.settings(*defaultInstance)) : std::nullopt;

    std::map<ServiceChannel, RewriteEngine::Settings> channels;
    QStringList entries;
    for (ServiceChannel channel : allServiceChannels) {
        const auto instance = settings.instance(channel);
        QString entry = displayName(channel) + QLatin1Char('=');
        if (instance) {
            channels[channel] = m_keys.settings(*instance);
            entry += instance->name + QLatin1Char('/') + instance->model;
            if (instance->kind != ProviderKind::appleTranslation && !m_keys.hasKey(*instance)) {
                entry += QStringLiteral("（无 key）");
            }
        } else {
            entry += QStringLiteral("未配置/—");
        }
        entries.append(entry);
    }
    m_engine.channelSettings = std::move(channels);
    m_engine.glossary = m_glossary;

    if (m_statusItem) {
        m_statusItem->apiKeyMissing = !rewriteServiceUsable();
        m_statusItem->keyringProblem = keyringProblem();
        m_statusItem->rebuildMenu();
    }
    log::write(QStringLiteral("服务路由：") + joined(entries, QStringView(&kIdeographicSpace, 1)));
}

void Coordinator::repairIncompatibleDefaultServiceIfNeeded()
{
    if (m_defaults->boolValue(kDefaultServiceCompatible).value_or(false)) {
        return;
    }
    const auto oldDefault = m_services.instance(m_services.routing.defaultID);
    if (oldDefault && !canBeDefault(oldDefault->kind)) {
        ServiceSettings copy = m_services;
        for (ServiceChannel channel : allServiceChannels) {
            if (copy.routing.overrides.contains(channel)) {
                continue;
            }
            if (channel == ServiceChannel::rewrite && oldDefault->kind == ProviderKind::appleTranslation) {
                continue;
            }
            copy.routing.overrides[channel] = oldDefault->id;
        }
        copy.routing.defaultID.reset();
        for (const ServiceInstance& candidate : copy.instances) {
            if (canBeDefault(candidate.kind)) {
                copy.routing.defaultID = candidate.id;
                break;
            }
        }
        saveServices(copy);
        applyServices(copy);
        const auto newDefault = copy.defaultInstance();
        log::write(QStringLiteral("默认服务原为「%1」，它当不了默认（改写用不了）——已改为「%2」，原通道以显式覆盖保留")
                       .arg(oldDefault->name, newDefault ? newDefault->name : QStringLiteral("（无）")));
    }
    m_defaults->setBool(kDefaultServiceCompatible, true);
}

void Coordinator::reloadActions()
{
    migrateBuiltinModelRoutingIfNeeded();
    m_rewriteProfiles = m_profileStore.load();
    const ActionStore::LoadResult loaded = m_actionStore.load();
    m_actionsReadable = !loaded.unreadable;
    m_actions = seedShippedActionsIfNeeded(loaded.actions);
    if (loaded.seeded) {
        seedTranslateChannelIfNeeded();
    }
    // The seed that stands in for an unreadable list names none of the user's
    // icons: removing by it would delete every icon the stored list still uses.
    if (m_actionsReadable) {
        removeIconOrphans(referencedIconFiles(m_actions));
    }
}

void Coordinator::removeIconOrphans(const QSet<QString>& referenced)
{
    (void)iconStore().removeOrphans(referenced);
}

void Coordinator::migrateBuiltinModelRoutingIfNeeded()
{
    if (m_defaults->boolValue(kBuiltinModelRouting).value_or(false)) {
        return;
    }
    const auto legacy = m_actionStore.legacyBuiltinServiceIDs();
    if (!legacy.empty()) {
        ServiceSettings copy = m_services;
        QStringList moved;
        for (const auto& [builtin, serviceID] : legacy) {
            const auto instance = copy.instance(std::optional(serviceID));
            if (!instance) {
                continue;
            }
            const ServiceChannel channel
                = builtin == BuiltinAction::rewrite ? ServiceChannel::rewrite : ServiceChannel::translate;
            const auto current = copy.instance(channel);
            if (current && current->id == serviceID) {
                continue;
            }
            copy.routing.overrides[channel] = serviceID;
            moved.append(displayName(channel) + QStringLiteral("→") + instance->name);
        }
        if (!moved.isEmpty()) {
            saveServices(copy);
            applyServices(copy);
            log::write(QStringLiteral("内置动作的模型已迁进通道路由：") + moved.join(kIdeographicSpace));
        }
    }
    m_defaults->setBool(kBuiltinModelRouting, true);
}

QList<ActionDefinition> Coordinator::seedShippedActionsIfNeeded(const QList<ActionDefinition>& actions)
{
    if (m_defaults->boolValue(kShippedPromptActions).value_or(false)) {
        return actions;
    }
    // An unreadable stored list is not the user's list: adding to the seed and
    // saving would overwrite what may still be recovered, and marking the work
    // done would skip it once the list reads again.
    if (!m_actionsReadable) {
        return actions;
    }
    QSet<QUuid> present;
    for (const ActionDefinition& action : actions) {
        present.insert(action.id);
    }
    QList<ActionDefinition> result = actions;
    QStringList titles;
    for (const ActionDefinition& shipped : ActionCatalog::shippedPromptActions()) {
        if (!present.contains(shipped.id)) {
            result.append(shipped);
            titles.append(shipped.title);
        }
    }
    if (!titles.isEmpty()) {
        m_actionStore.save(result);
        log::write(QStringLiteral("已补入随产品附带的动作：") + titles.join(QStringLiteral("、"))
            + QStringLiteral("（默认关）"));
    }
    m_defaults->setBool(kShippedPromptActions, true);
    return result;
}

void Coordinator::seedTranslateChannelIfNeeded()
{
    if (m_services.routing.overrides.contains(ServiceChannel::translate)) {
        return;
    }
    for (const ServiceInstance& instance : m_services.instances) {
        if (instance.kind != ProviderKind::appleTranslation) {
            continue;
        }
        ServiceSettings copy = m_services;
        copy.routing.overrides[ServiceChannel::translate] = instance.id;
        saveServices(copy);
        applyServices(copy);
        log::write(QStringLiteral("首次启动：翻译通道预置为「%1」").arg(instance.name));
        return;
    }
}

void Coordinator::applyActions(const QList<ActionDefinition>& actions)
{
    const QSet<QString> referenced = referencedIconFiles(actions);
    for (const ActionDefinition& action : m_actions) {
        if (const auto name = action.icon.fileName(); name && !referenced.contains(*name)) {
            iconStore().remove(*name);
        }
    }
    m_actions = actions;
    m_actionsReadable = true;
    m_actionStore.save(actions);
}

// ---- pause and permission ----------------------------------------------------------

void Coordinator::setPaused(bool paused, bool userInitiated)
{
    m_pauseState.set(paused, userInitiated);
    const bool effective = isPaused();
    if (effective) {
        m_engine.cancelInflight();
        m_screenshots.cancelTask();
        m_screenshots.endCaptureSessionAndPanel();
        m_screenshots.cancelSelector();
    }
    for (OverlayController* controller : { m_selection.selectionOverlay(), m_overlay.built() }) {
        if (controller) {
            effective ? controller->pause() : controller->resume();
        }
    }
    if (m_statusItem) {
        m_statusItem->isPaused = effective;
        m_statusItem->configureButton();
        m_statusItem->rebuildMenu();
    }
    // The settings window's stand-in for the menu reads the same.
    if (m_settingsBridge) {
        m_settingsBridge->trayStateChanged();
    }
}

void Coordinator::refreshPermissionState()
{
    // The answer comes from another process; it is dropped with this coordinator.
    QCoro::connect(os::current().accessibilityTrust().isTrusted(), this, [this](bool trusted) { applyTrust(trusted); });
}

void Coordinator::applyTrust(bool trusted)
{
    if (m_lastKnownTrust && *m_lastKnownTrust == trusted) {
        return;
    }
    m_lastKnownTrust = trusted;
    if (m_statusItem) {
        m_statusItem->permissionMissing = !trusted;
        m_statusItem->configureButton();
        m_statusItem->rebuildMenu();
    }
    log::write(QStringLiteral("辅助功能授权：") + (trusted ? QStringLiteral("✅ 已授权") : QStringLiteral("❌ 未授权")));
    writeDiagnostics(trusted);
    if (m_settingsBridge) {
        m_settingsBridge->accessibilityTrustChanged();
    }
    if (!trusted) {
        startPermissionPolling();
    } else if (m_permissionPolling) {
        m_permissionPolling->cancel();
        m_permissionPolling.reset();
    }
}

void Coordinator::accessibilityAuthorizationChanged()
{
    recheckTrust(QPointer<Coordinator>(this));
}

void Coordinator::startPermissionPolling()
{
    if (m_permissionPolling) {
        return;
    }
    m_permissionPolling = std::make_shared<CancelSource>();
    pollTrust(QPointer<Coordinator>(this), m_permissionPolling->token());
}

void Coordinator::writeDiagnostics(bool trusted)
{
    SelectionDiagnostics::StateFacts facts;
    facts.trusted = trusted;
    // Any X11 client may read the screen.
    facts.screenRecording = true;
    facts.bundleIdentifier = applicationIdentifier;
    facts.path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    facts.ruleCount = qsizetype(m_rules.size());
    // This desktop has no glass material: the overlay draws its card instead.
    facts.liquidGlass = false;
    m_reports.writeFile(
        SelectionDiagnostics::stateFileName, SelectionDiagnostics::stateText(RunReports::wallClockNow(), facts));
}

// ---- commands -----------------------------------------------------------------------

void Coordinator::setHoldKey(std::optional<ModifierKey> key)
{
    m_holdKey = key;
    if (key && !m_hotkeysReleased) {
        m_modifierHold.start(*key, std::chrono::milliseconds(500));
    } else {
        m_modifierHold.stop();
    }
}

void Coordinator::setTapKey(std::optional<ModifierKey> key)
{
    m_tapKey = key;
    if (key && !m_hotkeysReleased) {
        m_modifierTap.start(*key, std::chrono::milliseconds(300));
    } else {
        m_modifierTap.stop();
    }
}

void Coordinator::openSettings()
{
    // Asked for before the services and actions are read (a second start, the
    // tray menu): opened once the launch has read them.
    if (m_launched && (!m_launchFinished || !m_servicesTaken)) {
        m_settingsAsked = true;
        return;
    }
    if (settingsPresenter) {
        settingsPresenter();
    } else {
        settingsBridge().openSettings();
    }
}

SettingsBridge& Coordinator::settingsBridge()
{
    if (m_settingsBridge) {
        return *m_settingsBridge;
    }
    // The bridge holds the coordinator weakly and calls through this table
    // only while it exists.
    SettingsBridge::Host host;
    host.version = [] { return QCoreApplication::applicationVersion(); };
    host.ruleCount = [this] { return int(m_rules.size()); };
    host.ruleErrors = [this] { return m_ruleErrors; };
    host.actions = [this] { return m_actions; };
    host.actionIcons = [this] { return &iconStore(); };
    host.rewriteProfiles = [this] { return m_rewriteProfiles; };
    // What the last question answered: the settings never wait for the bus.
    host.accessibilityTrusted = [this] { return m_lastKnownTrust.value_or(false); };
    host.screenRecordingGranted = [] { return ScreenOCR::hasPermission(); };
    host.supportDirectory = [this] { return QUrl::fromLocalFile(m_supportDirectory); };
    host.historyRepository = [this] { return m_history; };
    host.historyImages = [this] { return std::optional(m_reports.historyImages()); };
    host.requestAccessibility = [] { os::current().accessibilityTrust().request(); };
    host.openAccessibilitySettings = [] { os::current().accessibilityTrust().openSettings(); };
    // X11 lets every client read the screen: the request is the platform's
    // (it asks nothing here), and there is no settings page to open after it.
    host.requestScreenRecording = [] { (void)ScreenOCR::requestPermission(); };
    host.openRulesFolder = [this] { openRulesFolder(); };
    host.applyServices = [this](const ServiceSettings& settings) { applyServices(settings); };
    host.applyActions = [this](const QList<ActionDefinition>& actions) { applyActions(actions); };
    host.applyRewriteProfiles = [this](const QList<RewriteProfile>& profiles) {
        m_rewriteProfiles = profiles;
        m_profileStore.save(profiles);
    };
    // A main overlay not built yet is built from the stored switch and the
    // live style.
    host.setHoverHint = [this](bool shows) {
        for (OverlayController* controller : { m_overlay.built(), m_selection.selectionOverlay() }) {
            if (controller) {
                controller->setShowsHoverHint(shows);
            }
        }
    };
    host.applyOverlayStyle = [this](const OverlayStyle& style) {
        if (OverlayController* main = m_overlay.built()) {
            main->apply(style, *m_defaults);
        } else {
            OverlayGeometry::setStyle(style);
            OverlayStyleSetting::save(style, *m_defaults);
        }
        // The second overlay is built afresh, in the new style, the next time
        // one is needed.
        m_selection.dropSelectionOverlay();
    };
    host.applyTranslation = [this](const TranslationPreference& preference) {
        m_engine.translationPreference = preference;
        if (ProviderPreset::systemHasOnDeviceTranslation()) {
            SystemTranslator::shared().preference = preference;
        }
        warmUpSystemTranslationIfNeeded();
    };
    host.applyOCRLanguages = [this](const QStringList& languages) { applyOCRLanguages(languages); };
    host.registerHotkeys = [this](const HotkeyBindings& bindings) {
        const auto [rewriteOK, screenshotOK] = registerHotkeys(bindings);
        return SettingsContext::HotkeyRegistration { rewriteOK, screenshotOK };
    };
    host.releaseHotkeys = [this](bool released) { releaseHotkeys(released); };
    host.setHoldKey = [this](std::optional<ModifierKey> key) { setHoldKey(key); };
    host.setTapKey = [this](std::optional<ModifierKey> key) { setTapKey(key); };
    host.pruneHistoryImages = [this] {
        // The pane shows the folder as the new limits leave it.
        pruneHistoryImages();
        m_reports.records().drain();
    };
    host.engine = [this] { return &m_engine; };
    host.services = [this] { return m_services; };
    host.engineSettings = [this](const ServiceInstance& instance) { return std::optional(m_keys.settings(instance)); };
    host.serviceKeys = [this] { return &m_keys; };
    // Where there is no tray the window offers the menu's commands: pause and
    // quit the very callbacks the menu calls, the clipboard's picture the
    // menu's road, whose messages and panel go beside the window instead of
    // over the commands at the pointer.
    host.trayMissing = [this] { return trayMissing(); };
    host.paused = [this] { return isPaused(); };
    StatusItemController::Callbacks commands = trayCommands();
    host.togglePause = std::move(commands.onTogglePause);
    host.translateClipboardImage
        = [this](std::optional<OverlayBeside> window) { m_screenshots.handleClipboardImageTranslate(window); };
    host.quit = std::move(commands.onQuit);
    // A message or panel put beside the window goes with the user's input
    // there, as it goes with input in another application.
    host.windowInput = [this] {
        if (OverlayController* overlay = m_overlay.built()) {
            overlay->inputInWindowBeside();
        }
    };
    m_settingsBridge = std::make_unique<SettingsBridge>(this, std::move(host), m_serviceStore, *m_defaults);
    return *m_settingsBridge;
}

} // namespace qelt
