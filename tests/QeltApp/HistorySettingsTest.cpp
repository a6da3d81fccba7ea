// The history's switches and screenshot limits as the coordinator and the
// history pane read and write them, over the user defaults as stored.
#include "QeltApp/settings/HistoryImageLimitSetting.h"
#include "QeltApp/settings/SwitchSettings.h"
#include "QeltCore/Strings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace qelt;

namespace
{
const QString kAgeKey = QStringLiteral("qelt.history.images.maxAgeDays");
const QString kBytesKey = QStringLiteral("qelt.history.images.maxBytes");
const QString kEnabledKey = QStringLiteral("qelt.history.enabled");
const QString kImagesKey = QStringLiteral("qelt.history.images");
} // namespace

TEST(HistorySettings, AFreshInstallationRecordsKeepsScreenshotsAndCapsAtTwoGigabytes)
{
    UserDefaults defaults;
    EXPECT_TRUE(HistorySetting::isEnabled(defaults));
    EXPECT_TRUE(HistoryImageSetting::isEnabled(defaults));
    EXPECT_EQ(HistoryImageLimitSetting::maxAge(defaults), std::nullopt);
    EXPECT_EQ(HistoryImageLimitSetting::maxBytes(defaults), std::optional<std::int64_t>(2'000'000'000));
    EXPECT_EQ(HistoryImageLimitSetting::limits(defaults), ImageRetention::Limits::defaultLimits());
    EXPECT_TRUE(defaults.keys().isEmpty());
}

TEST(HistorySettings, TheSwitchesReadWhatIsStored)
{
    struct Case {
        const char* name;
        nlohmann::json stored;
        bool enabled;
    };
    const Case cases[] = {
        { "false", false, false },
        { "true", true, true },
        { "0", 0, false },
        { "1", 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults;
        defaults.setRawValue(kEnabledKey, c.stored);
        defaults.setRawValue(kImagesKey, c.stored);
        EXPECT_EQ(HistorySetting::isEnabled(defaults), c.enabled);
        EXPECT_EQ(HistoryImageSetting::isEnabled(defaults), c.enabled);
    }
    // Turning recording off leaves the screenshot switch as it was.
    UserDefaults defaults;
    defaults.setBool(kEnabledKey, false);
    EXPECT_TRUE(HistoryImageSetting::isEnabled(defaults));
}

TEST(HistorySettings, LimitsReadFromTheStoredValues)
{
    struct Case {
        const char* name;
        std::optional<nlohmann::json> age;
        std::optional<nlohmann::json> bytes;
        std::optional<double> maxAge;
        std::optional<std::int64_t> maxBytes;
    };
    const Case cases[] = {
        { "nothing stored", std::nullopt, std::nullopt, std::nullopt, 2'000'000'000 },
        { "both 0: no limits", 0, 0, std::nullopt, std::nullopt },
        { "7 days, 500 MB", 7, 500'000'000, 604'800.0, 500'000'000 },
        // A day count none of the choices offers still applies as stored.
        { "14 days", 14, std::nullopt, 1'209'600.0, 2'000'000'000 },
        // The integer accessor reads a fraction as its whole part.
        { "1.5 days", 1.5, std::nullopt, 86'400.0, 2'000'000'000 },
        { "0.5 days: none", 0.5, std::nullopt, std::nullopt, 2'000'000'000 },
        { "10 GB", std::nullopt, 10'000'000'000LL, std::nullopt, 10'000'000'000LL },
        // Below zero never means "delete everything".
        { "negative", -3, -1, std::nullopt, std::nullopt },
        // A value the integer accessor cannot read is 0: no limit.
        { "texts", "seven", "lots", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults;
        if (c.age) {
            defaults.setRawValue(kAgeKey, *c.age);
        }
        if (c.bytes) {
            defaults.setRawValue(kBytesKey, *c.bytes);
        }
        EXPECT_EQ(HistoryImageLimitSetting::maxAge(defaults), c.maxAge);
        EXPECT_EQ(HistoryImageLimitSetting::maxBytes(defaults), c.maxBytes);
        EXPECT_EQ(HistoryImageLimitSetting::limits(defaults), (ImageRetention::Limits { c.maxAge, c.maxBytes }));
    }
}

TEST(HistorySettings, LimitsAreStoredAsWholeDaysAndBytes)
{
    struct Case {
        const char* name;
        std::optional<double> age;
        std::optional<std::int64_t> bytes;
        qint64 storedDays;
        qint64 storedBytes;
    };
    const Case cases[] = {
        { "no limits", std::nullopt, std::nullopt, 0, 0 },
        { "7 days, 500 MB", 604'800.0, 500'000'000, 7, 500'000'000 },
        { "365 days, 10 GB", 31'536'000.0, 10'000'000'000LL, 365, 10'000'000'000LL },
        { "a day and a half: truncated", 129'600.0, 1, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults;
        HistoryImageLimitSetting::setMaxAge(c.age, defaults);
        HistoryImageLimitSetting::setMaxBytes(c.bytes, defaults);
        EXPECT_EQ(defaults.rawValue(kAgeKey), nlohmann::json(c.storedDays));
        EXPECT_EQ(defaults.rawValue(kBytesKey), nlohmann::json(c.storedBytes));
        EXPECT_TRUE(defaults.rawValue(kAgeKey)->is_number_integer());
    }
    // No size limit is stored as 0; removing the key brings back 2 GB.
    UserDefaults defaults;
    HistoryImageLimitSetting::setMaxBytes(std::nullopt, defaults);
    EXPECT_EQ(HistoryImageLimitSetting::maxBytes(defaults), std::nullopt);
    defaults.remove(kBytesKey);
    EXPECT_EQ(HistoryImageLimitSetting::maxBytes(defaults), std::optional<std::int64_t>(2'000'000'000));
    // Choosing no age limit reads back exactly like a missing key.
    HistoryImageLimitSetting::setMaxAge(std::nullopt, defaults);
    EXPECT_EQ(defaults.rawValue(kAgeKey), nlohmann::json(0));
    EXPECT_EQ(HistoryImageLimitSetting::maxAge(defaults), std::nullopt);
}

TEST(HistorySettings, EveryChoiceHasItsLabelAndReadsBackAsChosen)
{
    const char* ageLabels[] = { "不限制", "7 天", "30 天", "90 天", "180 天", "365 天" };
    const char* byteLabels[] = { "500 MB", "1 GB", "2 GB", "5 GB", "10 GB", "不限制" };
    for (std::size_t i = 0; i < ImageRetention::ageChoices.size(); ++i) {
        SCOPED_TRACE(ageLabels[i]);
        EXPECT_EQ(HistoryImageLimitSetting::ageLabel(ImageRetention::ageChoices[i]), QString::fromUtf8(ageLabels[i]));
        UserDefaults defaults;
        HistoryImageLimitSetting::setMaxAge(ImageRetention::ageChoices[i], defaults);
        EXPECT_EQ(HistoryImageLimitSetting::maxAge(defaults), ImageRetention::ageChoices[i]);
    }
    for (std::size_t i = 0; i < ImageRetention::byteChoices.size(); ++i) {
        SCOPED_TRACE(byteLabels[i]);
        EXPECT_EQ(
            HistoryImageLimitSetting::byteLabel(ImageRetention::byteChoices[i]), QString::fromUtf8(byteLabels[i]));
        UserDefaults defaults;
        HistoryImageLimitSetting::setMaxBytes(ImageRetention::byteChoices[i], defaults);
        EXPECT_EQ(HistoryImageLimitSetting::maxBytes(defaults), ImageRetention::byteChoices[i]);
    }
    // An age that is not a whole number of days names the whole days.
    EXPECT_EQ(HistoryImageLimitSetting::ageLabel(129'600.0), QStringLiteral("1 天"));

    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    EXPECT_EQ(HistoryImageLimitSetting::ageLabel(std::nullopt), QStringLiteral("No limit"));
    EXPECT_EQ(HistoryImageLimitSetting::ageLabel(86'400.0), QStringLiteral("1 day"));
    EXPECT_EQ(HistoryImageLimitSetting::ageLabel(604'800.0), QStringLiteral("7 days"));
    EXPECT_EQ(HistoryImageLimitSetting::byteLabel(std::nullopt), QStringLiteral("No limit"));
    strings::removeTranslations();
}
