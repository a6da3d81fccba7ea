#include "QeltApp/SelectionRoad.h"

#include "QeltApp/ComparisonRoad.h"
#include "QeltApp/RunReports.h"

#include "QeltApp/SelectionDiagnostics.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Log.h"
#include "QeltCore/actions/ActionCatalog.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"
#include "QeltCore/rules/DisabledAppsSetting.h"
#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltPlatform/capture/ScreenOCR.h"
#include "QeltPlatform/os/Platform.h"
#include "QeltPlatform/overlay/OverlayGeometry.h"

namespace qelt
{

namespace
{

constexpr auto kAddressRefreshDelay = std::chrono::milliseconds(80);
// How long after a click's selection is shown a change of the published
// selection still counts as the click's, and how often it is looked at.
constexpr auto kLateSelectionWindow = std::chrono::milliseconds(1000);
constexpr auto kLateSelectionPoll = std::chrono::milliseconds(20);

// A newer gesture waits here until the older one has stopped.
QCoro::Task<> runSelectionTask(QPointer<SelectionRoad> road, std::optional<QCoro::Task<>> previous,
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
    if (!road) {
        co_return;
    }
    co_await handle(gesture, source->token());
}

// The text of a dragged rectangle, for applications read from the screen.
SelectionReader::Recognizer screenRecognizer()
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

QCoro::Task<> refreshAddress(QPointer<SelectionRoad> road, qint64 epoch,
    QPointer<OverlayController> presentationOverlay, std::function<QCoro::Task<std::optional<QString>>()> fetch,
    std::function<void(QPointer<OverlayController>, std::optional<QString>)> apply)
{
    co_await os::current().scheduler().sleep(kAddressRefreshDelay);
    if (!road || road->selectionEpoch() != epoch) {
        co_return;
    }
    // The browser may take its time to answer.
    const std::optional<QString> url = co_await fetch();
    if (!road) {
        co_return;
    }
    apply(presentationOverlay, url);
}

void logActionMenu()
{
    log::write(QStringLiteral("右键动作菜单待实现（多候选 / 原地迭代）"));
}

} // namespace

SelectionRoad::SelectionRoad(RoadContext context, Rules rules, SecureInputWatcher& secureInput, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_rules(rules)
    , m_secureInput(secureInput)
{
    m_selectionReader.recognizer = screenRecognizer();
}

SelectionRoad::~SelectionRoad()
{
    cancel();
    // The main overlay outlives this road in the coordinator: its clicks and
    // dismissal have nowhere to go now.
    if (OverlayController* overlay = m_context.overlay.built()) {
        overlay->onAction = {};
        overlay->onOpenMenu = {};
        overlay->onDismiss = {};
    }
}

std::unique_ptr<OverlayController> SelectionRoad::makeOverlay(void (SelectionRoad::*dismissed)())
{
    auto overlay = std::make_unique<OverlayController>(MotionTuning::defaultTuning());
    overlay->setShowsHoverHint(HoverHintSetting::isEnabled(m_context.defaults));
    // The overlay lives no longer than this road, which owns it or outlives
    // the coordinator's holder of it.
    OverlayController* source = overlay.get();
    overlay->onAction = [this, source](const QString& id) { performOverlayAction(id, std::nullopt, source); };
    overlay->onOpenMenu = [] { logActionMenu(); };
    overlay->onDismiss = [this, dismissed] { (this->*dismissed)(); };
    return overlay;
}

void SelectionRoad::announceMainOverlay()
{
    m_context.overlay.announce([this] {
        auto overlay = makeOverlay(&SelectionRoad::mainOverlayDismissed);
        // Built while paused, it starts paused, as it would have been paused
        // had it been there.
        if (m_context.pause.manual || m_context.pause.secure) {
            overlay->pause();
        }
        return overlay;
    });
}

void SelectionRoad::prepareForSelection()
{
    // The user goes on: a later change of the selection is theirs.
    m_lateSelection.cancel();
    if (m_context.pause.manual || m_context.pause.secure || !m_context.overlay) {
        return;
    }
    m_context.overlay->prepare();
}

void SelectionRoad::mainOverlayDismissed()
{
    // Closing a panel stops the run it shows: its answer would bring the
    // panel back and go into the history, and an in-place rewrite would write
    // into a text the user has turned away from.
    m_context.engine.cancelInflight();
    m_pendingWritesBack = false;
    Q_EMIT mainPanelClosed();
    m_currentMatch.reset();
    m_currentSelectionText.reset();
    m_context.comparison.reset();
}

void SelectionRoad::selectionOverlayDismissed()
{
    ++m_selectionEpoch;
    m_currentMatch.reset();
    m_currentSelectionText.reset();
    setSnapshot(std::nullopt);
}

void SelectionRoad::setSnapshot(std::optional<ContextSnapshot> snapshot)
{
    m_currentSnapshot = std::move(snapshot);
    Q_EMIT snapshotChanged(m_currentSnapshot);
}

void SelectionRoad::cancel()
{
    m_lateSelection.cancel();
    if (m_selectionCancel) {
        m_selectionCancel->cancel();
    }
}

void SelectionRoad::setOCRLanguages(const QStringList& languages)
{
    m_selectionReader.ocrLanguages = languages;
}

void SelectionRoad::dropSelectionOverlay()
{
    if (m_selectionOverlay) {
        m_selectionOverlay->dismiss();
        m_selectionOverlay.reset();
    }
}

bool SelectionRoad::isHandling() const
{
    return m_selectionGestureTask && !m_selectionGestureTask->isReady();
}

void SelectionRoad::enqueueGesture(const SelectionGestureMonitor::Gesture& gesture)
{
    std::optional<QCoro::Task<>> previous = std::move(m_selectionGestureTask);
    m_selectionGestureTask.reset();
    std::shared_ptr<CancelSource> previousSource = std::move(m_selectionCancel);
    auto source = std::make_shared<CancelSource>();
    m_selectionCancel = source;
    QPointer<SelectionRoad> self(this);
    auto handle = [self](SelectionGestureMonitor::Gesture g, CancelToken token) -> QCoro::Task<> {
        if (!self) {
            return []() -> QCoro::Task<> { co_return; }();
        }
        return self->handleGesture(std::move(g), std::move(token));
    };
    m_selectionGestureTask.emplace(
        runSelectionTask(self, std::move(previous), std::move(previousSource), gesture, source, std::move(handle)));
}

std::optional<SelectionRoad::GestureTarget> SelectionRoad::gestureTarget() const
{
    const AppMonitor& appMonitor = m_context.appMonitor;
    if (m_context.pause.manual || m_context.pause.secure || m_secureInput.isActive) {
        return std::nullopt;
    }
    // The user scrolls the page of a capture session: no selection then.
    if (m_captureSessionActive) {
        return std::nullopt;
    }
    if (!appMonitor.current || !appMonitor.currentPID) {
        return std::nullopt;
    }
    const AppInfo& app = *appMonitor.current;
    if (DisabledAppsSetting::contains(app.bundleId, m_context.defaults)) {
        return std::nullopt;
    }
    const QHash<QString, AppProfile>& profiles = m_context.profiles;
    return GestureTarget { app, *appMonitor.currentPID,
        profiles.contains(app.bundleId) ? profiles.value(app.bundleId) : AppProfile::defaultProfile(app.bundleId) };
}

void SelectionRoad::readAhead(const SelectionGestureMonitor::Gesture& gesture, TimePoint settlesAt)
{
    m_lateSelection.cancel();
    if (m_readAhead) {
        m_readAhead->source->cancel();
        m_readAhead.reset();
    }
    const std::optional<GestureTarget> target = gestureTarget();
    if (!target) {
        return;
    }
    auto source = std::make_shared<CancelSource>();
    const quint64 publishedChanges = SelectionReader::publishedChanges();
    QCoro::Task<SelectionReader::Outcome> reading
        = m_selectionReader.read(target->profile, target->pid, std::nullopt, source->token(), std::nullopt, settlesAt);
    QCoro::Task<std::optional<QString>> title = m_context.appMonitor.readFocusedWindowTitle();
    m_readAhead.emplace(ReadAhead { gesture.point, target->pid, target->app.bundleId, publishedChanges,
        std::move(source), std::move(reading), std::move(title) });
}

QCoro::Task<> SelectionRoad::handleGesture(SelectionGestureMonitor::Gesture gesture, CancelToken token)
{
    const bool lateRead = std::exchange(m_nextGestureIsLateRead, false);
    QPointer<SelectionRoad> self(this);
    AppMonitor& appMonitor = m_context.appMonitor;
    // What was read while this click settled serves it when it is the same
    // click in the same application; anything else read ahead is dropped.
    std::optional<ReadAhead> ahead = std::exchange(m_readAhead, std::nullopt);
    const std::optional<GestureTarget> reader = token.isCancelled() ? std::nullopt : gestureTarget();
    const bool useAhead = ahead && reader && !gesture.dragRect && ahead->point == gesture.point
        && ahead->pid == reader->pid && ahead->bundleId == reader->app.bundleId;
    if (ahead && !useAhead) {
        ahead->source->cancel();
    }
    // The guards end the road without a trace: no log, no file, no epoch.
    if (!reader) {
        co_return;
    }
    const AppInfo app = reader->app;
    const qint32 pid = reader->pid;

    const DeferredOverlay& mainOverlay = m_context.overlay;
    if (!mainOverlay || !mainOverlay->isPinned()) {
        m_context.comparison.reset();
        if (m_selectionOverlay) {
            m_selectionOverlay->dismiss();
        }
    }
    const qint64 epoch = ++m_selectionEpoch;
    QHash<QString, AppProfile>& profiles = m_context.profiles;
    const AppProfile profile = reader->profile;

    // The selection's accessibility work is handed over first; the window's
    // title is asked of the display server while it runs.
    std::optional<QString> windowTitle;
    std::optional<SelectionReader::Outcome> read;
    // The published selection's changes before the read the gesture goes on
    // with: a later one may be a selection the application made late.
    quint64 changesBeforeRead = useAhead ? ahead->publishedChanges : SelectionReader::publishedChanges();
    if (useAhead) {
        const CancelSubscription forwarded = token.onCancel([source = ahead->source] { source->cancel(); });
        windowTitle = co_await std::move(ahead->title);
        read = co_await std::move(ahead->reading);
        // Read while the click settled: it serves only where the
        // application's selection still reads so now that it has.
        // (No co_await inside a condition: GCC 12 destroys the temporaries
        // of a short-circuited one wrongly.)
        bool current = true;
        if (self && !token.isCancelled()) {
            current = co_await SelectionReader::stillReadsAs(*read, ahead->publishedChanges);
        }
        if (!current && self && !token.isCancelled()) {
            changesBeforeRead = SelectionReader::publishedChanges();
            read = co_await m_selectionReader.read(profile, pid, std::nullopt, token);
        }
    } else {
        QCoro::Task<SelectionReader::Outcome> reading = m_selectionReader.read(profile, pid, gesture.dragRect, token);
        windowTitle = co_await appMonitor.readFocusedWindowTitle();
        read = co_await std::move(reading);
    }
    const SelectionReader::Outcome outcome = std::move(*read);
    if (!self || token.isCancelled()) {
        co_return;
    }
    // A click's selection may still change once it has been read: a busy
    // browser selects a triple click's line after the click has settled. Once
    // what this gesture shows is on the screen, a change of the published
    // selection soon after reads it again.
    const bool watchesLate = !gesture.dragRect && !lateRead;
    const auto watchLate = [this, watchesLate, gesture, epoch, pid, changesBeforeRead](OverlayController* shown) {
        if (watchesLate) {
            watchLateSelection(gesture, epoch, pid, changesBeforeRead, shown, shown != nullptr,
                os::current().clock().now() + kLateSelectionWindow);
        }
    };

    if (outcome.didApplyEnhancedAX) {
        AppProfile applied = profile;
        applied.enhancedAXApplied = true;
        profiles.insert(app.bundleId, applied);
        if (m_rules.database) {
            m_context.reports.storeAppProfile(this, m_rules.database, applied);
        }
    }

    if (outcome.isEmpty()) {
        m_currentMatch.reset();
        m_currentSelectionText.reset();
        dismissSelectionPresentation();
        m_context.reports.afterFrame(this, [self, outcome, app, windowTitle, profile, gesture] {
            if (self) {
                self->recordSelectionFailure(outcome, app, windowTitle, profile, gesture);
            }
        });
        watchLate(nullptr);
        co_return;
    }

    m_currentSelectionText = outcome.selection->text;
    const bool knownBrowser = BrowserURLProvider::isKnownBrowser(app.bundleId);
    const std::optional<QString> cachedURL
        = knownBrowser ? m_browserURLs.cachedURL(app.bundleId) : std::optional<QString>();

    ContextSnapshot snapshot;
    snapshot.app = app;
    snapshot.windowTitle = windowTitle;
    snapshot.selection = outcome.selection;
    snapshot.url = cachedURL;
    snapshot.recentApps = appMonitor.recentApps;
    snapshot.timestamp = RunReports::wallClockNow();
    setSnapshot(snapshot);

    const RuleEvaluationResult result = m_evaluator.evaluate(m_rules.rules, snapshot, m_rules.glossary);
    if (const Rule* silencing = result.silencingRule()) {
        m_currentMatch.reset();
        m_currentSelectionText.reset();
        dismissSelectionPresentation();
        const Rule rule = *silencing;
        m_context.reports.afterFrame(this, [self, outcome, snapshot, rule] {
            if (!self) {
                return;
            }
            if (self->m_rules.feedback) {
                self->m_context.reports.recordFeedback(
                    *self->m_rules.feedback, FeedbackEventKind::silent, &rule, &snapshot, std::nullopt);
            }
            self->recordLastSelection(outcome, snapshot, std::nullopt, rule);
        });
        watchLate(nullptr);
        co_return;
    }

    const std::vector<RuleMatch>& matches = result.matchList();
    m_currentMatch = matches.empty() ? std::nullopt : std::optional<RuleMatch>(matches.front());
    const QPointF reference
        = gesture.dragRect ? QPointF(gesture.dragRect->center().x(), gesture.dragRect->bottom()) : gesture.point;
    SelectionBounds::Located located;
    // Text that did not come from accessibility (a copy, the selection the
    // application published over a differing accessibility text) has no
    // trustworthy box there, nor has a box away from the pointer's line: the
    // pointer places the capsule.
    const bool readByAccessibility = outcome.path == SelectionReader::Path::ax
        || outcome.path == SelectionReader::Path::axRange || outcome.path == SelectionReader::Path::axEnhanced;
    const auto bounds = readByAccessibility ? outcome.bounds : std::nullopt;
    if (bounds && SelectionBounds::fitsThePointersLine(*bounds, gesture.point)) {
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
    watchLate(target);

    const std::optional<RuleMatch> match = m_currentMatch;
    m_context.reports.afterFrame(this, [self, outcome, snapshot, match] {
        if (!self) {
            return;
        }
        // The model service's connection is opened while the user looks at
        // the capsule; the first request may set up the network stack.
        self->m_context.engine.warmUpConnections();
        if (match && self->m_rules.feedback) {
            self->m_context.reports.recordFeedback(
                *self->m_rules.feedback, FeedbackEventKind::shown, &match->rule, &snapshot, outcome.elapsedMs);
        }
        self->recordLastSelection(outcome, snapshot, match, std::nullopt);
    });

    if (knownBrowser && !cachedURL) {
        refreshSnapshotURL(epoch, app.bundleId, QPointer<OverlayController>(target));
    }
}

void SelectionRoad::watchLateSelection(const SelectionGestureMonitor::Gesture& gesture, qint64 epoch, qint32 pid,
    quint64 changesBefore, QPointer<OverlayController> shown, bool showed, TimePoint until)
{
    m_lateSelection = os::current().scheduler().after(
        kLateSelectionPoll, [this, gesture, epoch, pid, changesBefore, shown, showed, until] {
            // Nothing of this gesture is left to correct: a newer one or a
            // run of an action came, or what it showed was closed.
            if (m_selectionEpoch != epoch || (showed && (!shown || !isOnScreen(shown->state())))) {
                return;
            }
            // Polled: the count is kept as the display server's notices come
            // in, so a look costs nothing; the rest is asked only once it
            // has changed.
            if (SelectionReader::publishedChanges() == changesBefore) {
                if (os::current().clock().now() < until) {
                    watchLateSelection(gesture, epoch, pid, changesBefore, shown, showed, until);
                }
                return;
            }
            const std::optional<GestureTarget> target = gestureTarget();
            if (target && target->pid == pid && os::current().primarySelection().isOwnedByFrontApplication()) {
                log::write(QStringLiteral("选区在读取后又变了，重新读取"));
                m_nextGestureIsLateRead = true;
                enqueueGesture(gesture);
            }
        });
}

OverlayController* SelectionRoad::overlayForSelectionPresentation()
{
    const DeferredOverlay& overlay = m_context.overlay;
    if (overlay && overlay->isPinned()) {
        if (!m_selectionOverlay) {
            m_selectionOverlay = makeOverlay(&SelectionRoad::selectionOverlayDismissed);
        }
        return m_selectionOverlay.get();
    }
    if (m_selectionOverlay) {
        m_selectionOverlay->dismiss();
    }
    return overlay.get();
}

void SelectionRoad::dismissSelectionPresentation()
{
    const DeferredOverlay& overlay = m_context.overlay;
    if (!overlay) {
        return;
    }
    if (overlay->isPinned()) {
        if (m_selectionOverlay) {
            m_selectionOverlay->dismiss();
        }
        return;
    }
    overlay->dismiss();
}

QList<OverlayAction> SelectionRoad::overlayActions() const
{
    const ActionCatalog::PrimarySlots slots
        = ActionCatalog::primarySlots(m_context.actions, m_context.rewriteProfiles, ActionCatalog::capsuleLimit);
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

void SelectionRoad::refreshSnapshotURL(
    qint64 epoch, const QString& bundleId, QPointer<OverlayController> presentationOverlay)
{
    QPointer<SelectionRoad> self(this);
    auto fetch = [self, bundleId]() -> QCoro::Task<std::optional<QString>> {
        if (!self || !self->m_browserURLs.mayAsk(bundleId)) {
            co_return std::nullopt;
        }
        if (auto cached = self->m_browserURLs.cachedURL(bundleId)) {
            co_return cached;
        }
        const auto answer = co_await os::current().browserAddress().readFrontPageAddress(bundleId);
        if (!self) {
            co_return std::nullopt;
        }
        co_return self->m_browserURLs.accept(bundleId, answer);
    };
    auto apply = [self, epoch](QPointer<OverlayController> target, std::optional<QString> url) {
        if (!url || !self || self->m_selectionEpoch != epoch || !self->m_currentSnapshot) {
            return;
        }
        ContextSnapshot snapshot = *self->m_currentSnapshot;
        snapshot.url = url;
        self->setSnapshot(snapshot);
        const RuleEvaluationResult result
            = self->m_evaluator.evaluate(self->m_rules.rules, snapshot, self->m_rules.glossary);
        if (const Rule* silencing = result.silencingRule()) {
            self->m_currentMatch.reset();
            self->m_currentSelectionText.reset();
            if (target) {
                target->dismiss();
            }
            if (self->m_rules.feedback) {
                (void)self->m_rules.feedback->record(
                    FeedbackEventKind::silent, silencing, &snapshot, std::nullopt, std::nullopt);
            }
            return;
        }
        const std::vector<RuleMatch>& matches = result.matchList();
        self->m_currentMatch = matches.empty() ? std::nullopt : std::optional<RuleMatch>(matches.front());
    };
    refreshAddress(self, epoch, std::move(presentationOverlay), std::move(fetch), std::move(apply));
}

} // namespace qelt
