#pragma once

// Puts a finished result back into the application the text came from: set the
// selected text through accessibility, else paste it with a synthetic paste
// while guarding the user's pasteboard, else leave it on the pasteboard for the
// user. A paste counts as written only once the field shows the result in
// place of the selection. Never writes into another application than the
// source, and never types into a terminal. A whole field captured for the
// rewrite hotkey goes back through replaceField, which checks the field before
// and after the write.

#include "QeltCore/rules/AppProfile.h"
#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"
#include "QeltPlatform/desktop/TextCapture.h"
#include "QeltPlatform/os/Accessibility.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qelt
{

struct Replacer {
    enum class Path {
        ax,
        paste,
        copyOnly,
        failed,
        // A whole-field write whose outcome is not known: the application
        // has not answered it, or the field could not be read to check it.
        unchecked,
    };
    static QString rawValue(Path path);
    static std::optional<Path> pathFromRawValue(const QString& text);

    struct Outcome {
        Path path = Path::failed;
        qint64 elapsedMs = 0;
        std::optional<QString> message;
        bool succeeded() const
        {
            return path != Path::failed && path != Path::unchecked;
        }
        bool operator==(const Outcome&) const = default;
    };

    static QString copyMessage();

    // A selection as it was read, carried through every step of its write:
    // what was read, as the field holds it (with the white space the read set
    // aside at either end, unicode::SetAside), and where its field showed it
    // selected as the run began, where it did (`lookAt`).
    struct Selection {
        QString captured;
        std::optional<os::TextRange> shown;
        bool operator==(const Selection&) const = default;
    };
    // Where the field that holds the selection of the application `pid`
    // shows `captured` selected now: nothing where it shows another
    // selection, a caret, or cannot be read.
    static QCoro::Task<Selection> lookAt(QString captured, std::optional<qint32> pid);

    // How long a paste is given before its field is first looked at, and
    // the least time the result stays on the pasteboard.
    Duration pasteSettleDelay = std::chrono::milliseconds(400);
    // After the settle delay, how much longer a paste into a whole field
    // waits for its target to fetch our data before it is checked.
    Duration fetchGrace = std::chrono::milliseconds(1600);

    // Puts `text` in place of the selection that read as `captured`, with
    // the white space the read set aside at either end of the selection (the
    // line break a triple-clicked line takes in some applications) kept
    // there, as the field shows the selection where it does, else as
    // `captured` has it. The selection is the one the element that holds it
    // shows (a web editor's block a line, inside the editor that claims the
    // focus); a selection over a word processor's paragraphs is replaced
    // whole, by a paste, and looked for in all of them; one that runs on
    // beyond its field otherwise is not written: `failed`, the result on the
    // pasteboard, and a note that says why. `pid` is
    // the process the text came from; when the focus has moved to another
    // process, the result is left on the pasteboard instead. A write through
    // accessibility the application did not take as given (it changed the text,
    // or showed something else) is taken out again by the platform and the
    // selection put back; where that selection is not seen holding `captured`
    // again, nothing more is written, as a paste would go in beside it:
    // `failed`, with the result left on the pasteboard where the field reads as
    // it did before the write, and a note that asks for no paste. Where the
    // field shows a selection before anything is written that is neither
    // `captured` nor a part of it, nothing is: `failed`, the result on the
    // pasteboard, and a note that says the selection changed; so too where
    // the field showed the selection as the run began (`selection.shown`)
    // and shows a caret in its place now (a page's script took it away while
    // the answer was awaited), as a paste would go in beside the text. Where
    // the selection is narrowed to what was read, it is shown narrowed, or
    // put back and shown so, before anything is written, and it goes back as
    // the user had it wherever nothing is written. A selection a web
    // editor's block holds on to its end may run on to the next block's
    // start, which no block shows (a drag made backwards from there), and a
    // block may not place its selection at all (Chromium's, ending just after
    // a character beyond the basic plane): the part of the block that was
    // read is selected anew before anything is written, and where the field
    // does not show that (or a narrowing over blocks) in time, nothing is:
    // `failed`, the result on the pasteboard, and a note that says why. A
    // paste into
    // the selection is looked for in its field until the field holds the result
    // in place of that selection: the one the field shows, where it holds
    // `captured`, else the one place in the field's text that reads as
    // `captured` (an application whose accessibility does not show the selection
    // a copy read); where neither is known (the field's text was not found
    // before the key, or holds `captured` nowhere or more than once), until the
    // field found after the paste holds the result. Only then does the outcome
    // say `paste`. The user's pasteboard goes back once the application has
    // fetched the result. A paste it did not fetch in time (`landingTimeout`
    // from the key, and again from the fetch) leaves the field as it is and the
    // result on the pasteboard, and says so. One fetched and not seen in the
    // field in that time is `unchecked` (the field could not be read, or still
    // showed its text) or `failed` (it showed something else); as the result may
    // stand in the field, the note then asks for no other paste.
    // A write through accessibility the application does not answer, however
    // long it is waited for, may still land: nothing more is sent until the
    // application has answered all it was sent (up to `answerTimeout`), and
    // the field then says what became of it: the result in the selection's
    // place is `ax`; the field as before with the selection in place is
    // pasted into as above; anything else is `failed`, with a note that asks
    // for no paste. One that stays silent, or that the user stops waiting for
    // (the token), is sent nothing more: `unchecked`, the result on the
    // pasteboard. A token cancelled before the write writes nothing; a paste
    // once sent is waited for all the same.
    QCoro::Task<Outcome> replace(
        Selection selection, QString text, AppProfile profile, std::optional<qint32> pid, CancelToken token = {}) const;
    // The same for a selection whose place as the run began is not known.
    QCoro::Task<Outcome> replace(
        QString captured, QString text, AppProfile profile, std::optional<qint32> pid, CancelToken token = {}) const
    {
        return replace(Selection { std::move(captured), std::nullopt }, std::move(text), std::move(profile), pid,
            std::move(token));
    }

    // How long the check after a paste waits for it to land, while the field
    // still shows what was there before.
    Duration landingTimeout = std::chrono::seconds(5);
    // How long a write waits for the application to answer what it was sent
    // (the write through accessibility, the copy of a whole field's check)
    // before anything more is sent or judged: one that has stopped answering
    // (busy, swapped out, stopped) still has it to take, and what it was sent
    // lands whenever it answers again. One that does not answer in this time
    // is sent nothing more at all, and the outcome is not known. Cancelling
    // the token ends the wait at once in the same way (the user stopped
    // waiting); before anything was written, it writes nothing.
    Duration answerTimeout = std::chrono::minutes(5);

    // Puts the rewrite of a whole captured field (`captured`, trimmed) back:
    // selects the whole field again only now, checks that it still holds what
    // was captured (else writes nothing and leaves the result on the
    // pasteboard), writes, and checks that the field then holds exactly the
    // result. An element that holds the whole captured text is written through
    // accessibility and read back; any other field (one object per paragraph,
    // or text that only keys can change) is pasted into and checked by a
    // copy. A write whose result cannot be checked is not reported as success,
    // and a field found holding the result is never reported as a failure:
    // the field is judged from what it holds once the application has
    // answered all it was sent, however long it takes to hand a large text
    // over, and a field that could not be read is not checked, and said so.
    // No key is typed once the token is cancelled. `userField` is the field
    // as the capture left it, with the user's selection: a write that does
    // not happen leaves the selection there, also once keys the application
    // takes late have selected the field.
    QCoro::Task<Outcome> replaceField(QString captured, QString text, AppProfile profile, std::optional<qint32> pid,
        CancelToken token = {}, TextCapture::Field userField = {}) const;
    static QString changedMessage();
    static QString uncheckedMessage();
    static QString unansweredMessage();
    // The same where the field was not seen holding the selection before the
    // write.
    static QString unansweredUnseenMessage();
    static QString stoppedMessage();
    static QString unreadMessage();
    // A paste into a selection the application did not take in time; the
    // field still showed its text, or could not be read.
    static QString notPastedMessage();
    static QString notPastedUnseenMessage();
    // A paste whose result the application took: the field could not be
    // read, or did not show the result in time; or it showed something else.
    // Neither asks for another paste, as the result may stand in the field.
    static QString pastedUncheckedMessage();
    static QString pastedOtherwiseMessage();
    // A whole field written through accessibility that then holds something
    // else than the result (or whose focus moved away meanwhile).
    static QString writtenOtherwiseMessage();
    // A write into a selection the application did not take as given: taken
    // out again, the field reads as before, but its selection is not seen
    // there any more; nothing more was written, the result is on the
    // pasteboard.
    static QString notTakenAsGivenMessage();
    // The field's selection at the write is no longer the one that was read:
    // nothing was written, the result is on the pasteboard.
    static QString selectionChangedMessage();
    // The field shows a part of the selection that was read only, and the
    // rest of it lies in other elements that cannot be written as one:
    // nothing was written, the result is on the pasteboard.
    static QString beyondFieldMessage();
    // A selection that may run on beyond its block was to be selected anew
    // as the part that was read, and the field did not show that in time:
    // nothing was written, the result is on the pasteboard.
    static QString reselectionUnseenMessage();
    // The user stopped waiting while the field was being checked, before
    // anything was written; the second where the field's selection cannot be
    // put back once the application has taken the check's select-all.
    static QString stoppedUnwrittenMessage();
    static QString stoppedUnwrittenSelectedMessage();
    // The application that holds the user's pasteboard did not hand its
    // content over in time, so it could not be borrowed: nothing was written,
    // the pasteboard and the field are as they were (the capture's note of
    // the same meaning). The second where a write through accessibility was
    // sent before and not seen to land: it was not checked.
    static QString clipboardUnansweredMessage();
    static QString clipboardUnansweredUncheckedMessage();

private:
    // What became of a write into the selection through accessibility: it
    // landed; or it was not written and the selection is where it was (a
    // paste may follow); or the application did not take it as given, and
    // the platform took out what went in and put the user's text back; or
    // the application never answered it, and may still take it. With the
    // field's text before the write.
    enum class AXWrite { landed, notWritten, notTakenAsGiven, unanswered };
    struct AXWritten {
        AXWrite written = AXWrite::notWritten;
        std::optional<QString> before;
    };
    static AXWritten writeViaAX(const QString& text, const os::ElementRef& focused);
};

} // namespace qelt
