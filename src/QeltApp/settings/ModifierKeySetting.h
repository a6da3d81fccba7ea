#pragma once

// The modifier keys of the two gestures: holding one starts a screenshot
// translation ("qelt.hotkeys.holdScreenshot", Ctrl unless set), tapping one
// twice rewrites the focused field ("qelt.hotkeys.tapRewrite", off unless set).
// "off" is written for no key so that it stays distinct from a missing value,
// which for the hold gesture means Ctrl.

#include "QeltCore/UserDefaults.h"
#include "QeltPlatform/input/ModifierKey.h"

#include <optional>

namespace qelt
{

namespace HoldKeySetting
{

std::optional<ModifierKey> load(const UserDefaults& defaults = UserDefaults::standard());
void save(std::optional<ModifierKey> key, UserDefaults& defaults = UserDefaults::standard());

} // namespace HoldKeySetting

namespace TapKeySetting
{

std::optional<ModifierKey> load(const UserDefaults& defaults = UserDefaults::standard());
void save(std::optional<ModifierKey> key, UserDefaults& defaults = UserDefaults::standard());

} // namespace TapKeySetting

} // namespace qelt
