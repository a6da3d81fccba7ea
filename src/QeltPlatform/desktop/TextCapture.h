#pragma once

// Reads the whole text of the focused input field for the rewrite hotkey:
// select-all and copy, take the text from the pasteboard, put the user's
// pasteboard back, and put the field's caret and selection back as they were,
// so that what the user types while the answer comes goes where they left
// off (the write-back selects the field again, see Replacer::replaceField).
// Refuses read-only focuses (terminals among them) and password fields before
// any key is typed; a field whose state says editable is not read-only even
// when its text can only be changed by keys.

#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"
#include "QeltPlatform/os/Accessibility.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>
#include <optional>

namespace qelt
{

struct TextCapture {
    // The field a select-all takes, as accessibility shows it, with its
    // selection before the select-all.
    struct Field {
        os::ElementRef element;
        std::optional<os::TextRange> before;
        bool operator==(const Field&) const = default;
    };

    struct Outcome {
        QString text;
        qint64 elapsedMs = 0;
        bool didCapture = false;
        // The caret or selection before the select-all (in the focused
        // element), when the application told it.
        std::optional<os::TextRange> userSelection;
        // The field with that selection, when it was put back there after
        // the select-all: a write-back that does not write can do so again.
        Field field;
        bool operator==(const Outcome&) const = default;
    };

    struct CaptureError {
        enum class Kind {
            tooLong,
            empty,
            pasteboardUnchanged,
            readOnlyFocus,
            partial,
            // The application that holds the clipboard did not hand its
            // content over in time: nothing was typed.
            clipboardUnanswered,
        };
        Kind kind = Kind::empty;
        qint64 count = 0; // tooLong: the trimmed text's length in characters

        static CaptureError tooLong(qint64 count)
        {
            return { Kind::tooLong, count };
        }
        static CaptureError empty()
        {
            return { Kind::empty, 0 };
        }
        static CaptureError pasteboardUnchanged()
        {
            return { Kind::pasteboardUnchanged, 0 };
        }
        static CaptureError readOnlyFocus()
        {
            return { Kind::readOnlyFocus, 0 };
        }
        // The copy held less than the field's text: the select-all had not
        // taken effect.
        static CaptureError partial()
        {
            return { Kind::partial, 0 };
        }
        static CaptureError clipboardUnanswered()
        {
            return { Kind::clipboardUnanswered, 0 };
        }

        QString description() const;
        bool operator==(const CaptureError&) const = default;
    };

    Duration captureTimeout = std::chrono::milliseconds(400);
    qint64 maxCharacters = 2000;
    Duration restoreDelay = std::chrono::milliseconds(60);

    // Cancellation shortens the wait for the copy but never skips the
    // restore; no key is typed once the token is cancelled.
    QCoro::Task<std::expected<Outcome, CaptureError>> captureAll(CancelToken token = {}) const;

    // Puts a caret or selection back into the element; false when it cannot.
    static bool restoreSelection(const os::ElementRef& element, const std::optional<os::TextRange>& range);

    // The field a select-all takes: the focused element when it has text,
    // else the element of the application `pid` that claims the focus and
    // has text (KDE's editor announces the focus on its frame). A unit of
    // accessibility work.
    static Field fieldOf(const os::ElementRef& focused, std::optional<qint32> pid);
    // How many more times a field whose text was not found is looked for
    // before anything is typed: on a busy desktop a large interface (KDE's
    // editor) may not answer within one lookup's time.
    static constexpr int fieldLookupsAgain = 2;

    // Types select-all and waits until it has taken effect, so that a copy
    // typed next copies the whole field: a busy application (KDE's editor on
    // a loaded desktop) may take a select-all only after a copy typed behind
    // it, and with nothing selected KDE's editor copies the caret's line.
    // Where accessibility shows the field's selection, it is looked at until
    // it covers the field, or has changed into a selection (a field of
    // several elements); a select-all not taken after a while is typed once
    // more, and the wait ends after `selectAllTimeout` regardless. Elsewhere
    // the copy follows after a short pause. Nothing is typed once the token
    // is cancelled.
    struct SelectAll {
        // Whether the select-all was typed.
        bool typed = false;
        // The field's text as last seen, when it was.
        std::optional<QString> text;
    };
    static QCoro::Task<SelectAll> selectAll(Field field, CancelToken token = {});
    static constexpr Duration selectAllTimeout = std::chrono::milliseconds(3000);
};

} // namespace qelt
