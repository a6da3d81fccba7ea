#pragma once

// The coordinator: owns every collaborator of the running application, runs
// the launch sequence and the shutdown, turns the stored services, actions and
// rewrite profiles into the running configuration, and keeps the pause and the
// accessibility permission in step with the tray icon. One object per process,
// created by main before the event loop runs.
//
// It never talks to the desktop itself: it calls the platform layer and the
// stores. What tests must control (the settings store, the secret store, the
// support folder, the database, the dictionary, the permission query) comes in
// through the Environment; the defaults are the real ones.

#include "QeltApp/DeferredOverlay.h"
#include "QeltApp/ScreenshotSession.h"
#include "QeltApp/ResultComparison.h"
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
#include "QeltCore/rules/RuleEvaluator.h"
#include "QeltCore/time/Cancellation.h"
#include "QeltDict/DictFile.h"
#include "QeltLLM/SecretStoring.h"
#include "QeltLLM/ServiceSettings.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltPlatform/capture/RegionSelector.h"
#include "QeltPlatform/desktop/AppMonitor.h"
#include "QeltPlatform/desktop/PasteboardImage.h"
#include "QeltPlatform/desktop/FocusAnchor.h"
#include "QeltPlatform/desktop/BrowserURLProvider.h"
#include "QeltPlatform/desktop/SelectionBounds.h"
#include "QeltPlatform/desktop/SelectionReader.h"
#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltPlatform/input/HotkeyMonitor.h"
#include "QeltPlatform/input/InterruptMonitor.h"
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

