#pragma once

// What a clicked overlay button means. Both overlays report only the
// identifier of the button; the coordinator turns it into one command here,
// comparing in a fixed order (navigation, rewrite profiles, per-section and
// pronunciation tools, the panel's tools, capture sessions), and anything
// else is taken for a configured action's identifier.

#include <QString>

#include <optional>

namespace qelt
{

struct OverlayCommand {
    enum class Kind {
        more,
        back,
        rewriteAuto,
        rewriteProfile, // profileID
        copySection, // index
        retrySection, // index
        speak, // region (none for any region)
        pin,
        copy,
        model,
        reselect,
        append,
        captureNext,
        captureDone,
        captureCancel,
        action, // actionID, the clicked identifier as it came
    };

    Kind kind = Kind::action;
    QString profileID;
    qint64 index = 0;
    std::optional<QString> region;
    QString actionID;

    static OverlayCommand parse(const QString& id);

    bool operator==(const OverlayCommand&) const = default;
};

} // namespace qelt
