#include "QeltApp/settings/HistoryImageLimitSetting.h"

#include "QeltApp/settings/SettingsKeys.h"
#include "QeltCore/Strings.h"
#include "QeltCore/text/ByteCount.h"

#include <cmath>

namespace qelt::HistoryImageLimitSetting
{

namespace
{

constexpr double kSecondsPerDay = 86'400.0;

// A key that holds something the integer accessor cannot read counts as 0.
std::optional<qint64> storedInteger(const UserDefaults& defaults, const QString& key)
{
    if (!defaults.contains(key)) {
        return std::nullopt;
    }
    return defaults.integer(key).value_or(0);
}

qint64 wholeDays(double seconds)
{
    const double days = std::trunc(seconds / kSecondsPerDay);
    // Beyond what an integer holds there is no meaningful limit either.
    if (!std::isfinite(days) || std::abs(days) >= 9.0e18) {
        return 0;
    }
    return qint64(days);
}

} // namespace

std::optional<double> maxAge(const UserDefaults& defaults)
{
    const auto days = storedInteger(defaults, SettingsKeys::historyImagesMaxAgeDays);
    if (!days || *days <= 0) {
        return std::nullopt;
    }
    return double(*days) * kSecondsPerDay;
}

void setMaxAge(std::optional<double> seconds, UserDefaults& defaults)
{
    defaults.setInteger(SettingsKeys::historyImagesMaxAgeDays, seconds ? wholeDays(*seconds) : 0);
}

std::optional<std::int64_t> maxBytes(const UserDefaults& defaults)
{
    const auto bytes = storedInteger(defaults, SettingsKeys::historyImagesMaxBytes);
    if (!bytes) {
        return ImageRetention::defaultMaxBytes;
    }
    if (*bytes <= 0) {
        return std::nullopt;
    }
    return *bytes;
}

void setMaxBytes(std::optional<std::int64_t> bytes, UserDefaults& defaults)
{
    defaults.setInteger(SettingsKeys::historyImagesMaxBytes, bytes.value_or(0));
}

ImageRetention::Limits limits(const UserDefaults& defaults)
{
    return ImageRetention::Limits { maxAge(defaults), maxBytes(defaults) };
}

QString ageLabel(std::optional<double> seconds)
{
    if (!seconds) {
        return TrApp::tr("不限制");
    }
    const qint64 days = wholeDays(*seconds);
    if (days == 1) {
        return TrApp::tr("1 天");
    }
    return TrApp::tr("%1 天").arg(days);
}

QString byteLabel(std::optional<std::int64_t> bytes)
{
    if (!bytes) {
        return TrApp::tr("不限制");
    }
    return formatByteCount(*bytes);
}

} // namespace qelt::HistoryImageLimitSetting
