// What a click on either overlay does: navigation inside the capsule, the
// rewrite-profile panel, the result panel's tools, or one run of an action on
// the current selection. A run shows its panel at once (a loading section, or
// "改写中…" while a rewrite goes back into the text), streams the answer into
// it at most ten times a second, and ends in the one report every run gets.
// Only the built-in rewrite of an editable selection writes back.

#include "QeltApp/SelectionRoad.h"

#include "QeltApp/ComparisonRoad.h"
#include "QeltApp/RunReports.h"
#include "QeltApp/ServiceKeys.h"

#include "QeltApp/OverlayCommand.h"
#include "QeltApp/ResultComparison.h"
#include "QeltApp/SelectionDiagnostics.h"
#include "QeltApp/StreamThrottle.h"
#include "QeltCore/Log.h"
#include "QeltCore/Strings.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/ActionStore.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/rules/MailApplications.h"
#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/speech/WordSpeaker.h"

#include <QDir>

namespace qelt
{

namespace
{

// The panel's sections of the message a surface shows: a comparison's list or
// a bilingual view's translations.
std::optional<QList<OverlaySection>> shownSections(const std::optional<OverlayMessage>& message)
{
    if (!message) {
        return std::nullopt;
    }
    if (const auto* comparison = std::get_if<OverlayMessage::Comparison>(&message->value)) {
        return comparison->sections;
    }
    if (const auto* bilingual = std::get_if<OverlayMessage::Bilingual>(&message->value)) {
        return bilingual->bilingual.translations;
    }
    return std::nullopt;
}

void copyPlainText(const QString& text)
{
    os::Pasteboard& pasteboard = os::current().generalPasteboard();
    pasteboard.clearContents();
    os::PasteboardItem item;
    item.data.append({ os::PasteboardTypes::plainText, text.toUtf8() });
    pasteboard.writeItems({ item });
}

// The section of a finished, shown answer.
ComparisonSection answerSection(const RewriteEngine::Result& result, const std::optional<QUuid>& instanceID)
{
    ComparisonSection section;
    section.service = result.service;
    section.output = result.output;
    section.instanceID = result.isDictionary ? std::nullopt : instanceID;
    section.isDictionary = result.isDictionary;
    section.dictionaryEntry = result.dictionaryEntry;
    return section;
}

void preparePronunciation(const RewriteEngine::Result& result)
{
    if (!result.dictionaryEntry) {
        return;
    }
    QList<std::optional<QString>> regions;
    for (const auto& phonetic : result.dictionaryEntry->phonetics) {
        regions.append(phonetic.region);
    }
    WordSpeaker::shared().prepare(result.dictionaryEntry->word, regions);
}

using RunOutcome = RunReports::RunOutcome;

} // namespace

OverlayAction SelectionRoad::overlayAction(const ActionDefinition& action) const
{
    OverlayAction button;
    button.id = action.id.toString(QUuid::WithoutBraces).toUpper();
    button.icon = action.icon.symbolName();
    button.title = action.title;
    if (const auto name = action.icon.fileName()) {
        button.iconPath = QDir(QDir(m_context.supportDirectory).filePath(QStringLiteral("icons"))).filePath(*name);
        button.iconIsTemplate = action.icon.isTemplate();
    }
    button.expandsToSubmenu = action.builtin() == BuiltinAction::rewrite;
    button.hint = action.hint;
    return button;
}

void SelectionRoad::presentAtFocus(const OverlayMessage& message, std::optional<qint32> pid)
{
    QCoro::connect(FocusAnchor::locateAsync(pid), this,
        [this, message](const FocusAnchor::Located& located) { m_context.reports.present(message, located); });
}

void SelectionRoad::performOverlayAction(
    const QString& id, const std::optional<RewriteProfile>& rewriteProfile, OverlayController* sourceOverlay)
{
    const DeferredOverlay& mainOverlay = m_context.overlay;
    OverlayController* target = sourceOverlay ? sourceOverlay : mainOverlay.get();
    const OverlayCommand command = OverlayCommand::parse(id);
    using Kind = OverlayCommand::Kind;
    switch (command.kind) {
    case Kind::more: {
        if (!target) {
            return;
        }
        const ActionCatalog::PrimarySlots slots
            = ActionCatalog::primarySlots(m_context.actions, m_context.rewriteProfiles, ActionCatalog::capsuleLimit);
        QList<OverlayAction> buttons;
        for (const auto& list : { slots.shown, slots.overflow }) {
            for (const ActionCatalog::PrimarySlot& slot : list) {
                if (const ActionDefinition* action = slot.actionValue()) {
                    buttons.append(overlayAction(*action));
                } else if (const RewriteProfile* profile = slot.profileValue()) {
                    OverlayAction button;
                    button.id = RewriteProfileAction::id(profile->id);
                    button.icon = profile->icon.symbolName();
                    button.title = profile->customTitle.value_or(RewriteProfileCatalog::defaultTitle(profile->id));
                    buttons.append(button);
                }
            }
        }
        target->expandActions(buttons);
        return;
    }
    case Kind::back:
        if (target) {
            (void)target->popNavigation();
        }
        return;
    case Kind::rewriteAuto:
        performRewrite(std::nullopt, target);
        return;
    case Kind::rewriteProfile:
        performRewrite(command.profileID, target);
        return;
    case Kind::copySection:
        copySection(command.index);
        return;
    case Kind::retrySection:
        m_context.comparison.retrySection(command.index);
        return;
    case Kind::speak:
        speakDictionaryWord(command.region);
        return;
    case Kind::pin:
        if (target && !target->togglePinned() && target == mainOverlay.get() && m_selectionOverlay) {
            m_selectionOverlay->dismiss();
        }
        return;
    case Kind::copy:
        copyOverlayResult();
        return;
    case Kind::model:
        m_context.comparison.presentModelMenu();
        return;
    case Kind::reselect:
        m_context.comparison.reset();
        if (mainOverlay) {
            mainOverlay->dismiss();
        }
        Q_EMIT reselectRequested();
        return;
    case Kind::append:
        Q_EMIT captureSessionRequested();
        return;
    case Kind::captureNext:
        Q_EMIT captureNextRequested();
        return;
    case Kind::captureDone:
        Q_EMIT captureDoneRequested();
        return;
    case Kind::captureCancel:
        Q_EMIT captureCancelRequested();
        return;
    case Kind::action:
        break;
    }

    if (!m_currentSelectionText || m_currentSelectionText->isEmpty()) {
        return;
    }
    // Just after launch the keys may still be coming in: the click is answered
    // once they are (if the same selection is still shown), not turned away.
    const qint64 epoch = m_selectionEpoch;
    QPointer<OverlayController> source(sourceOverlay);
    if (m_context.keys.deferUntilRead(
            this, [this, id, rewriteProfile, source, epoch, fromSource = sourceOverlay != nullptr] {
                if (m_selectionEpoch == epoch && (!fromSource || source)) {
                    performOverlayAction(id, rewriteProfile, source);
                }
            })) {
        return;
    }
    if (!m_context.engine.isConfigured()) {
        if (target) {
            target->dismiss();
        }
        Q_EMIT settingsNeeded();
        return;
    }
    if (!m_context.appMonitor.current) {
        return;
    }
    const std::optional<ActionDefinition> action = ActionList::action(m_context.actions, command.actionID);
    if (!action) {
        return;
    }
    if (action->builtin() == BuiltinAction::rewrite && !rewriteProfile) {
        // The profile panel first; its click comes back through performRewrite.
        ++m_selectionEpoch;
        if (target) {
            target->expandActions(RewriteProfileAction::panelActions(m_context.rewriteProfiles));
        }
        return;
    }
    startActionRun(*action, command.actionID, rewriteProfile, target);
}

void SelectionRoad::startActionRun(const ActionDefinition& action, const QString& clickedID,
    const std::optional<RewriteProfile>& rewriteProfile, OverlayController* target)
{
    const QString text = *m_currentSelectionText;
    const AppInfo app = *m_context.appMonitor.current;
    const std::optional<qint32> pid = m_context.appMonitor.currentPID;
    const DeferredOverlay& mainOverlay = m_context.overlay;
    const ServiceSettings& services = m_context.services;

    RewriteTask task = RewriteTask::translate();
    QString channel;
    const std::optional<BuiltinAction> builtin = action.builtin();
    const std::optional<PromptSpec> spec = action.promptSpec();
    if (builtin == BuiltinAction::rewrite) {
        task = RewriteTask::rewrite(rewriteProfile.value_or(RewriteProfileCatalog::fallback()));
        channel = TrApp::tr("划选改写");
    } else if (builtin == BuiltinAction::translate) {
        channel = TrApp::tr("划选翻译");
    } else if (spec) {
        task = RewriteTask::custom(clickedID, *spec);
        channel = action.title;
    } else {
        return;
    }

    if (target && target == m_selectionOverlay.get()) {
        m_selectionOverlay->dismiss();
    }
    if (m_currentMatch && m_currentSnapshot && m_rules.feedback) {
        m_context.reports.recordFeedback(
            *m_rules.feedback, FeedbackEventKind::expanded, &m_currentMatch->rule, &*m_currentSnapshot, std::nullopt);
    }
    const QHash<QString, AppProfile>& profiles = m_context.profiles;
    const AppProfile profile
        = profiles.contains(app.bundleId) ? profiles.value(app.bundleId) : AppProfile::defaultProfile(app.bundleId);
    std::optional<Point2> anchor;
    if (m_lastLocated) {
        anchor = SelectionDiagnostics::capsuleAnchor(*m_lastLocated, m_lastCursor, OverlayGeometry::capsuleHeight());
    }
    const bool writesBack = builtin == BuiltinAction::rewrite && m_currentSnapshot && m_currentSnapshot->selection
        && m_currentSnapshot->selection->isEditable;
    m_pendingWritesBack = writesBack;
    ++m_selectionEpoch;

    // Only a custom prompt action can name its own service.
    QSet<QUuid> ids;
    for (const ServiceInstance& instance : services.instances) {
        ids.insert(instance.id);
    }
    std::optional<ServiceInstance> own;
    if (const auto ownID = ActionStore::resolvedServiceID(action, ids)) {
        own = services.instance(std::optional(*ownID));
    }
    std::optional<ServiceInstance> routed;
    if (spec) {
        routed = services.defaultInstance();
    } else {
        routed = services.instance(
            builtin == BuiltinAction::rewrite ? ServiceChannel::rewrite : ServiceChannel::translate);
    }
    const std::optional<ServiceInstance> chosen = own ? own : routed;
    const std::optional<RewriteEngine::Settings> serviceOverride
        = own ? std::optional(m_context.keys.settings(*own)) : std::nullopt;
    const std::optional<ServiceInstance> display = writesBack ? std::nullopt : chosen;
    const QString label = display ? ResultComparison::sectionLabel(display->name, display->model) : QString();
    const std::optional<QUuid> displayID = display ? std::optional(display->id) : std::nullopt;

    QPointer<SelectionRoad> self(this);
    // The message of a failure or a write-back note goes where the panel
    // would have been.
    auto showAtAnchorOrFocus = [self, anchor, pid](const OverlayMessage& message) {
        if (!self) {
            return;
        }
        if (!anchor) {
            self->presentAtFocus(message, pid);
        } else if (self->m_context.overlay) {
            self->m_context.overlay->showMessage(message, *anchor, true);
        }
    };

    if (spec && chosen && chosen->kind == ProviderKind::appleTranslation) {
        showAtAnchorOrFocus(OverlayMessage::failure(
            TrApp::tr("「%1」指定的是系统翻译，它只会翻译、看不懂自定义提示词。到设置 → 动作里换一个模型。")
                .arg(action.title),
            true));
        return;
    }

    // Shows a finished answer: the panel from the stored context for a plain
    // result, the report's own message for a failure or a write-back note.
    auto makePresenter = [self, anchor, pid, showAtAnchorOrFocus](bool plainResult, std::shared_ptr<bool> called) {
        return [self, anchor, pid, showAtAnchorOrFocus, plainResult, called](const OverlayMessage& message) {
            *called = true;
            if (!self) {
                return;
            }
            if (plainResult) {
                ComparisonRoad& comparison = self->m_context.comparison;
                const OverlayMessage panel = comparison.message();
                if (anchor) {
                    comparison.show(panel, true);
                } else {
                    self->presentAtFocus(panel, pid);
                }
            } else {
                showAtAnchorOrFocus(message);
            }
        };
    };
    auto contextWith = [task, text, anchor](QList<ComparisonSection> sections) {
        ComparisonContext context;
        context.task = task;
        context.input = text;
        context.anchor = anchor;
        for (const ComparisonSection& section : sections) {
            if (section.instanceID) {
                context.usedInstanceIDs.insert(*section.instanceID);
            }
        }
        context.sections = std::move(sections);
        return context;
    };

    ComparisonRoad& comparison = m_context.comparison;
    RewriteEngine& engine = m_context.engine;
    if (writesBack) {
        if (anchor && mainOverlay) {
            mainOverlay->showMessage(OverlayMessage::working(TrApp::tr("改写中…")), *anchor, true);
        }
    } else if (const auto answer = engine.dictionaryResult(task, RewriteEngine::Source::fromText(text))) {
        // A word the dictionary knows needs no model.
        engine.cancelInflight();
        m_pendingWritesBack = false;
        preparePronunciation(*answer);
        comparison.setContext(contextWith({ answerSection(*answer, displayID) }));
        auto called = std::make_shared<bool>(false);
        m_context.reports.reportRewrite(
            RunOutcome(*answer), channel, app.name, rewriteProfile, makePresenter(true, called));
        if (!*called && mainOverlay) {
            mainOverlay->dismiss();
        }
        return;
    } else {
        comparison.setContext(contextWith({}));
        ComparisonSection loading;
        loading.service = label;
        loading.output = TrApp::tr("加载中…");
        loading.instanceID = displayID;
        loading.isLoadingPlaceholder = true;
        const OverlayMessage message = comparison.message(StreamedSection { loading, std::nullopt });
        if (anchor) {
            comparison.show(message, true);
        } else {
            presentAtFocus(message, pid);
        }
    }

    RewriteEngine::Request request;
    request.task = task;
    request.source = RewriteEngine::Source::fromText(text);
    request.snapshot = m_currentSnapshot;
    request.profile = profile;
    request.pid = pid;
    request.writeBack = writesBack;
    request.serviceOverride = serviceOverride;
    request.allowsDictionary = false;
    if (!writesBack && anchor) {
        auto throttle = std::make_shared<StreamThrottle>();
        request.onDelta = [self, throttle, label, displayID](const QString& soFar) {
            if (!self || !self->m_context.overlay.showsPanel()) {
                return;
            }
            if (!throttle->admit(os::current().clock().now())) {
                return;
            }
            ComparisonSection section;
            section.service = label;
            section.output = soFar;
            section.instanceID = displayID;
            ComparisonRoad& panel = self->m_context.comparison;
            panel.show(panel.message(StreamedSection { section, std::nullopt }), false);
        };
    }
    engine.runExclusively(std::move(request),
        [self, writesBack, contextWith, displayID, channel, appName = app.name, rewriteProfile, makePresenter](
            RunOutcome result) {
            if (!self) {
                return;
            }
            self->m_pendingWritesBack = false;
            ComparisonRoad& panel = self->m_context.comparison;
            if (!result) {
                panel.setContext(contextWith({}));
            } else if (writesBack) {
                panel.reset();
            } else {
                preparePronunciation(*result);
                panel.setContext(contextWith({ answerSection(*result, displayID) }));
            }
            auto called = std::make_shared<bool>(false);
            self->m_context.reports.reportRewrite(
                result, channel, appName, rewriteProfile, makePresenter(result && !writesBack, called));
            if (self && !*called && self->m_context.overlay) {
                self->m_context.overlay->dismiss();
            }
        });
}

void SelectionRoad::performRewrite(const std::optional<QString>& manualProfileID, OverlayController* sourceOverlay)
{
    const AppMonitor& appMonitor = m_context.appMonitor;
    if (!appMonitor.current) {
        return;
    }
    const QList<ActionDefinition>& actions = m_context.actions;
    const auto action = std::find_if(actions.cbegin(), actions.cend(),
        [](const ActionDefinition& candidate) { return candidate.builtin() == BuiltinAction::rewrite; });
    if (action == actions.cend()) {
        return;
    }
    const std::optional<QString> ruleProfile
        = m_currentMatch ? m_currentMatch->rule.rewriteProfileID : std::optional<QString>();
    const RewriteProfile profile = RewriteProfileCatalog::resolve(
        manualProfileID, ruleProfile, MailApplications::defaultRewriteProfile(appMonitor.current->bundleId));
    performOverlayAction(action->id.toString(QUuid::WithoutBraces).toUpper(), profile, sourceOverlay);
}

void SelectionRoad::copySection(qsizetype index)
{
    const DeferredOverlay& overlay = m_context.overlay;
    if (!overlay) {
        return;
    }
    const auto sections = shownSections(overlay->surface().currentMessage());
    if (!sections || index < 0 || index >= sections->size()) {
        return;
    }
    copyPlainText(sections->at(index).output);
    overlay->surface().confirmAction(OverlayToolAction::sectionCopyPrefix + QString::number(index));
}

void SelectionRoad::copyOverlayResult()
{
    const DeferredOverlay& overlay = m_context.overlay;
    if (!overlay) {
        return;
    }
    const std::optional<OverlayMessage> message = overlay->surface().currentMessage();
    if (!message) {
        return;
    }
    const QString text = message->text();
    if (text.isEmpty()) {
        return;
    }
    copyPlainText(text);
    overlay->surface().confirmAction(OverlayToolAction::copyID);
}

void SelectionRoad::speakDictionaryWord(const std::optional<QString>& region)
{
    const DeferredOverlay& overlay = m_context.overlay;
    if (!overlay) {
        return;
    }
    const std::optional<OverlayMessage> message = overlay->surface().currentMessage();
    const auto* bilingual = message ? std::get_if<OverlayMessage::Bilingual>(&message->value) : nullptr;
    if (!bilingual) {
        return;
    }
    for (const OverlaySection& section : bilingual->bilingual.translations) {
        if (section.dictionaryEntry) {
            WordSpeaker::shared().speak(section.dictionaryEntry->word, region);
            return;
        }
    }
}

} // namespace qelt
