#pragma once

// A select-all, and perhaps a copy, of ours that the application has not
// answered when the run that typed them ends (the application is busy or
// stopped, or the user stopped waiting): nothing more is sent to it, and the
// keys land whenever it answers, selecting the whole field and putting its
// text on the pasteboard in place of what the run left there. A watch for
// them puts back what they change once they have landed: what the run left on
// the pasteboard, and the field's selection as the user had it (the caret at
// the end of the text, when it was written). The same holds for the copy
// alone that a selection read typed and stopped waiting for: the user's
// clipboard goes back once it lands.
//
// A copy that lands tells that the select-all before it, and whatever was
// sent before that, has landed too. A GTK application dates its copy by the
// key that asked for it, and a copy dated before a later change of the
// pasteboard never lands: then, and where no copy was typed, the field's own
// word that its selection changed tells that the select-all has landed; a
// copy typed after it is waited for a moment, and the selection goes back
// without it. While a write may still land, the selection goes back only once
// the field holds what was written. Whatever else reaches the pasteboard
// first (a copy of the user's own) is left there, and is what our copy, should
// it still land, gives way to; a selection the user made since is left as it
// is. Another run of ours ends the watch, and so does the end of the
// application's process, after which nothing more can land; a copy of ours
// known by its maker that landed before another run borrows the pasteboard
// goes back first, so that the run does not take it for the user's content.
// The watch does not look while it waits: the pasteboard, the field's
// application (its selection) and the end of its process wake it, and so does
// the end of its span.
//
// A copy whose text is not known (a selection read's) is told by its maker
// and its date (isOurCopy): a copy of the user's own, in the same application
// or another, is never taken for ours, however late either lands.

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/desktop/TextCapture.h"
#include "QeltPlatform/os/ServerTime.h"

#include <QString>

#include <functional>
#include <optional>

namespace qelt::LateCopy
{

struct Watch {
    // The pasteboard's change count once the run gave it back.
    qint64 changeCount = 0;
    // Whether a copy was typed after the select-all.
    bool copyTyped = true;
    // What the copy brings when the field is still as the run found it, and,
    // when the run wrote, as written; `same` compares a copied text with them.
    QString found;
    std::optional<QString> written;
    std::function<bool(const QString& copied, const QString& text)> same;
    // What the run gave back on the pasteboard.
    PasteboardGuard::Snapshot back;
    // The field, with its selection before our select-all.
    TextCapture::Field field;
    // The application's process.
    std::optional<qint32> pid;
    // How long the keys are watched for.
    Duration span = std::chrono::minutes(30);
    // Our copy's text is not known (a selection read by copy, with no
    // select-all): it is told by its maker and its date (isOurCopy), from
    // `pid`'s key typed at this time.
    std::optional<os::ServerTime> typedAt = std::nullopt;
};

void watch(Watch watch);

// Whether the pasteboard holds the copy our key, typed into the process
// `pid` at `typedAt` by the display server's clock, asked for: the process
// owns it, and dated it no earlier than our key and before any press of the
// user's since (a toolkit dates a copy by the key that asked for it, a browser
// by the moment it makes it; a copy dated after a press of the user's may be
// the user's own, and is left as theirs). A claim whose date is not told
// counts as dated now. Round trips to the display server.
bool isOurCopy(qint32 pid, os::ServerTime typedAt);

// Whether a copy typed into the process `pid` for a selection read is still
// awaited, and the application has not shown since that it took the key (it
// answered the window manager's ping): no more keys go to it meanwhile, or
// they too would land whenever it answers.
bool awaits(qint32 pid);

// How long a selection read's late copy is watched for: long enough for a
// stalled application to come back, and no longer.
inline constexpr Duration readCopySpan = std::chrono::minutes(5);

// How long a copy of ours that landed is left before it goes back: a stalled
// application hands over what it was sent since in one go, and a copy of the
// user's own that follows ours at once is what the pasteboard keeps.
inline constexpr Duration settleBeforePuttingBack = std::chrono::milliseconds(150);

// How long a copy that follows a select-all seen to land is waited for before
// the selection goes back without it, and how long after the selection went
// back another select-all of ours (typed twice, or after a write) is still
// looked for: keys the application had been sent land one right after the
// other.
inline constexpr Duration copyGrace = std::chrono::seconds(2);

} // namespace qelt::LateCopy
