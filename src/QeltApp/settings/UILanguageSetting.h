#pragma once

// The interface-language override of the general pane, kept under
// "AppleLanguages" as the one-element list ["zh-Hans"] or ["en"] and removed to
// follow the system. The interface follows a change at the next start.

#include "QeltCore/UserDefaults.h"

#include <QLocale>
#include <QString>

#include <array>
#include <optional>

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

// The choice this run started with, kept by main when it applies it: the
// interface shows that one until the next start. None when nothing kept one.
void setLaunchChoice(Choice choice);
std::optional<Choice> launchChoice();

// The language the interface shows at launch: "zh-Hans" or "en". Following
// the system, a Chinese system shows Chinese and any other English.
QString interfaceLanguage(Choice choice, const QLocale& system);
// The locale dates and numbers follow: the system's when following the system
// or when its language is the chosen one, else the chosen language's own.
QLocale interfaceLocale(Choice choice, const QLocale& system);

} // namespace UILanguageSetting

} // namespace qelt
