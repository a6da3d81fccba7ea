#pragma once

// Everything a settings pane gets from the running system, built afresh by the
// coordinator each time the window is presented: a snapshot of values (not
// refreshed while the window stays open, but for the accessibility permission,
// which SettingsBridge::accessibilityTrustChanged passes on, and the tray and
// pause state, which SettingsBridge::trayStateChanged does) and the callbacks through which a
// pane makes the running system follow a change it stored. Each callback holds
// the coordinator weakly and does nothing once it is gone.

#include "QeltApp/settings/HotkeySetting.h"
#include "QeltCore/actions/ActionDefinition.h"
#include "QeltCore/actions/RewriteProfile.h"
#include "QeltCore/language/TranslationLanguage.h"
#include "QeltCore/language/TranslationPreference.h"
#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltPlatform/input/ModifierKey.h"
#include "QeltStore/HistoryImageStore.h"
#include "QeltStore/HistoryRepository.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

namespace qelt
{

class ActionIconStore;
struct OverlayStyle;

struct SettingsContext {
    struct HotkeyRegistration {
        bool rewriteOK = false;
        bool screenshotOK = false;
    };
    // The output text, or the run's failure (a cancellation included).
    using TryActionDone = std::function<void(std::expected<QString, RewriteEngine::Failure>)>;

    QString version;
    int ruleCount = 0;
    // One line for each user rule file that failed to load at launch: the
    // file, what is wrong and on which line.
    QStringList ruleErrors;
    QList<ActionDefinition> actions;
    ActionIconStore* actionIcons = nullptr;
    QList<RewriteProfile> rewriteProfiles;
    TranslationLanguage rewriteLanguage = TranslationLanguage::english;
    bool accessibilityTrusted = false;
    bool screenRecordingGranted = false;
    bool liquidGlassAvailable = false;
    QUrl supportDirectory;
    std::function<void()> onOpenRulesFolder;
    std::function<void()> onRequestAccessibility;
    std::function<void()> onRequestScreenRecording;
    std::function<void(const QList<ActionDefinition>&)> onActionsChanged;
    std::function<void(const QList<RewriteProfile>&)> onRewriteProfilesChanged;
    std::function<void(bool)> onHoverHintChanged;
    std::function<void(const ActionDefinition&, const QString&, TryActionDone)> onTryAction;
    std::function<void(const OverlayStyle&)> onOverlayStyleChanged;
    std::function<void(const TranslationPreference&)> onTranslationChanged;
    std::function<void(TranslationLanguage)> onRewriteLanguageChanged;
    std::function<void(const QStringList&)> onOCRLanguagesChanged;
    std::function<HotkeyRegistration(const HotkeyBindings&)> onHotkeysChanged;
    // True while a key cap records a shortcut: the global shortcuts are let go
    // so that their keys reach the window (on X they are grabbed on the root
    // window and would otherwise run their road); false takes them back.
    std::function<void(bool)> onShortcutRecording;
    std::function<void(std::optional<ModifierKey>)> onHoldKeyChanged;
    std::function<void(std::optional<ModifierKey>)> onTapKeyChanged;
    std::optional<HistoryRepository> historyRepository;
    std::optional<HistoryImageStore> historyImages;
    std::function<void()> onClearHistory;
    std::function<void()> onHistoryImageLimitsChanged;
    std::function<void()> onDeleteHistoryImages;

    // The tray menu's commands that the window stands in for. Without a tray
    // (the desktop has none for Qelt's icon now) the window offers them;
    // quitting is also the window's Ctrl+Q, tray or not. Both flags are kept
    // current while the window shows (SettingsBridge::trayStateChanged).
    bool trayMissing = false;
    // Paused by the user or by secure input: the pause command reads "继续"
    // and the clipboard's picture is not translated.
    bool paused = false;
    // Pause (true) or continue (false), as the tray menu asks.
    std::function<void(bool)> onTogglePause;
    std::function<void()> onTranslateClipboardImage;
    // Ends Qelt as the tray menu's "退出 Qelt" does.
    std::function<void()> onQuit;
};

} // namespace qelt
