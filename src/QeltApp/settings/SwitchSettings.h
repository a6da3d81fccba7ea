#pragma once

// The on/off settings read by the running system: hover hints of the overlay
// ("qelt.overlay.hoverHint", on unless set), whether diagnostics files may
// contain the user's texts ("qelt.diagnostics.dumpText", off unless set), and
// whether finished runs are kept in the history ("qelt.history.enabled") with
// their screenshots ("qelt.history.images"), both on unless set. A stored value of another kind is read as a Boolean
// the way the user defaults always have: numbers by non-zero, texts by a leading Y, T or digit 1–9, anything else as
// false.

#include "QeltCore/UserDefaults.h"

namespace qelt
{

namespace SwitchSetting
{

bool readBool(const UserDefaults& defaults, const QString& key, bool whenMissing);

} // namespace SwitchSetting

namespace HoverHintSetting
{

bool isEnabled(const UserDefaults& defaults = UserDefaults::standard());

} // namespace HoverHintSetting

namespace DiagnosticsSetting
{

bool isEnabled(const UserDefaults& defaults = UserDefaults::standard());

} // namespace DiagnosticsSetting

namespace HistorySetting
{

bool isEnabled(const UserDefaults& defaults = UserDefaults::standard());

} // namespace HistorySetting

namespace HistoryImageSetting
{

bool isEnabled(const UserDefaults& defaults = UserDefaults::standard());

} // namespace HistoryImageSetting

} // namespace qelt
