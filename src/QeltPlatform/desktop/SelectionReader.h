#pragma once

// Reads the text the user has just selected in the front application, by the
// application's read strategy, and says how it got it: accessibility first
// (switching the enhanced mode on once where the profile asks for it), a short
// pause for slow applications, then a copy, and for OCR applications the text
// recognised in the dragged rectangle. The copy takes the PRIMARY selection
// when it changed since the gesture and belongs to the front application; only
// otherwise is a synthetic copy typed, and never into a terminal nor into an
// application whose Ctrl+C is a command of its own. A typed copy that the
// application answers only after the read stopped waiting for it lands
// whenever it does: the user's clipboard goes back then (LateCopy), and the
// read has given nothing. Such a PRIMARY selection
// also wins over an accessibility text that differs from it: some terminals
// report wrong offsets. Also tells
// whether the selection sits in editable text (the element holding it takes
// typing, whichever way the text was read), whether the application can
// paste, and whether the field takes formatting.

#include "QeltCore/context/ContextSnapshot.h"
#include "QeltCore/rules/AppProfile.h"
#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <optional>
#include <utility>

namespace qelt
{

struct SelectionReader {
    enum class Path {
        ax,
        axRange,
        axEnhanced,
        clipboard,
        ocr,
        none,
    };
    static QString rawValue(Path path);
    static std::optional<Path> pathFromRawValue(const QString& text);

    struct Outcome {
        std::optional<SelectionInfo> selection;
        Path path = Path::none;
        qint64 elapsedMs = 0;
        bool didApplyEnhancedAX = false;
        // Where the selected text is, in the global space: read along with
        // an accessibility text, in the same visit.
        std::optional<QRectF> bounds;

        bool isEmpty() const
        {
            return !selection || selection->text.isEmpty();
        }
        bool operator==(const Outcome&) const = default;
    };

    // Recognises the text in a rectangle of the global space with the given
    // languages; an error carries its description.
    using Recognizer = std::function<QCoro::Task<std::expected<QString, QString>>(QRectF rect, QStringList languages)>;

    QStringList ocrLanguages { QStringLiteral("zh-Hans"), QStringLiteral("en-US") };
    Duration clipboardFallbackSettleDelay = std::chrono::milliseconds(60);
    Duration clipboardTimeout = std::chrono::milliseconds(400);
    // Without the gesture's start, how far back before the read a change of
    // the PRIMARY selection still counts as this gesture's.
    Duration primaryLookBack = std::chrono::milliseconds(500);
    // The screen recognition used by OCR applications; absent: recognition
    // is not available and the OCR step fails.
    Recognizer recognizer;

    // `selectionRect` is the drag's rectangle in the global space, handed to
    // the recognition unchanged. `gestureBegan` is when the gesture's button
    // went down: a PRIMARY selection older than that is someone else's.
    // Before `othersFrom`, only the accessibility text and the published
    // selection are read: the ways that follow (a second accessibility read,
    // a typed copy, recognition) wait until then.
    QCoro::Task<Outcome> read(AppProfile profile, std::optional<qint32> pid, std::optional<QRectF> selectionRect,
        CancelToken token = {}, std::optional<TimePoint> gestureBegan = std::nullopt,
        std::optional<TimePoint> othersFrom = std::nullopt) const;

    // How many times the published selection changed so far, for
    // stillReadsAs.
    static quint64 publishedChanges();
    // Whether what a read gave is still the front application's selection:
    // its published selection has not changed since `publishedChangesBefore`
    // was counted (before the read), and a text read through accessibility
    // is what the focused element shows selected now. A text read ahead of a
    // click's settling serves only where it is: a browser selects a triple
    // click's line a moment after the click, having shown the double
    // click's word until then.
    static QCoro::Task<bool> stillReadsAs(Outcome outcome, quint64 publishedChangesBefore);

private:
    struct Found {
        SelectionInfo selection;
        Path path = Path::ax;
        std::optional<QRectF> bounds;
    };
    static QCoro::Task<std::optional<Found>> readViaAX();
    // Whether a typed copy could do harm where the focus is: a terminal (its
    // Control-C interrupts the program) or a password field.
    static QCoro::Task<bool> copyIsUnsafe();
    // The PRIMARY selection's text when it changed since `since` and belongs
    // to the front application.
    static QCoro::Task<std::optional<QString>> freshPrimary(TimePoint since, Duration timeout, CancelToken token);
    // A copy the application (`pid`) answers only after the wait lands
    // whenever it does: a watch puts the user's clipboard back then.
    QCoro::Task<std::optional<QString>> readViaClipboard(
        TimePoint since, bool acceptsSyntheticCopy, std::optional<qint32> pid, CancelToken token) const;
    QCoro::Task<std::optional<QString>> readViaOCR(QRectF rect) const;
};

} // namespace qelt