#include <QByteArray>
#include <QHash>
#include <QMenu>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <expected>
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
        // The accessibility permission: query, request, and the desktop's settings.
        std::function<bool()> isAccessibilityTrusted;
        std::function<void()> requestAccessibility;
        std::function<void()> openAccessibilitySettings;
        // Calls back whenever the permission may have changed, for as long as
        // the returned object lives.
        std::function<std::unique_ptr<QObject>(std::function<void()>)> observeTrust;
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

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Arguments handed over by a second start (and the launch's own).
    void handleArguments(const QStringList& arguments);

    // Launch steps.
    void openStore();
    void pruneHistoryImages();
    void loadRules();
    void loadServices();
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
    void applyServices(const ServiceSettings& settings);
    void repairIncompatibleDefaultServiceIfNeeded();
    void reloadActions();
    void applyActions(const QList<ActionDefinition>& actions);
    RewriteEngine::Settings engineSettings(const ServiceInstance& instance) const;
    // Whether the rewrite channel has a service it can use: the status menu's
    // key warning shows when it has none.
    bool rewriteServiceUsable() const;
    // What the keyring said when the last key was read, when it could not be reached.
    std::optional<QString> keyringProblem() const;

    // Pause and permission state.
    void setPaused(bool paused, bool userInitiated);
    void refreshPermissionState();
    void accessibilityAuthorizationChanged();
    void startPermissionPolling();

    // Commands of the tray menu.
    void openSettings();
    void handleClipboardImageTranslate();
    // Triggers of the roads that start from a hotkey, a modifier gesture or a
    // selection gesture.
    void handleRewriteHotkey();
    void handleScreenshotTranslateHotkey();
    void handleScreenshotHotkeyRelease();
    void enqueueSelectionGesture(const SelectionGestureMonitor::Gesture& gesture);

    // ---- Action records ----
    // Leaves the trace of one finished model run: "last-action.txt" and, when
    // history is on, a history row with its screenshot.
    void recordAction(const QString& channel, const QString& input, const QString& output, const QString& service,
        const std::optional<QString>& appName, qint64 llmMs, const std::optional<QString>& writePath,
        const QString& detail, const std::optional<QByteArray>& imagePNG);

    // ---- Screenshot, clipboard-image and capture-session roads ----
    // Asks for screen capture: the desktop's own request the first time, an
    // explanation with a way to the settings afterwards.
    void requestScreenRecording();
    // The message a capture session restores: the same, with no section still
    // marked as receiving text.
    static OverlayMessage settledCaptureRestoreMessage(const OverlayMessage& message);
    // The alert shown when screen capture is refused again; true when the user
    // chose to open the settings (replaced by tests).
    std::function<bool()> screenRecordingAlert;
    const std::optional<ScreenshotOCR>& lastScreenshotOCR() const
    {
        return m_lastScreenshotOCR;
    }
    bool hasScreenshotTask() const
    {
        return m_screenshotTask.has_value() && !m_screenshotTask->isCancelled();
    }
    // A capture session gathers further screens of the last screenshot's
    // rectangle into one translation: begun from that screenshot's panel
    // ("tool.append"), one more screen ("tool.capture.next"), all of them
    // translated as one ("tool.capture.done"), or the panel of before brought
    // back ("tool.capture.cancel" and Escape).
    void beginCaptureSession();
    void captureNextSegment();
    void finishCaptureSession();
    void cancelCaptureSession();
    // Ends a session without touching the panel.
    void tearDownCaptureSession();
    const std::optional<ScreenshotSession>& screenshotSession() const
    {
        return m_screenshotSession;
    }

    // Replaces the settings window (tests).
    std::function<void()> settingsPresenter;
    // The bridge to the settings window; the window is built on first use.
    SettingsBridge& settingsBridge();
    // Sets the hold or double-tap gesture's key; none switches it off.
    void setHoldKey(std::optional<ModifierKey> key);
    void setTapKey(std::optional<ModifierKey> key);

    // State, read by tests and by the flows that use it.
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
    const GlossaryMatcher& glossary() const
    {
        return m_glossary;
    }
    const QStringList& ocrLanguages() const
    {
        return m_ocrLanguages;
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
    HotkeyMonitor& hotkeys()
    {
        return m_hotkeys;
    }
    ModifierHoldMonitor& modifierHold()
    {
        return m_modifierHold;
    }
    ModifierTapMonitor& modifierTap()
    {
        return m_modifierTap;
    }
    RegionSelector& regionSelector()
    {
        return m_regionSelector;
    }
    SelectionGestureMonitor& gestureMonitor()
    {
        return m_gestureMonitor;
    }
    std::optional<TimePoint> screenshotHotkeyPressedAt() const
    {
        return m_screenshotHotkeyPressedAt;
    }
    UserDefaults& defaults() const
    {
        return *m_defaults;
    }
    const ServiceStore& serviceStore() const
    {
        return m_serviceStore;
    }
    const QString& support() const
    {
        return m_supportDirectory;
    }
    const HistoryImageStore& historyImages();
    // Created on first use over "icons" in the support folder; the folder is
    // not created here.
    ActionIconStore& iconStore();
    AppMonitor& appMonitor()
    {
        return m_appMonitor;
    }
    SecureInputWatcher& secureInput()
    {
        return m_secureInput;
    }
    InterruptMonitor& interrupts()
    {
        return m_interrupts;
    }
    const std::optional<ComparisonContext>& comparison() const
    {
        return m_comparison;
    }
    void setComparison(std::optional<ComparisonContext> comparison)
    {
        m_comparison = std::move(comparison);
    }

    // ---- Rewrite of the focused field and the report of every run --------------
    // (RewriteHotkeyFlow.cpp)
    using RunOutcome = std::expected<RewriteEngine::Result, RewriteEngine::EngineError>;
    using Presenter = std::function<void(const OverlayMessage&)>;
    // "manager" for mail applications, "peer" for every other one.
    static QString appDefaultRewriteProfile(const QString& bundleId);
    // The log line, the message handed to `present` (at most once, before this
    // returns), "last-action.txt" and the history row of one finished run.
    void reportRewrite(const RunOutcome& result, const QString& channel, const QString& app,
        const std::optional<RewriteProfile>& profile, const Presenter& present);
    // A message above a place in another application, or an alert without
    // an overlay.
    void present(const OverlayMessage& message, const FocusAnchor::Located& located);

    // ---- Result comparison across services ---------------------------------------
    // (ResultComparisonFlow.cpp)
    OverlayMessage comparisonMessage(const std::optional<StreamedSection>& streaming = std::nullopt) const;
    void showComparison(const OverlayMessage& message, bool animated);
    // The menu of every configured service at the pointer.
    void presentModelMenu();
    // The menu presentModelMenu() shows, built now; null without a panel.
    QMenu* buildModelMenu();
    QMenu* modelMenu() const
    {
        return m_modelMenu.get();
    }
    void modelMenuPicked(const QUuid& instanceID);
    void retrySection(qsizetype index);
    void retranslate(const ServiceInstance& instance, std::optional<qsizetype> replacing);
    bool isObservingTrust() const
    {
        return m_trustObserver != nullptr;
    }

    // ---- The selection road: diagnostics files ------------------------------------
    // "last-selection.txt" and the log line of a selection whose text could
    // not be read.
    void recordSelectionFailure(const SelectionReader::Outcome& outcome, const AppInfo& app,
        const std::optional<QString>& windowTitle, const AppProfile& profile,
        const SelectionGestureMonitor::Gesture& gesture);
    // "last-selection.txt" of a selection that was shown or silenced.
    void recordLastSelection(const SelectionReader::Outcome& outcome, const ContextSnapshot& snapshot,
        const std::optional<RuleMatch>& match, const std::optional<Rule>& silencedBy);
    // "state.txt".
    void writeDiagnostics(bool trusted);
    QString selectionPreview(const std::optional<SelectionInfo>& selection) const;
    // Where the last capsule was placed, computed and measured.
    QString boundsDiagnostics() const;

    // The current selection, as the selection road left it.
    const std::optional<QString>& currentSelectionText() const
    {
        return m_currentSelectionText;
    }
    const std::optional<ContextSnapshot>& currentSnapshot() const
    {
        return m_currentSnapshot;
    }
    const std::optional<RuleMatch>& currentMatch() const
    {
        return m_currentMatch;
    }
    const std::optional<SelectionBounds::Located>& lastLocated() const
    {
        return m_lastLocated;
    }
    const std::optional<QPointF>& lastCursor() const
    {
        return m_lastCursor;
    }
    qint64 selectionEpoch() const
    {
        return m_selectionEpoch;
    }

    // ---- The two overlays, the selection road and the overlay's clicks -----------
    // (SelectionFlow.cpp, OverlayDispatch.cpp)
    // The main overlay (from launch on) and the one that takes new capsules
    // while the main one is pinned (from the first such selection on).
    OverlayController* selectionOverlay() const
    {
        return m_selectionOverlay.get();
    }
    // True while an in-place rewrite of the selection runs.
    bool pendingWritesBack() const
    {
        return m_pendingWritesBack;
    }
    SelectionReader& selectionReader()
    {
        return m_selectionReader;
    }
    BrowserURLProvider& browserURLs()
    {
        return m_browserURLs;
    }
    // Whether a selection is being handled.
    bool isHandlingSelection() const;
    OverlayController* overlayForSelectionPresentation();
    void dismissSelectionPresentation();
    // The capsule's buttons: up to five actions and pinned profiles, then
    // "more" when some are left over.
    QList<OverlayAction> overlayActions() const;
    OverlayAction overlayAction(const ActionDefinition& action) const;
    // The one handler behind every button of both overlays.
    void performOverlayAction(
        const QString& id, const std::optional<RewriteProfile>& rewriteProfile, OverlayController* sourceOverlay);
    void performRewrite(const std::optional<QString>& manualProfileID, OverlayController* sourceOverlay);
    void copySection(qsizetype index);
    void copyOverlayResult();
    void speakDictionaryWord(const std::optional<QString>& region);
    void refreshSnapshotURL(qint64 epoch, const QString& bundleId, QPointer<OverlayController> presentationOverlay);

private:
    // Whether the main overlay is on screen to take a streamed update.
    bool overlayShowsPanel() const;

    void migrateBuiltinModelRoutingIfNeeded();
    QList<ActionDefinition> seedShippedActionsIfNeeded(const QList<ActionDefinition>& actions);
    void seedTranslateChannelIfNeeded();
    void saveServices(const ServiceSettings& settings);
    void removeIconOrphans(const QSet<QString>& referenced);
    void migrateFormerProduct();
    void startCrashReports();
    bool accessibilityTrusted() const;
    void createStatusItem();

    // Screenshot, clipboard-image and capture-session roads.
    CancelToken restartScreenshotTask();
    // A new image road ends a capture session and its panel first.
    void endCaptureSessionAndPanel();
    QCoro::Task<> runScreenshotTranslate(QRectF rect, CancelToken token);
    QCoro::Task<> runClipboardImageTranslate(QPointF mouse, PasteboardImage::Loaded image, CancelToken token);
    QCoro::Task<> runOCRTranslate(QString text, std::optional<QByteArray> imagePNG, OCRPlacement placement,
        QString channel, QString ocrDetail, CancelToken token);
    QCoro::Task<> runCaptureSegment(CancelToken token);
    void showCaptureSessionPanel(const std::optional<QString>& status);
    void installSessionEscMonitor();

    Environment m_env;
    std::unique_ptr<UserDefaults> m_ownDefaults;
    std::unique_ptr<SecretStoring> m_ownSecrets;
    UserDefaults* m_defaults;
    SecretStoring* m_secrets;
    QString m_supportDirectory;

    std::unique_ptr<StatusItemController> m_statusItem;
    // The main overlay, from launch on; built on its first use.
    DeferredOverlay m_overlay;
    AppMonitor m_appMonitor;
    // Changes arrive as events; the rare look is the safety net.
    SecureInputWatcher m_secureInput { std::chrono::seconds(30) };
    SelectionGestureMonitor m_gestureMonitor;
    RuleEvaluator m_evaluator;
    HotkeyMonitor m_hotkeys;
    HotkeyBindings m_hotkeyBindings = HotkeyBindings::defaults();
    std::optional<ModifierKey> m_holdKey;
    std::optional<ModifierKey> m_tapKey;
    bool m_hotkeysReleased = false;
    RewriteEngine m_engine;
    RegionSelector m_regionSelector;
    ServiceStore m_serviceStore;
    InterruptMonitor m_interrupts;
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
    std::optional<HistoryImageStore> m_historyImages;
    GlossaryMatcher m_glossary;
    std::vector<Rule> m_rules;
    QHash<QString, AppProfile> m_profiles;
    QStringList m_ocrLanguages;
    std::shared_ptr<CancelSource> m_permissionPolling;
    std::optional<bool> m_lastKnownTrust;
    std::unique_ptr<QObject> m_trustObserver;
    std::optional<CancelSource> m_screenshotTask;
    std::optional<TimePoint> m_screenshotHotkeyPressedAt;
    std::optional<ScreenshotOCR> m_lastScreenshotOCR;
    std::optional<ScreenshotSession> m_screenshotSession;
    std::optional<os::MonitorToken> m_sessionEscMonitor;
    PauseState m_pauseState;
    std::optional<ComparisonContext> m_comparison;
    std::unique_ptr<QMenu> m_modelMenu;
    std::unique_ptr<SettingsBridge> m_settingsBridge;
    bool m_launched = false;
    bool m_terminated = false;

    // ---- The selection road ----------------------------------------------------
    void createMainOverlay();
    void mainOverlayDismissed();
    void selectionOverlayDismissed();
    QCoro::Task<> handleSelectionGesture(SelectionGestureMonitor::Gesture gesture, CancelToken token);
    // The text of a dragged rectangle, for applications read from the screen.
    static SelectionReader::Recognizer screenRecognizer();
    void startActionRun(const ActionDefinition& action, const QString& clickedID,
        const std::optional<RewriteProfile>& rewriteProfile, OverlayController* target);
    QDateTime wallClockNow() const;
    std::unique_ptr<OverlayController> m_selectionOverlay;
    SelectionReader m_selectionReader;
    BrowserURLProvider m_browserURLs;
    std::shared_ptr<CancelSource> m_selectionCancel;
    std::optional<QCoro::Task<>> m_selectionGestureTask;
    bool m_pendingWritesBack = false;
    std::optional<QString> m_currentSelectionText;
    std::optional<ContextSnapshot> m_currentSnapshot;
    std::optional<RuleMatch> m_currentMatch;
    std::optional<SelectionBounds::Located> m_lastLocated;
    std::optional<QPointF> m_lastCursor;
    qint64 m_selectionEpoch = 0;
};

} // namespace qelt
