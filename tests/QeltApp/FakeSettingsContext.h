#pragma once

// A settings context whose every callback is recorded with its arguments, in
// call order, and whose answers are scripted: what a pane test hands a pane
// instead of the coordinator's context.
//
//     FakeSettingsContext fake;
//     fake.hotkeyResult = { true, false };
//     auto* pane = buildPane(SettingsPane::shortcuts, inputsWith(fake.context()), nullptr);
//     …
//     EXPECT_EQ(fake.names(), QStringList { "onHotkeysChanged" });

#include "QeltApp/settings/SettingsContext.h"
#include "QeltPlatform/overlay/OverlayStyle.h"

#include <QStringList>

#include <any>
#include <vector>

namespace qelt::test
{

class FakeSettingsContext
{
public:
    struct Call {
        QString name;
        std::vector<std::any> arguments;

        template <typename T> T argument(std::size_t index = 0) const
        {
            return std::any_cast<T>(arguments.at(index));
        }
    };

    // The values the context carries; change them before calling context().
    SettingsContext values;
    // Scripted answers.
    SettingsContext::HotkeyRegistration hotkeyResult { true, true };
    // What onTryAction's completion receives; none leaves the run pending
    // (its completion is kept in pendingTrial).
    std::optional<std::expected<QString, RewriteEngine::Failure>> trialResult;
    SettingsContext::TryActionDone pendingTrial;

    QList<Call> calls;

    QStringList names() const
    {
        QStringList list;
        for (const Call& call : calls) {
            list << call.name;
        }
        return list;
    }
    // The calls of one callback, in order.
    QList<Call> callsOf(const QString& name) const
    {
        QList<Call> found;
        for (const Call& call : calls) {
            if (call.name == name) {
                found << call;
            }
        }
        return found;
    }

    // `values` with every callback recording into this fake, which must
    // outlive the context.
    SettingsContext context()
    {
        SettingsContext c = values;
        c.onOpenRulesFolder = [this] { record("onOpenRulesFolder"); };
        c.onRequestAccessibility = [this] { record("onRequestAccessibility"); };
        c.onRequestScreenRecording = [this] { record("onRequestScreenRecording"); };
        c.onActionsChanged = [this](const QList<ActionDefinition>& actions) { record("onActionsChanged", actions); };
        c.onRewriteProfilesChanged
            = [this](const QList<RewriteProfile>& profiles) { record("onRewriteProfilesChanged", profiles); };
        c.onHoverHintChanged = [this](bool on) { record("onHoverHintChanged", on); };
        c.onTryAction
            = [this](const ActionDefinition& action, const QString& sample, SettingsContext::TryActionDone done) {
                  record("onTryAction", action, sample);
                  if (trialResult) {
                      done(*trialResult);
                  } else {
                      pendingTrial = std::move(done);
                  }
              };
        c.onOverlayStyleChanged = [this](const OverlayStyle& style) { record("onOverlayStyleChanged", style); };
        c.onTranslationChanged
            = [this](const TranslationPreference& preference) { record("onTranslationChanged", preference); };
        c.onRewriteLanguageChanged
            = [this](TranslationLanguage language) { record("onRewriteLanguageChanged", language); };
        c.onOCRLanguagesChanged = [this](const QStringList& codes) { record("onOCRLanguagesChanged", codes); };
        c.onHotkeysChanged = [this](const HotkeyBindings& bindings) {
            record("onHotkeysChanged", bindings);
            return hotkeyResult;
        };
        c.onShortcutRecording = [this](bool recording) { record("onShortcutRecording", recording); };
        c.onHoldKeyChanged = [this](std::optional<ModifierKey> key) { record("onHoldKeyChanged", key); };
        c.onTapKeyChanged = [this](std::optional<ModifierKey> key) { record("onTapKeyChanged", key); };
        c.onClearHistory = [this] { record("onClearHistory"); };
        c.onHistoryImageLimitsChanged = [this] { record("onHistoryImageLimitsChanged"); };
        c.onDeleteHistoryImages = [this] { record("onDeleteHistoryImages"); };
        c.onTogglePause = [this](bool paused) { record("onTogglePause", paused); };
        c.onTranslateClipboardImage = [this] { record("onTranslateClipboardImage"); };
        c.onQuit = [this] { record("onQuit"); };
        return c;
    }

private:
    template <typename... Args> void record(const char* name, const Args&... args)
    {
        calls.append(Call { QString::fromLatin1(name), { std::any(args)... } });
    }
};

} // namespace qelt::test
