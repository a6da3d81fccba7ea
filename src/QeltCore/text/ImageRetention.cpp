#include "QeltCore/text/ImageRetention.h"

#include <algorithm>

namespace qelt::ImageRetention
{

Limits Limits::defaultLimits()
{
    return Limits { std::nullopt, defaultMaxBytes };
}

bool Limits::isUnlimited() const
{
    return !maxAge && !maxBytes;
}

QStringList evictions(const std::vector<Item>& items, const QDateTime& now, const Limits& limits)
{
    QStringList result;
    std::vector<const Item*> kept;
    kept.reserve(items.size());
    for (const Item& item : items) {
        // Seconds from the item's date to now; a date in the future is a
        // negative age and never too old.
        const double age = static_cast<double>(item.date.msecsTo(now)) / 1000.0;
        if (limits.maxAge && age > *limits.maxAge) {
            result.append(item.name);
        } else {
            kept.push_back(&item);
        }
    }
    if (!limits.maxBytes) {
        return result;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Item* a, const Item* b) { return a->date < b->date; });
    // Summed in 128 bits: sizes come from the file system, and a sum that
    // wrapped around would look small and keep everything.
    __int128 total = 0;
    for (const Item* item : kept) {
        total += item->bytes;
    }
    for (const Item* item : kept) {
        if (total <= *limits.maxBytes) {
            break;
        }
        result.append(item->name);
        total -= item->bytes;
    }
    return result;
}

} // namespace qelt::ImageRetention
