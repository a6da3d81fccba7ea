#pragma once

// The coordinator: owns every collaborator of the running application, runs
// the launch sequence and the shutdown, turns the stored services, actions and
// rewrite profiles into the running configuration, keeps the pause and the
// accessibility permission in step with the tray icon, and wires the roads
// together. Each road is a class of its own (SelectionRoad, RewriteHotkeyRoad,
// ScreenshotRoads, ComparisonRoad) that receives what it shares with the
// others in a RoadContext. One object per process, created by main before the
// event loop runs.
//
// It never talks to the desktop itself: it calls the platform layer (which
// also answers the desktop's questions, the accessibility permission among
// them) and the stores. What tests must control besides the desktop (the
// settings store, the secret store, the support folder, the database, the
// dictionary) comes in through the Environment; the defaults are the real ones.

#include "QeltApp/ComparisonRoad.h"
#include "QeltApp/DeferredOverlay.h"
#include "QeltApp/RewriteHotkeyRoad.h"
#include "QeltApp/RunReports.h"
#include "QeltApp/ScreenshotRoads.h"
#include "QeltApp/SelectionRoad.h"
#include "QeltApp/ServiceKeys.h"
#include "QeltApp/StatusItemController.h"
#include "QeltApp/settings/HotkeySetting.h"
#include "QeltApp/settings/SettingsBridge.h"
#include "QeltCore/UserDefaults.h"
#include "QeltCore/actions/ActionDefinition.h"
#include "QeltCore/actions/ActionStore.h"
#include "QeltCore/actions/RewriteProfile.h"
#include "QeltCore/actions/RewriteProfileStore.h"
#include "QeltCore/glossary/GlossaryMatcher.h"
#include "QeltCore/overlay/PauseState.h"
#include "QeltCore/rules/AppProfile.h"
#include "QeltCore/rules/Rule.h"
#include "QeltCore/time/Cancellation.h"
#include "QeltDict/DictFile.h"
#include "QeltLLM/SecretStoring.h"
#include "QeltLLM/ServiceSettings.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltPlatform/desktop/AppMonitor.h"
#include "QeltPlatform/desktop/TrayPresence.h"
#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltPlatform/input/HotkeyMonitor.h"
#include "QeltPlatform/input/ModifierHoldMonitor.h"
#include "QeltPlatform/input/ModifierTapMonitor.h"
#include "QeltPlatform/input/SelectionGestureMonitor.h"
#include "QeltPlatform/overlay/OverlayController.h"
#include "QeltPlatform/support/ActionIconStore.h"
#include "QeltPlatform/support/LegacyRename.h"
#include "QeltStore/FeedbackRecorder.h"
#include "QeltStore/HistoryImageStore.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qelt
{

class Coordinator final : public QObject
{
public:
    struct Environment {
        // The standard settings when null.
        UserDefaults* defaults = nullptr;
        // The desktop keyring when null.
        SecretStoring* secrets = nullptr;
        // supportDirectory() when empty.
        QString supportDirectory;
        // The process's command line after the program name.
        QStringList arguments;
        // False: the tray menu is kept as data only (tests, no desktop).
        bool showTray = true;
        // Opens "qelt.db" in the support folder unless replaced.
        std::function<StoreResult<QeltDatabasePtr>()> openDatabase;
        // The shipped dictionary unless replaced.
        std::function<std::shared_ptr<const DictFile>()> loadDictionary;
        // Shows a folder in the file manager.
        std::function<void(const QString&)> openFolder;
        // The former product's data; its folder is the one that holds the
        // support folder unless given.
        LegacyRename::Environment legacy;
        // Installs crash reporting into the folder and finishes the reports a
        // previous run left there; answers how many it finished.
        std::function<int(const QString&)> startCrashReports;
        // Remembers the front application for a crash report.
        std::function<void(const QString&)> noteFrontmostApp;
        // Ends the application (the event loop) unless replaced.
        std::function<void()> quit;
        // Shows a message in a modal alert titled "Qelt" unless replaced.
        std::function<void(const QString&)> showAlert;
        // Runs once the tray icon is up, before the other launch steps: what
        // windows need and the icon does not (the interface font).
        std::function<void()> prepareInterface;
        // Whether the desktop has a tray to show the icon in now; asked only
        // with showTray. QSystemTrayIcon::isSystemTrayAvailable() unless replaced.
        std::function<bool()> trayAvailable;
    };

    // The identifier of the application: keyring service and desktop file.
    static const QString applicationIdentifier;

    explicit Coordinator(Environment environment, QObject* parent = nullptr);
    ~Coordinator() override;

    // "Qelt" in the user's data folder (~/.local/share/Qelt), the home folder
    // standing in when there is none; not created here.
    static QString supportDirectory();
    // "Qelt/rules" by the same rule.
    static QString rulesDirectory();

    // Shows the tray icon, then runs the other launch steps: at once without
    // a tray, else from the event loop once the icon has been drawn.
    void applicationDidFinishLaunching();
    // Whether every launch step has run.
    bool launchFinished() const
    {
        return m_launchFinished;
    }
    void applicationWillTerminate();
    // Arguments handed over by a second start (and the launch's own). On a
    // desktop without a tray a start without an option opens the settings
    // window, the one way left to reach it.
    void handleArguments(const QStringList& arguments);

    // Launch steps.
    void openStore();
    void pruneHistoryImages();
    void loadRules();
    // The services, once the keys of a former configuration are moved over
    // (away from the main thread when the keyring may be slow).
    void loadServices();
    void takeServices(const std::optional<ServiceStore::MigrationReport>& migration);
    void applyOCRLanguages(const QStringList& languages);
    void warmUpSystemTranslationIfNeeded();
    std::pair<bool, bool> registerHotkeys(const HotkeyBindings& bindings);
    std::pair<bool, bool> grabHotkeys(const HotkeyBindings& bindings);
    // While a key cap of the settings window records, the global shortcuts
    // are let go, so that their keys reach the window instead of a road; the
    // hold and double-tap gestures rest meanwhile, so that a modifier held or
    // tapped while recording starts nothing either.
    void releaseHotkeys(bool released);
    void openRulesFolder();

    // Service and action configuration.
    void seedSystemTranslatorOnFreshInstall();
    // Takes the services and starts reading their keys; the engine takes them
    // with their keys once the keys are in (at once from a keyring in memory).
    void applyServices(const ServiceSettings& settings);
    // Whether the services' keys are still being read.
    bool readingKeys() const
    {
        return m_keys.isReading();
    }
    void repairIncompatibleDefaultServiceIfNeeded();
    void reloadActions();
    void applyActions(const QList<ActionDefinition>& actions);
    // Whether the rewrite channel has a service it can use: the status menu's
    // key warning shows when it has none.
    bool rewriteServiceUsable() const;
    // What the keyring said when the last key was read, when it could not be reached.
    std::optional<QString> keyringProblem() const;

    // Pause and permission state.
    void setPaused(bool paused, bool userInitiated);
    // Asks the desktop for the permission; the answer comes through applyTrust.
    void refreshPermissionState();
    void applyTrust(bool trusted);
    void accessibilityAuthorizationChanged();
    void startPermissionPolling();
    // "state.txt".
    void writeDiagnostics(bool trusted);

    // Commands of the tray menu.
    void openSettings();
    // The desktop's tray came or went (told by the platform): the settings
    // window shows the menu's commands only while there is none.
    void trayChanged();
    // Replaces the settings window (tests).
    std::function<void()> settingsPresenter;
    // The bridge to the settings window; the window is built on first use.
    SettingsBridge& settingsBridge();
    // Sets the hold or double-tap gesture's key; none switches it off.
    void setHoldKey(std::optional<ModifierKey> key);
    void setTapKey(std::optional<ModifierKey> key);

    // The roads.
    SelectionRoad& selection()
    {
        return m_selection;
    }
    RewriteHotkeyRoad& rewriteHotkey()
    {
        return m_rewriteHotkey;
    }
    ScreenshotRoads& screenshots()
    {
        return m_screenshots;
    }
    ComparisonRoad& comparison()
    {
        return m_comparison;
    }
    RunReports& reports()
    {
        return m_reports;
    }

    // State.
    StatusItemController* statusItem() const
    {
        return m_statusItem.get();
    }
    // The main overlay, built now if it was not yet.
    OverlayController* overlay() const
    {
        return m_overlay.get();
    }
    bool overlayBuilt() const
    {
        return m_overlay.built() != nullptr;
    }
    RewriteEngine& engine()
    {
        return m_engine;
    }
    const ServiceSettings& services() const
    {
        return m_services;
    }
    const QList<ActionDefinition>& actions() const
    {
        return m_actions;
    }
    const QList<RewriteProfile>& rewriteProfiles() const
    {
        return m_rewriteProfiles;
    }
    const std::vector<Rule>& rules() const
    {
        return m_rules;
    }
    const QStringList& ruleErrors() const
    {
        return m_ruleErrors;
    }
    const QHash<QString, AppProfile>& profiles() const
    {
        return m_profiles;
    }
    const QeltDatabasePtr& database() const
    {
        return m_database;
    }
    const std::optional<HistoryRepository>& history() const
    {
        return m_history;
    }
    const std::optional<FeedbackRecorder>& feedback() const
    {
        return m_feedback;
    }
    PauseState pauseState() const
    {
        return m_pauseState;
    }
    bool isPaused() const
    {
        return m_pauseState.manual || m_pauseState.secure;
    }
    std::optional<bool> lastKnownTrust() const
    {
        return m_lastKnownTrust;
    }
    bool isPollingPermission() const
    {
        return m_permissionPolling != nullptr;
    }
    bool isObservingTrust() const
    {
        return m_trustObserver != nullptr;
    }
    ModifierHoldMonitor& modifierHold()
    {
        return m_modifierHold;
    }
    ModifierTapMonitor& modifierTap()
    {
        return m_modifierTap;
    }
    AppMonitor& appMonitor()
    {
        return m_appMonitor;
    }
    SecureInputWatcher& secureInput()
    {
        return m_secureInput;
    }
    const HistoryImageStore& historyImages()
    {
        return m_reports.historyImages();
    }

    // Created on first use over "icons" in the support folder; the folder is
    // not created here.
    ActionIconStore& iconStore();

private:
    RoadContext roadContext();
    void wireRoads();
    void migrateBuiltinModelRoutingIfNeeded();
    QList<ActionDefinition> seedShippedActionsIfNeeded(const QList<ActionDefinition>& actions);
    void seedTranslateChannelIfNeeded();
    void saveServices(const ServiceSettings& settings);
    void removeIconOrphans(const QSet<QString>& referenced);
    void migrateFormerProduct();
    void startCrashReports();
    // The support folder and everything in it made the user's alone.
    void keepSupportFolderPrivate();
    // Shows what the user must know about this run in the tray menu, each
    // warning once.
    void warnUser(const QString& warning);
    // Takes a warning that no longer holds out of the tray menu.
    void withdrawWarning(const QString& warning);
    // The tray menu's commands, also offered by the settings window where
    // there is no tray: one path for each, whichever place it is chosen in.
    StatusItemController::Callbacks trayCommands();
    void createStatusItem();
    // The launch steps after the tray icon.
    void finishLaunching();
    // The tray menu's key warning as the services and keys read so far call for.
    void showKeyState();
    // Whether the icon is meant to show and the desktop has no tray for it now.
    bool trayMissing() const;
    // Once the launch has finished and the services are read, when nobody
    // asked for the settings window: without a tray, the window opens by
    // itself while no model service is set up, for the user's first step.
    void openSettingsInPlaceOfTray();
    // The engine, the tray and the log take the services with their keys as
    // last read.
    void applyKeys();

    Environment m_env;
    std::unique_ptr<UserDefaults> m_ownDefaults;
    std::unique_ptr<SecretStoring> m_ownSecrets;
    UserDefaults* m_defaults;
    SecretStoring* m_secrets;
    QString m_supportDirectory;
    QStringList m_runWarnings;

    std::unique_ptr<StatusItemController> m_statusItem;
    std::unique_ptr<TrayPresence> m_trayPresence;
    // The main overlay, from launch on; built on its first use.
    DeferredOverlay m_overlay;
    AppMonitor m_appMonitor;
    // Changes arrive as events; the rare look is the safety net.
    SecureInputWatcher m_secureInput { std::chrono::seconds(30) };
    SelectionGestureMonitor m_gestureMonitor;
    HotkeyMonitor m_hotkeys;
    HotkeyBindings m_hotkeyBindings = HotkeyBindings::defaults();
    std::optional<ModifierKey> m_holdKey;
    std::optional<ModifierKey> m_tapKey;
    bool m_hotkeysReleased = false;
    RewriteEngine m_engine;
    ServiceStore m_serviceStore;
    ServiceKeys m_keys;
    ModifierHoldMonitor m_modifierHold;
    ModifierTapMonitor m_modifierTap;
    ServiceSettings m_services;
    ActionStore m_actionStore;
    RewriteProfileStore m_profileStore;
    QList<RewriteProfile> m_rewriteProfiles;
    std::optional<ActionIconStore> m_iconStore;
    QList<ActionDefinition> m_actions;
    // False while the stored action list could not be read: this run works
    // with the seed, and nothing may be saved or removed on its behalf.
    bool m_actionsReadable = true;
    QeltDatabasePtr m_database;
    std::optional<FeedbackRecorder> m_feedback;
    std::optional<HistoryRepository> m_history;
    GlossaryMatcher m_glossary;
    std::vector<Rule> m_rules;
    // What each user rule file that failed to load said, with its line.
    QStringList m_ruleErrors;
    QHash<QString, AppProfile> m_profiles;
    std::shared_ptr<CancelSource> m_permissionPolling;
    std::optional<bool> m_lastKnownTrust;
    std::unique_ptr<QObject> m_trustObserver;
    PauseState m_pauseState;
    std::unique_ptr<SettingsBridge> m_settingsBridge;
    bool m_launched = false;
    bool m_launchFinished = false;
    // Whether the services (and the actions that name them) are read: on a
    // first launch that makes them from a former configuration this is after
    // the launch, once the keyring's worker is done.
    bool m_servicesTaken = false;
    // The settings window was asked for before the launch finished.
    bool m_settingsAsked = false;
    bool m_terminated = false;

    // The roads, made over the state above and gone before it.
    RunReports m_reports;
    ComparisonRoad m_comparison;
    SelectionRoad m_selection;
    RewriteHotkeyRoad m_rewriteHotkey;
    ScreenshotRoads m_screenshots;
};

} // namespace qelt
