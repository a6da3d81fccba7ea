#pragma once

// The main road: from a selection gesture to the capsule beside the selection,
// what a click on either overlay does, and the diagnostics file of the last
// selection. One selection is handled at a time (a newer gesture cancels the
// running one and waits for it), past the guards that keep the road quiet; the
// text is read by the application's strategy, the rules decide between
// silence and the capsule, and for a browser whose address was not cached the
// rules are asked again a moment later. The capsule goes on the main overlay,
// or on the selection overlay while the main one holds a pinned result.

#include "QeltApp/RoadContext.h"
#include "QeltCore/context/ContextSnapshot.h"
#include "QeltCore/glossary/GlossaryMatcher.h"
#include "QeltCore/rules/Rule.h"
#include "QeltCore/rules/RuleEvaluator.h"
#include "QeltCore/time/Cancellation.h"
#include "QeltPlatform/desktop/AppMonitor.h"
#include "QeltPlatform/desktop/BrowserURLProvider.h"
#include "QeltPlatform/desktop/SelectionBounds.h"
#include "QeltPlatform/desktop/SelectionReader.h"
#include "QeltPlatform/input/SelectionGestureMonitor.h"
#include "QeltPlatform/overlay/OverlayController.h"
#include "QeltStore/FeedbackRecorder.h"
#include "QeltStore/QeltDatabase.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace qelt
{

class SelectionRoad final : public QObject
{
    Q_OBJECT

public:
    // What the rules read: the loaded rules, the glossary, the feedback
    // recorder and the database application profiles are stored in (each
    // empty while the store is unavailable).
    struct Rules {
        const std::vector<Rule>& rules;
        const GlossaryMatcher& glossary;
        std::optional<FeedbackRecorder>& feedback;
        const QeltDatabasePtr& database;
    };

    SelectionRoad(RoadContext context, Rules rules, SecureInputWatcher& secureInput, QObject* parent = nullptr);
    ~SelectionRoad() override;

    // Announces the main overlay: its clicks come here, and its dismissal
    // ends the selection's panel.
    void announceMainOverlay();
    // Handles a gesture from the event loop, after the running one has stopped.
    void enqueueGesture(const SelectionGestureMonitor::Gesture& gesture);
    // A double or triple click at its release, reported as a gesture once it
    // has settled (at `settlesAt`) unless another click follows: its selection
    // and window title are read meanwhile, for that gesture. Only the
    // accessibility text and the published selection are read before it
    // settles, and what they gave serves the gesture only where the
    // application's selection still reads so once it has settled (a browser
    // selects a triple click's line a moment after the click): else the
    // selection is read again. A later click reads again; nothing while
    // paused.
    void readAhead(const SelectionGestureMonitor::Gesture& gesture, TimePoint settlesAt);
    // A press that may begin a selection: the main overlay and its window
    // are made now, while the button is held, rather than on the way to the
    // capsule. Nothing while paused.
    void prepareForSelection();
    // Whether a selection is being handled.
    bool isHandling() const;
    // Stops the selection being read (quitting).
    void cancel();
    // The languages a rectangle of an application read from the screen is
    // recognised in.
    void setOCRLanguages(const QStringList& languages);
    // Drops the selection overlay: the next one is built afresh.
    void dropSelectionOverlay();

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

    // "last-selection.txt" and the log line of a selection whose text could
    // not be read.
    void recordSelectionFailure(const SelectionReader::Outcome& outcome, const AppInfo& app,
        const std::optional<QString>& windowTitle, const AppProfile& profile,
        const SelectionGestureMonitor::Gesture& gesture);
    // "last-selection.txt" of a selection that was shown or silenced.
    void recordLastSelection(const SelectionReader::Outcome& outcome, const ContextSnapshot& snapshot,
        const std::optional<RuleMatch>& match, const std::optional<Rule>& silencedBy);
    QString selectionPreview(const std::optional<SelectionInfo>& selection) const;
    // Where the last capsule was placed, computed and measured.
    QString boundsDiagnostics() const;

    // The current selection, as the road left it.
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
    // The overlay that takes new capsules while the main one is pinned (from
    // the first such selection on).
    OverlayController* selectionOverlay() const
    {
        return m_selectionOverlay.get();
    }
    // True while an in-place rewrite of the selection runs.
    bool pendingWritesBack() const
    {
        return m_pendingWritesBack;
    }

public Q_SLOTS:
    // While a capture session runs the user scrolls its page: no selection.
    void setCaptureSessionActive(bool active)
    {
        m_captureSessionActive = active;
    }

Q_SIGNALS:
    // A run needs a service and none is configured.
    void settingsNeeded();
    // The selection the panel belongs to changed.
    void snapshotChanged(const std::optional<ContextSnapshot>& snapshot);
    // The result panel's tools that belong to the screenshot roads.
    void reselectRequested();
    void captureSessionRequested();
    void captureNextRequested();
    void captureDoneRequested();
    void captureCancelRequested();
    // The main panel was closed: the screenshot translation it shows stops too.
    void mainPanelClosed();

private:
    // Presents a message at the focus once accessibility has told where it
    // is; nothing when the road is gone by then.
    void presentAtFocus(const OverlayMessage& message, std::optional<qint32> pid);
    QCoro::Task<> handleGesture(SelectionGestureMonitor::Gesture gesture, CancelToken token);
    // The application a gesture now would be read from: nothing while
    // paused, during a capture session or in an application left out.
    struct GestureTarget {
        AppInfo app;
        qint32 pid = 0;
        AppProfile profile;
    };
    std::optional<GestureTarget> gestureTarget() const;
    void mainOverlayDismissed();
    void selectionOverlayDismissed();
    void startActionRun(const ActionDefinition& action, const QString& clickedID,
        const std::optional<RewriteProfile>& rewriteProfile, OverlayController* target);
    // Until `until`, a change of the published selection of the same
    // application (since `changesBefore`, counted before the read) hands the
    // click in again, to be read afresh: unless a newer gesture or a run came
    // meanwhile, what it showed was closed (`shown`, where it `showed`
    // anything), or the user pressed again. Once for each click.
    void watchLateSelection(const SelectionGestureMonitor::Gesture& gesture, qint64 epoch, qint32 pid,
        quint64 changesBefore, QPointer<OverlayController> shown, bool showed, TimePoint until);
    void refreshSnapshotURL(qint64 epoch, const QString& bundleId, QPointer<OverlayController> presentationOverlay);
    void setSnapshot(std::optional<ContextSnapshot> snapshot);
    std::unique_ptr<OverlayController> makeOverlay(void (SelectionRoad::*dismissed)());

    RoadContext m_context;
    Rules m_rules;
    SecureInputWatcher& m_secureInput;
    RuleEvaluator m_evaluator;
    std::unique_ptr<OverlayController> m_selectionOverlay;
    SelectionReader m_selectionReader;
    BrowserURLProvider m_browserURLs;
    std::shared_ptr<CancelSource> m_selectionCancel;
    std::optional<QCoro::Task<>> m_selectionGestureTask;
    struct ReadAhead {
        QPointF point;
        qint32 pid = 0;
        QString bundleId;
        // The published selection's changes counted before the read.
        quint64 publishedChanges = 0;
        std::shared_ptr<CancelSource> source;
        QCoro::Task<SelectionReader::Outcome> reading;
        QCoro::Task<std::optional<QString>> title;
    };
    std::optional<ReadAhead> m_readAhead;
    Timer m_lateSelection;
    // Whether the next gesture handled is a click read again for a late
    // change: it is not watched again.
    bool m_nextGestureIsLateRead = false;
    bool m_pendingWritesBack = false;
    bool m_captureSessionActive = false;
    std::optional<QString> m_currentSelectionText;
    std::optional<ContextSnapshot> m_currentSnapshot;
    std::optional<RuleMatch> m_currentMatch;
    std::optional<SelectionBounds::Located> m_lastLocated;
    std::optional<QPointF> m_lastCursor;
    qint64 m_selectionEpoch = 0;
};

} // namespace qelt
