#pragma once

// The identifiers of the result panel's tool buttons, their ready-made buttons,
// the builders of per-section and pronunciation buttons, and the parsers that
// turn a clicked identifier back into a section index or a region. The
// coordinator compares clicked identifiers against these.

#include "QeltCore/actions/OverlayAction.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace qelt
{

namespace OverlayToolAction
{

inline const QString pinID = QStringLiteral("tool.pin");
inline const QString copyID = QStringLiteral("tool.copy");
inline const QString modelID = QStringLiteral("tool.model");
inline const QString reselectID = QStringLiteral("tool.reselect");
inline const QString appendID = QStringLiteral("tool.append");
inline const QString captureNextID = QStringLiteral("tool.capture.next");
inline const QString captureDoneID = QStringLiteral("tool.capture.done");
inline const QString captureCancelID = QStringLiteral("tool.capture.cancel");

inline const QString sectionCopyPrefix = QStringLiteral("tool.copy.section.");
inline const QString sectionRetryPrefix = QStringLiteral("tool.retry.section.");
inline const QString speakPrefix = QStringLiteral("tool.speak.");

// Built on first use, titles in the language of that moment.
const OverlayAction& pin();
const OverlayAction& copy();
const OverlayAction& model();
const OverlayAction& reselect();
const OverlayAction& append();
const OverlayAction& captureNext();
const OverlayAction& captureDone();
const OverlayAction& captureCancel();

OverlayAction sectionCopy(qint64 index);
OverlayAction sectionRetry(qint64 index);
OverlayAction speak(const std::optional<QString>& region);

std::optional<qint64> sectionIndex(const QString& id);
std::optional<qint64> retryIndex(const QString& id);

// What a pronunciation identifier says: no region ("tool.speak.any"), or a region.
struct SpeakAnyRegion {
    bool operator==(const SpeakAnyRegion&) const = default;
};
using SpeakRegion = std::variant<SpeakAnyRegion, QString>;
// Nothing when the identifier is not a pronunciation identifier.
std::optional<SpeakRegion> speakRegion(const QString& id);

} // namespace OverlayToolAction

// Which tool buttons a message panel offers.
struct OverlayMessageTools {
    enum class Kind { standard, captureSession };

    Kind kind = Kind::standard;
    bool reselectable = false; // standard only
    bool appendable = false; // standard only

    static OverlayMessageTools standard(bool reselectable, bool appendable)
    {
        return { Kind::standard, reselectable, appendable };
    }
    static OverlayMessageTools captureSession()
    {
        return { Kind::captureSession, false, false };
    }

    // The identifiers offered for a message with a tool row; loadingOnly when
    // the message shows nothing but loading placeholders.
    QList<QString> toolIDs(bool loadingOnly) const;

    bool operator==(const OverlayMessageTools&) const = default;
};

} // namespace qelt
