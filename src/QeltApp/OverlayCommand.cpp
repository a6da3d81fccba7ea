#include "QeltApp/OverlayCommand.h"

#include "QeltCore/actions/OverlayAction.h"
#include "QeltPlatform/overlay/OverlayToolAction.h"

namespace qelt
{

OverlayCommand OverlayCommand::parse(const QString& id)
{
    using Kind = OverlayCommand::Kind;
    auto simple = [](Kind kind) {
        OverlayCommand command;
        command.kind = kind;
        return command;
    };
    if (id == OverlayAction::moreID) {
        return simple(Kind::more);
    }
    if (id == OverlayAction::backID) {
        return simple(Kind::back);
    }
    if (id == RewriteProfileAction::autoID) {
        return simple(Kind::rewriteAuto);
    }
    if (const auto profile = RewriteProfileAction::profileID(id)) {
        OverlayCommand command = simple(Kind::rewriteProfile);
        command.profileID = *profile;
        return command;
    }
    if (const auto index = OverlayToolAction::sectionIndex(id)) {
        OverlayCommand command = simple(Kind::copySection);
        command.index = *index;
        return command;
    }
    if (const auto index = OverlayToolAction::retryIndex(id)) {
        OverlayCommand command = simple(Kind::retrySection);
        command.index = *index;
        return command;
    }
    if (const auto region = OverlayToolAction::speakRegion(id)) {
        OverlayCommand command = simple(Kind::speak);
        if (const QString* named = std::get_if<QString>(&*region)) {
            command.region = *named;
        }
        return command;
    }
    struct Fixed {
        const QString& id;
        Kind kind;
    };
    const Fixed fixed[] = {
        { OverlayToolAction::pinID, Kind::pin },
        { OverlayToolAction::copyID, Kind::copy },
        { OverlayToolAction::modelID, Kind::model },
        { OverlayToolAction::reselectID, Kind::reselect },
        { OverlayToolAction::appendID, Kind::append },
        { OverlayToolAction::captureNextID, Kind::captureNext },
        { OverlayToolAction::captureDoneID, Kind::captureDone },
        { OverlayToolAction::captureCancelID, Kind::captureCancel },
    };
    for (const Fixed& entry : fixed) {
        if (id == entry.id) {
            return simple(entry.kind);
        }
    }
    OverlayCommand command = simple(Kind::action);
    command.actionID = id;
    return command;
}

} // namespace qelt
