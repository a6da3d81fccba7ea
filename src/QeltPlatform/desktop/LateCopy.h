#pragma once

// A select-all and copy of ours that the application has not answered when
// the run that typed them ends (the application is busy or stopped, or the
// user stopped waiting): nothing more is sent to it, and the keys land
// whenever it answers, selecting the whole field and putting its text on the
// pasteboard in place of what the run gave back there. A watch for that copy
// does what is safe once it has come: what the run gave back goes on the
// pasteboard again, and the field's selection is put back (the caret at the
// end of the text, when it was written). When anything else reaches the
// pasteboard first (a copy of the user's own, or another run of ours), or the
// field's selection is no longer the whole field, nothing is touched.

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
    // What the copy brings when the field is still as the run found it, and,
    // when the run wrote, as written; `same` compares a copied text with them.
    QString found;
    std::optional<QString> written;
    std::function<bool(const QString& copied, const QString& text)> same;
    // What the run gave back on the pasteboard.
    PasteboardGuard::Snapshot back;
    // The field, with its selection before our select-all.
    TextCapture::Field field;
    // How long the copy is watched for.
    Duration span = std::chrono::minutes(30);
};

void watch(Watch watch);

} // namespace qelt::LateCopy
