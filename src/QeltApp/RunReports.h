#pragma once

// The end of every model run, whichever road started it: the log line, the
// message shown where the user looks, and the trace it leaves ("last-action.txt"
// and, when history is on, a history row with its screenshot). Every failure
// of a record is ignored: a record must never get in the way of the result the
// user is waiting for. The records of every road are written through the
// writer held here: after the overlay's next frame, off the main thread.

#include "QeltApp/DeferredOverlay.h"
#include "QeltApp/RecordWriter.h"
#include "QeltCore/actions/RewriteProfile.h"
#include "QeltCore/rules/AppProfile.h"
#include "QeltCore/overlay/OverlayMessage.h"
#include "QeltPlatform/desktop/FocusAnchor.h"
#include "QeltPlatform/engine/RewriteEngine.h"
#include "QeltStore/HistoryImageStore.h"
#include "QeltStore/HistoryRecorder.h"
#include "QeltStore/FeedbackRecorder.h"
#include "QeltStore/HistoryRepository.h"
#include "QeltStore/QeltDatabase.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace qelt
{

class UserDefaults;

class RunReports final : public QObject
{
    Q_OBJECT

public:
    using RunOutcome = std::expected<RewriteEngine::Result, RewriteEngine::EngineError>;
    using Presenter = std::function<void(const OverlayMessage&)>;
    // Shows a message in a modal alert; a real alert when empty.
    using AlertPresenter = std::function<void(const QString&)>;

    RunReports(DeferredOverlay& overlay, UserDefaults& defaults, const QString& supportDirectory,
        const std::optional<HistoryRepository>& history, AlertPresenter showAlert, QObject* parent = nullptr);

    // Leaves the trace of one finished model run: "last-action.txt" and, when
    // history is on, a history row with its screenshot; all of it after the
    // result is on screen, off the main thread.
    void recordAction(const QString& channel, const QString& input, const QString& output, const QString& service,
        const std::optional<QString>& appName, qint64 llmMs, const std::optional<QString>& writePath,
        const QString& detail, const std::optional<QByteArray>& imagePNG);

    // The log line, the message handed to `present` (at most once, before this
    // returns), "last-action.txt" and the history row of one finished run.
    void reportRewrite(const RunOutcome& result, const QString& channel, const QString& app,
        const std::optional<RewriteProfile>& profile, const Presenter& present);

    // A message above a place in another application, or an alert without
    // an overlay.
    void present(const OverlayMessage& message, const FocusAnchor::Located& located);

    // Runs `step` here once the overlay has painted its next frame (soon when
    // it shows nothing); dropped when `context` is gone by then.
    void afterFrame(QObject* context, std::function<void()> step);
    // Replaces a diagnostics file of the support folder on the writer's
    // thread.
    void writeFile(const QString& name, const QString& text);
    // Writes the feedback row of an event on the writer's thread; the row is
    // made now.
    void recordFeedback(const FeedbackRecorder& feedback, FeedbackEventKind event, const Rule* rule,
        const ContextSnapshot* snapshot, std::optional<qint64> latencyMs);
    // Stores a profile learned for an application as its override in the
    // database: after the overlay's next frame, on the writer's thread, its
    // row stamped when the frame came. A failure is ignored, as every
    // record's is.
    void storeAppProfile(QObject* context, const QeltDatabasePtr& database, const AppProfile& profile);
    RecordWriter& records()
    {
        return m_records;
    }

    // The folder of the history's screenshots; made on first use.
    const HistoryImageStore& historyImages();

    // Removes the history's screenshots the limits evict, then the ones no
    // row refers to and the rows' references to files that are gone: on the
    // writer's thread, after the writes handed over before.
    void pruneHistoryImages(const ImageRetention::Limits& limits);

    // Starts writing the history rows an earlier run kept in the support
    // folder because the database was held until it ended; none: nothing.
    void writeKeptHistory();

    // The platform's wall clock, not the system's: on virtual time a record
    // carries the virtual instant it was made at.
    static QDateTime wallClockNow();

Q_SIGNALS:
    // A history row with a screenshot was written: the folder may need pruning.
    void historyImageStored();
    // History rows started to wait for a database another program holds
    // (true), or it took them again (false).
    void historyWaiting(bool waiting);

private:
    // Writes the history's rows, made for the database the history has now.
    std::shared_ptr<HistoryRecorder> historyRecorder();

    DeferredOverlay& m_overlay;
    UserDefaults& m_defaults;
    const QString& m_supportDirectory;
    const std::optional<HistoryRepository>& m_history;
    AlertPresenter m_showAlert;
    std::optional<HistoryImageStore> m_historyImages;
    QeltDatabasePtr m_recorderDatabase;
    std::shared_ptr<HistoryRecorder> m_recorder;
    // Last: its writes are done before anything they use goes.
    RecordWriter m_records;
};

} // namespace qelt
