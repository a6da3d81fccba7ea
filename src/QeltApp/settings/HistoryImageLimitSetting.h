#pragma once

// The limits of the kept screenshots of the history: an age in seconds, kept
// as whole days under "qelt.history.images.maxAgeDays", and a size in bytes
// under "qelt.history.images.maxBytes". 0 stored under either key means no
// limit; a missing age key means no age limit, a missing size key 2 GB. The
// history pane writes them; the coordinator reads them each time it prunes.
// A stored value below zero is read as no limit, so that a damaged value never
// makes the pruning delete every screenshot.

#include "QeltCore/UserDefaults.h"
#include "QeltCore/text/ImageRetention.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qelt::HistoryImageLimitSetting
{

// Seconds; absent: no age limit.
std::optional<double> maxAge(const UserDefaults& defaults = UserDefaults::standard());
// Stores the whole days of `seconds` (truncated toward zero), or 0 for none.
void setMaxAge(std::optional<double> seconds, UserDefaults& defaults = UserDefaults::standard());

// Bytes; absent: no size limit.
std::optional<std::int64_t> maxBytes(const UserDefaults& defaults = UserDefaults::standard());
// Stores the bytes, or 0 for none.
void setMaxBytes(std::optional<std::int64_t> bytes, UserDefaults& defaults = UserDefaults::standard());

// Both limits as they read now.
ImageRetention::Limits limits(const UserDefaults& defaults = UserDefaults::standard());

// "不限制", or "%1 天" with the whole days of `seconds`.
QString ageLabel(std::optional<double> seconds);
// "不限制", or the size in decimal units ("500 MB", "2 GB").
QString byteLabel(std::optional<std::int64_t> bytes);

} // namespace qelt::HistoryImageLimitSetting
