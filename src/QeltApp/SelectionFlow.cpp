// The main road: from a selection gesture to the capsule beside the selection.
// One selection is handled at a time (a newer gesture cancels the running one
// and waits for it), past the guards that keep the road quiet; the text is
// read by the application's strategy, the rules decide between silence and
// the capsule, and for a browser whose address was not cached the rules are
// asked again a moment later. The capsule goes on the main overlay, or on the
// selection overlay while the main one holds a pinned result.

#include "QeltApp/Coordinator.h"

#include "QeltApp/SelectionDiagnostics.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Log.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/rules/DisabledAppsSetting.h"
#include "QeltPlatform/capture/ScreenOCR.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltStore/SettingsRepository.h"

#include <QMetaObject>

namespace qelt
{

namespace
{

constexpr auto kAddressRefreshDelay = std::chrono::milliseconds(80);

// Runs after the caller's current work, on the event loop.
template <typename F> void later(QObject* context, F&& function)
{
    QMetaObject::invokeMethod(context, std::forward<F>(function), Qt::QueuedConnection);
}

// A newer gesture waits here until the older one has stopped.
QCoro::Task<> runSelectionTask(QPointer<Coordinator> self, std::optional<QCoro::Task<>> previous,
    std::shared_ptr<CancelSource> previousSource, SelectionGestureMonitor::Gesture gesture,
    std::shared_ptr<CancelSource> source,
    std::function<QCoro::Task<>(SelectionGestureMonitor::Gesture, CancelToken)> handle)
{
    if (previous) {
        if (previousSource) {
            previousSource->cancel();
        }
        co_await std::move(*previous);
    }
    if (!self) {
        co_return;
    }
    co_await handle(gesture, source->token());
}

QCoro::Task<> refreshAddress(QPointer<Coordinator> self, qint64 epoch, QString bundleId,
    QPointer<OverlayController> presentationOverlay, std::function<void(QPointer<OverlayController>)> apply)
{
    co_await os::current().scheduler().sleep(kAddressRefreshDelay);
    if (!self || self->selectionEpoch() != epoch) {
        co_return;
    }
    (void)bundleId;
    apply(presentationOverlay);
}

} // namespace

void Coordinator::createMainOverlay()
{
    m_overlay.announce([this] {
        auto overlay = std::make_unique<OverlayController>(MotionTuning::defaultTuning());
        overlay->setShowsHoverHint(HoverHintSetting::isEnabled(*m_defaults));
        QPointer<Coordinator> self(this);
        QPointer<OverlayController> main(overlay.get());
        overlay->onAction = [self, main](const QString& id) {
            if (self) {
                self->performOverlayAction(id, std::nullopt, main.data());
            }
        };
        overlay->onOpenMenu = [] { log::write(QStringLiteral("右键动作菜单待实现（多候选 / 原地迭代）")); };
        overlay->onDismiss = [self] {
            if (self) {
                self->mainOverlayDismissed();
            }
        };
        // Built while paused, it starts paused, as it would have been paused
        // had it been there.
        if (isPaused()) {
            overlay->pause();
        }
        return overlay;
    });
}

void Coordinator::mainOverlayDismissed()
{
    // Closing a panel stops the run it shows: its answer would bring the
    // panel back and go into the history, and an in-place rewrite would write
    // into a text the user has turned away from.
    m_engine.cancelInflight();
    m_pendingWritesBack = false;
    if (m_screenshotTask) {
        m_screenshotTask->cancel();
    }
    m_currentMatch.reset();
    m_currentSelectionText.reset();
    m_comparison.reset();
}

void Coordinator::selectionOverlayDismissed()
{
    ++m_selectionEpoch;
    m_currentMatch.reset();
    m_currentSelectionText.reset();
    m_currentSnapshot.reset();
}

bool Coordinator::isHandlingSelection() const
{
    return m_selectionGestureTask && !m_selectionGestureTask->isReady();
}

void Coordinator::enqueueSelectionGesture(const SelectionGestureMonitor::Gesture& gesture)
{
    std::optional<QCoro::Task<>> previous = std::move(m_selectionGestureTask);
    m_selectionGestureTask.reset();
    std::shared_ptr<CancelSource> previousSource = std::move(m_selectionCancel);
    auto source = std::make_shared<CancelSource>();
    m_selectionCancel = source;
    QPointer<Coordinator> self(this);
    auto handle = [self](SelectionGestureMonitor::Gesture g, CancelToken token) -> QCoro::Task<> {
        if (!self) {
            return []() -> QCoro::Task<> { co_return; }();
        }
        return self->handleSelectionGesture(std::move(g), std::move(token));
    };
    m_selectionGestureTask.emplace(
        runSelectionTask(self, std::move(previous), std::move(previousSource), gesture, source, std::move(handle)));
}

QCoro::Task<> Coordinator::handleSelectionGesture(SelectionGestureMonitor::Gesture gesture, CancelToken token)
{
    QPointer<Coordinator> self(this);
    // The guards end the road without a trace: no log, no file, no epoch.
    if (token.isCancelled() || m_pauseState.manual || m_pauseState.secure || m_secureInput.isActive) {
        co_return;
    }
    // The user scrolls the page of a capture session: no selection then.
    if (m_screenshotSession) {
        co_return;
    }
    if (!m_appMonitor.current || !m_appMonitor.currentPID) {
        co_return;
    }
    const AppInfo app = *m_appMonitor.current;
    const qint32 pid = *m_appMonitor.currentPID;
    if (DisabledAppsSetting::contains(app.bundleId, *m_defaults)) {
        co_return;
    }

    if (!m_overlay || !m_overlay->isPinned()) {
        m_comparison.reset();
        if (m_selectionOverlay) {
            m_selectionOverlay->dismiss();
        }
    }
    const qint64 epoch = ++m_selectionEpoch;
    const AppProfile profile
        = m_profiles.contains(app.bundleId) ? m_profiles.value(app.bundleId) : AppProfile::defaultProfile(app.bundleId);

    const SelectionReader::Outcome outcome = co_await m_selectionReader.read(profile, pid, gesture.dragRect, token);
    if (!self || token.isCancelled()) {
        co_return;
    }

    if (outcome.didApplyEnhancedAX) {
        AppProfile applied = profile;
        applied.enhancedAXApplied = true;
        m_profiles.insert(app.bundleId, applied);
        if (m_database) {
            (void)SettingsRepository(m_database, os::current().clock()).saveAppProfileOverride(applied);
        }
    }

    if (outcome.isEmpty()) {
        m_currentMatch.reset();
        m_currentSelectionText.reset();
        dismissSelectionPresentation();
        const std::optional<QString> windowTitle = m_appMonitor.focusedWindowTitle();
        later(this, [self, outcome, app, windowTitle, profile, gesture] {
            if (self) {
                self->recordSelectionFailure(outcome, app, windowTitle, profile, gesture);
            }
        });
        co_return;
    }

    m_currentSelectionText = outcome.selection->text;
    const bool knownBrowser = BrowserURLProvider::isKnownBrowser(app.bundleId);
    const std::optional<QString> cachedURL
        = knownBrowser ? m_browserURLs.cachedURL(app.bundleId) : std::optional<QString>();

    ContextSnapshot snapshot;
    snapshot.app = app;
    snapshot.windowTitle = m_appMonitor.focusedWindowTitle();
    snapshot.selection = outcome.selection;
    snapshot.url = cachedURL;
    snapshot.recentApps = m_appMonitor.recentApps;
    snapshot.timestamp = wallClockNow();
    m_currentSnapshot = snapshot;

    const RuleEvaluationResult result = m_evaluator.evaluate(m_rules, snapshot, m_glossary);
    if (const Rule* silencing = result.silencingRule()) {
        m_currentMatch.reset();
        m_currentSelectionText.reset();
        dismissSelectionPresentation();
        const Rule rule = *silencing;
        later(this, [self, outcome, snapshot, rule] {
            if (!self) {
                return;
            }
            if (self->m_feedback) {
                (void)self->m_feedback->record(FeedbackEventKind::silent, &rule, &snapshot, std::nullopt, std::nullopt);
            }
            self->recordLastSelection(outcome, snapshot, std::nullopt, rule);
        });
        co_return;
    }

    const std::vector<RuleMatch>& matches = result.matchList();
    m_currentMatch = matches.empty() ? std::nullopt : std::optional<RuleMatch>(matches.front());
    const QPointF reference
        = gesture.dragRect ? QPointF(gesture.dragRect->center().x(), gesture.dragRect->bottom()) : gesture.point;
    SelectionBounds::Located located;
    // Text that did not come from accessibility (a copy, the selection the
    // application published over a differing accessibility text) has no
    // trustworthy box there: the pointer places the capsule.
    const bool readByAccessibility = outcome.path == SelectionReader::Path::ax
        || outcome.path == SelectionReader::Path::axRange || outcome.path == SelectionReader::Path::axEnhanced;
    if (const auto bounds = readByAccessibility ? SelectionBounds::axSelectionRect(true) : std::nullopt) {
        located = { *bounds, true };
    } else {
        located = { QRectF(reference.x() - 40, reference.y() - 6, 80, 12), false };
    }
    m_lastLocated = located;
    m_lastCursor = gesture.point;

    OverlayController* target = overlayForSelectionPresentation();
    if (!target) {
        co_return;
    }
    const Point2 anchor = SelectionDiagnostics::capsuleAnchor(located, gesture.point, OverlayGeometry::capsuleHeight());
    target->present(OverlayShape::capsule, anchor, overlayActions());
    m_engine.warmUpConnections();

    const std::optional<RuleMatch> match = m_currentMatch;
    later(this, [self, outcome, snapshot, match] {
        if (!self) {
            return;
        }
        if (match && self->m_feedback) {
            (void)self->m_feedback->record(
                FeedbackEventKind::shown, &match->rule, &snapshot, outcome.elapsedMs, std::nullopt);
        }
        self->recordLastSelection(outcome, snapshot, match, std::nullopt);
    });

    if (knownBrowser && !cachedURL) {
        refreshSnapshotURL(epoch, app.bundleId, QPointer<OverlayController>(target));
    }
}

SelectionReader::Recognizer Coordinator::screenRecognizer()
{
    return [](QRectF rect, QStringList languages) -> QCoro::Task<std::expected<QString, QString>> {
        // A capsule of the previous selection may still sit over the text:
        // our own windows stay out of the picture.
        const ScreenOCR::Outcome outcome = co_await ScreenOCR::recognize(rect, std::move(languages), true, false);
        if (!outcome) {
            co_return std::unexpected(outcome.error().description());
        }
        co_return outcome->text;
    };
}

OverlayController* Coordinator::overlayForSelectionPresentation()
{
    if (m_overlay && m_overlay->isPinned()) {
        if (!m_selectionOverlay) {
            m_selectionOverlay = std::make_unique<OverlayController>(MotionTuning::defaultTuning());
            m_selectionOverlay->setShowsHoverHint(HoverHintSetting::isEnabled(*m_defaults));
            QPointer<Coordinator> self(this);
            QPointer<OverlayController> second(m_selectionOverlay.get());
            m_selectionOverlay->onAction = [self, second](const QString& id) {
                if (self) {
                    self->performOverlayAction(id, std::nullopt, second.data());
                }
            };
            m_selectionOverlay->onOpenMenu
                = [] { log::write(QStringLiteral("右键动作菜单待实现（多候选 / 原地迭代）")); };
            m_selectionOverlay->onDismiss = [self] {
                if (self) {
                    self->selectionOverlayDismissed();
                }
            };
        }
        return m_selectionOverlay.get();
    }
    if (m_selectionOverlay) {
        m_selectionOverlay->dismiss();
    }
    return m_overlay.get();
}

void Coordinator::dismissSelectionPresentation()
{
    if (!m_overlay) {
        return;
    }
    if (m_overlay->isPinned()) {
        if (m_selectionOverlay) {
            m_selectionOverlay->dismiss();
        }
        return;
    }
    m_overlay->dismiss();
}

QList<OverlayAction> Coordinator::overlayActions() const
{
    const ActionCatalog::PrimarySlots slots
        = ActionCatalog::primarySlots(m_actions, m_rewriteProfiles, ActionCatalog::capsuleLimit);
    QList<OverlayAction> buttons;
    for (const ActionCatalog::PrimarySlot& slot : slots.shown) {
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
    if (!slots.overflow.isEmpty()) {
        buttons.append(OverlayAction::more());
    }
    return buttons;
}

void Coordinator::refreshSnapshotURL(
    qint64 epoch, const QString& bundleId, QPointer<OverlayController> presentationOverlay)
{
    QPointer<Coordinator> self(this);
    auto apply = [self, epoch, bundleId](QPointer<OverlayController> target) {
        if (!self) {
            return;
        }
        // The browser may take its time to answer.
        const std::optional<QString> url = self->m_browserURLs.url(bundleId);
        if (!url || !self || self->m_selectionEpoch != epoch || !self->m_currentSnapshot) {
            return;
        }
        ContextSnapshot snapshot = *self->m_currentSnapshot;
        snapshot.url = url;
        self->m_currentSnapshot = snapshot;
        const RuleEvaluationResult result = self->m_evaluator.evaluate(self->m_rules, snapshot, self->m_glossary);
        if (const Rule* silencing = result.silencingRule()) {
            self->m_currentMatch.reset();
            self->m_currentSelectionText.reset();
            if (target) {
                target->dismiss();
            }
            if (self->m_feedback) {
                (void)self->m_feedback->record(
                    FeedbackEventKind::silent, silencing, &snapshot, std::nullopt, std::nullopt);
            }
            return;
        }
        const std::vector<RuleMatch>& matches = result.matchList();
        self->m_currentMatch = matches.empty() ? std::nullopt : std::optional<RuleMatch>(matches.front());
    };
    refreshAddress(self, epoch, bundleId, std::move(presentationOverlay), std::move(apply));
}

} // namespace qelt
