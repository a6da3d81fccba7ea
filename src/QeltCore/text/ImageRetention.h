#pragma once

// Which stored screenshots of the history go: first every screenshot older
// than the age limit, then the oldest of the rest until the others fit within
// the size limit. The store lists its image files as items and deletes exactly
// the names returned; nothing here touches a file.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qelt::ImageRetention
{

inline constexpr std::int64_t defaultMaxBytes = 2'000'000'000;

struct Limits {
    std::optional<double> maxAge; // seconds; absent: no age limit
    std::optional<std::int64_t> maxBytes; // bytes; absent: no size limit

    // No age limit and defaultMaxBytes.
    static Limits defaultLimits();
    bool isUnlimited() const;
    bool operator==(const Limits&) const = default;
};

struct Item {
    QString name; // the file name
    std::int64_t bytes = 0;
    QDateTime date; // when the screenshot was stored

    bool operator==(const Item&) const = default;
};

// The limits offered in the history settings, in the order shown: "keep all"
// comes first among the ages and last among the sizes.
inline constexpr std::array<std::optional<double>, 6> ageChoices { std::nullopt, 604'800.0, 2'592'000.0, 7'776'000.0,
    15'552'000.0, 31'536'000.0 };
inline constexpr std::array<std::optional<std::int64_t>, 6> byteChoices { std::int64_t { 500'000'000 },
    std::int64_t { 1'000'000'000 }, std::int64_t { 2'000'000'000 }, std::int64_t { 5'000'000'000 },
    std::int64_t { 10'000'000'000 }, std::nullopt };

// The names to delete: those over the age limit in the order given, then those
// removed for size, oldest first.
QStringList evictions(const std::vector<Item>& items, const QDateTime& now, const Limits& limits);

} // namespace qelt::ImageRetention
