#pragma once

// The coordinator's side of the settings window: it builds the window on first
// use (with the settings model whose every commit is pushed into the running
// system), hands each presentation a fresh context, and runs the actions
// pane's trial of an action on sample text.
//
// The coordinator plugs in through a table of callbacks (Host): the values a
// context snapshots and the effects its callbacks ask for. Every callback the
// context carries holds the coordinator weakly and does nothing once it is
// gone; the permission requests do not touch the coordinator at all.

#include "QeltApp/settings/SettingsContext.h"
#include "QeltCore/UserDefaults.h"
#include "QeltLLM/ProviderPreset.h"
#include "QeltLLM/ServiceStore.h"
#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltPlatform/overlay/OverlayBeside.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qelt
{

class DesktopSeams;
class ServiceKeys;
class SettingsModel;
class SettingsWindowController;

class SettingsBridge : public QObject
{
public:
    struct Host {
        // Snapshotted when a context is built.
        std::function<QString()> version; // empty: a development build
        std::function<int()> ruleCount;
        std::function<QStringList()> ruleErrors;
        std::function<QList<ActionDefinition>()> actions;
        std::function<ActionIconStore*()> actionIcons;
        std::function<QList<RewriteProfile>()> rewriteProfiles;
        std::function<bool()> accessibilityTrusted;
        std::function<bool()> screenRecordingGranted;
        std::function<QUrl()> supportDirectory;
        std::function<std::optional<HistoryRepository>()> historyRepository;
        std::function<std::optional<HistoryImageStore>()> historyImages;
        // Whether the desktop has no tray for the icon now, and whether Qelt is paused.
        std::function<bool()> trayMissing;
        std::function<bool()> paused;

        // Permission requests: they never touch the coordinator.
        std::function<void()> requestAccessibility;
        std::function<void()> openAccessibilitySettings;
        std::function<void()> requestScreenRecording;
        std::function<void()> openScreenRecordingSettings;

        // Effects on the running system.
        std::function<void()> openRulesFolder;
        std::function<void(const ServiceSettings&)> applyServices;
        std::function<void(const QList<ActionDefinition>&)> applyActions;
        // Adopts the profiles and stores them.
        std::function<void(const QList<RewriteProfile>&)> applyRewriteProfiles;
        std::function<void(bool)> setHoverHint;
        std::function<void(const OverlayStyle&)> applyOverlayStyle;
        // Engine and system translator take the pair; on-device translation warms.
        std::function<void(const TranslationPreference&)> applyTranslation;
        std::function<void(const QStringList&)> applyOCRLanguages;
        std::function<SettingsContext::HotkeyRegistration(const HotkeyBindings&)> registerHotkeys;
        // True lets the global shortcuts go, false takes the last registered ones back.
        std::function<void(bool)> releaseHotkeys;
        // None stops the monitor; a key (re)starts it (hold 0.5 s, double tap 0.3 s).
        std::function<void(std::optional<ModifierKey>)> setHoldKey;
        std::function<void(std::optional<ModifierKey>)> setTapKey;
        std::function<void()> pruneHistoryImages;
        // The tray menu's own commands, for the window to offer where there is no tray.
        std::function<void(bool)> togglePause;
        // With the window and its commands, which what the command shows keeps clear of.
        std::function<void(std::optional<OverlayBeside>)> translateClipboardImage;
        std::function<void()> quit;
        // The user pressed a mouse button or a key, or turned the wheel, in the window.
        std::function<void()> windowInput;

        // What the trial run needs.
        std::function<RewriteEngine*()> engine;
        std::function<ServiceSettings()> services;
        std::function<std::optional<RewriteEngine::Settings>(const ServiceInstance&)> engineSettings;
        // The keys the running system keeps; without them the window's model
        // reads its own.
        std::function<ServiceKeys*()> serviceKeys;
    };

    // `coordinator` is held weakly; `store` and `defaults` must outlive the bridge.
    SettingsBridge(QObject* coordinator, Host host, ServiceStore store, UserDefaults& defaults,
        QList<ProviderPreset> presets = ProviderPreset::all());
    ~SettingsBridge() override;

    // Shows the settings window, building it the first time.
    void openSettings();
    SettingsContext settingsContext();
    // The coordinator learned the accessibility permission anew (the first
    // answer comes after a window opened at launch): the window follows it.
    void accessibilityTrustChanged();
    // The application ends: what the window took in and has not stored yet
    // (a key still waiting for the keyring) is stored now.
    void applicationWillTerminate();
    // The tray came or went, or Qelt was paused or continued (by the user,
    // from anywhere, or by secure input): the window follows.
    void trayStateChanged();
    void tryAction(const ActionDefinition& action, const QString& sample, SettingsContext::TryActionDone done);

    // Null until the window was first opened.
    SettingsWindowController* window() const
    {
        return m_window.get();
    }
    SettingsModel* model() const
    {
        return m_model.get();
    }

    // The desktop seams of the window's panes (the desktop's own unless
    // replaced); takes effect when the window is first built.
    void setDesktopSeams(std::unique_ptr<DesktopSeams> seams);

    // "qelt.permissions.screenCaptureAsked"
    static const QString screenCaptureAskedKey;

private:
    // A callback that runs only while the coordinator (and this bridge) exist.
    template <typename F> auto weak(F function)
    {
        return [owner = QPointer<QObject>(m_coordinator), self = QPointer<SettingsBridge>(this),
                   function = std::move(function)](auto&&... args) {
            using Result = decltype(function(std::forward<decltype(args)>(args)...));
            if (!owner || !self) {
                return Result {};
            }
            return function(std::forward<decltype(args)>(args)...);
        };
    }

    QPointer<QObject> m_coordinator;
    Host m_host;
    ServiceStore m_store;
    UserDefaults* m_defaults;
    QList<ProviderPreset> m_presets;
    std::unique_ptr<DesktopSeams> m_seams;
    std::unique_ptr<SettingsModel> m_model;
    std::unique_ptr<SettingsWindowController> m_window;
};

} // namespace qelt
