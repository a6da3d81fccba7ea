#pragma once

// Reads the whole text of the focused input field for the rewrite hotkey:
// select-all and copy, take the text from the pasteboard, put the user's
// pasteboard back. The select-all is not undone, so a later write-back replaces
// the whole field. Refuses read-only focuses (terminals among them) and
// password fields before any key is typed.

#include "QeltCore/time/Cancellation.h"
#include "QeltCore/time/Clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>

namespace qelt
{

struct TextCapture {
    struct Outcome {
        QString text;
        qint64 elapsedMs = 0;
        bool didCapture = false;
        bool operator==(const Outcome&) const = default;
    };

    struct CaptureError {
        enum class Kind {
            tooLong,
            empty,
            pasteboardUnchanged,
            readOnlyFocus,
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

        QString description() const;
        bool operator==(const CaptureError&) const = default;
    };

    Duration captureTimeout = std::chrono::milliseconds(400);
    qint64 maxCharacters = 2000;
    Duration restoreDelay = std::chrono::milliseconds(60);

    // Cancellation shortens the wait for the copy but never skips the restore.
    QCoro::Task<std::expected<Outcome, CaptureError>> captureAll(CancelToken token = {}) const;
};

} // namespace qelt
