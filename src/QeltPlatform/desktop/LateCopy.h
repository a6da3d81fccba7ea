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
// application (its selection, and having handled our keys) and the end of
// its process wake it, and so does the end of its span.

#include "QeltCore/time/Clock.h"
#include "QeltPlatform/desktop/PasteboardGuard.h"
#include "QeltPlatform/desktop/TextCapture.h"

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
    // select-all): our copy is the first one the application's process
    // (`pid`) makes after our key, as an application takes keys in the order
    // they come, and is told by who made it; a copy from anyone else first
    // is the user's. Once the application has handled our key, its copy
    // follows at once or not at all (copyGrace).
    bool knownByItsMaker = false;
};

void watch(Watch watch);

// How long a copy that follows a select-all seen to land is waited for before
// the selection goes back without it, and how long after the selection went
// back another select-all of ours (typed twice, or after a write) is still
// looked for: keys the application had been sent land one right after the
// other.
inline constexpr Duration copyGrace = std::chrono::seconds(2);

} // namespace qelt::LateCopy
