#pragma once

// Fixed facts about the action list: how many actions a list may hold, how many
// slots the capsule shows, the list a fresh installation starts with, the two
// prompt actions that ship with the product, and how enabled actions and pinned
// rewrite profiles are laid out into the capsule's slots and its overflow.

#include "QeltCore/actions/ActionDefinition.h"
#include "QeltCore/actions/RewriteProfile.h"

#include <QList>

#include <variant>

namespace qelt::ActionCatalog
{

inline constexpr int maxCount = 100;
inline constexpr int capsuleLimit = 5;

// One slot of the capsule: an action's button or a pinned profile's button.
struct PrimarySlot {
    std::variant<ActionDefinition, RewriteProfile> value;

    static PrimarySlot action(const ActionDefinition& action);
    static PrimarySlot profile(const RewriteProfile& profile);

    const ActionDefinition* actionValue() const;
    const RewriteProfile* profileValue() const;

    bool operator==(const PrimarySlot&) const = default;
};

struct PrimarySlots {
    QList<PrimarySlot> shown;
    QList<PrimarySlot> overflow;
    bool operator==(const PrimarySlots&) const = default;
};

// The identifiers by which the one-time addition of the shipped prompt actions
// recognises them.
QUuid condenseActionID();
QUuid headlineActionID();

// Built once per process (titles localized for the locale of that moment).
const QList<ActionDefinition>& shippedPromptActions();

// The list as the interface shows it: an action whose title is still the one
// the product gave it (a built-in's, or a shipped prompt action's under its
// identifier) in any interface language, as a list stored at a launch in the
// other language holds it, takes that title in the current language. A title
// the user wrote stays as written.
QList<ActionDefinition> withTitlesInInterfaceLanguage(const QList<ActionDefinition>& actions);

// A new list on every call: enabled built-in translate and rewrite actions with
// fresh identifiers, then the shipped prompt actions (disabled).
QList<ActionDefinition> seed();

// Pinned profiles go right after the enabled built-in rewrite action, or after
// every action when there is none; the slots are then split after `limit`.
PrimarySlots primarySlots(
    const QList<ActionDefinition>& actions, const QList<RewriteProfile>& profiles, qsizetype limit);

} // namespace qelt::ActionCatalog
