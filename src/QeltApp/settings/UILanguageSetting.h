#pragma once

// The interface-language override of the general pane, kept under
// "AppleLanguages" as the one-element list ["zh-Hans"] or ["en"] and removed to
// follow the system. The interface follows a change at the next start.

#include "QeltCore/UserDefaults.h"

#include <QString>

#include <array>

namespace qelt
{

namespace UILanguageSetting
{

enum class Choice {
    system,
    chinese,
    english,
};

inline constexpr std::array<Choice, 3> allChoices { Choice::system, Choice::chinese, Choice::english };

// "system", "zh-Hans", "en"
QString rawValue(Choice choice);
// "跟随系统" from the string table; "简体中文" and "English" as they stand.
QString displayName(Choice choice);

// The stored override: a list whose first text starts with "zh" is Chinese,
// with "en" English; anything else, or nothing, follows the system.
Choice current(const UserDefaults& defaults = UserDefaults::standard());
void apply(Choice choice, UserDefaults& defaults = UserDefaults::standard());

} // namespace UILanguageSetting

} // namespace qelt
