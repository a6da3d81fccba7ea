// Sizes in decimal units, as the history's screenshot limits and usage show
// them.
#include "QeltCore/Strings.h"
#include "QeltCore/text/ByteCount.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qelt;

TEST(ByteCount, DecimalUnitsWithTheirOwnPrecision)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        qint64 bytes;
        const char* shown;
    };
    const Case cases[] = {
        { 0, "0 字节" },
        { 1, "1 字节" },
        { 999, "999 字节" },
        { 1'000, "1 KB" },
        { 1'499, "1 KB" },
        { 1'500, "2 KB" },
        { 999'499, "999 KB" },
        // Rounds to 1,000 KB: shown in the next unit.
        { 999'500, "1 MB" },
        { 1'234'567, "1.2 MB" },
        { 500'000'000, "500 MB" },
        { 999'960'000, "1 GB" },
        { 1'000'000'000, "1 GB" },
        { 1'250'000'000, "1.25 GB" },
        { 1'999'000'000, "2 GB" },
        { 2'000'000'000, "2 GB" },
        { 5'000'000'000, "5 GB" },
        { 10'000'000'000, "10 GB" },
        { 100'000'000'000, "100 GB" },
        { 1'500'000'000'000, "1.5 TB" },
        { -2'000'000'000, "-2 GB" },
        { -5, "-5 字节" },
        { std::numeric_limits<qint64>::max(), "9.22 EB" },
        { std::numeric_limits<qint64>::min(), "-9.22 EB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatByteCount(c.bytes, english), QString::fromUtf8(c.shown));
    }
}

TEST(ByteCount, TheDecimalMarkFollowsTheLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(formatByteCount(1'250'000'000, german), QStringLiteral("1,25 GB"));
    EXPECT_EQ(formatByteCount(2'000'000'000, german), QStringLiteral("2 GB"));
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    EXPECT_EQ(formatByteCount(500'000'000, chinese), QStringLiteral("500 MB"));
}

TEST(ByteCount, BytesAreNamedInTheInterfaceLanguage)
{
    ASSERT_TRUE(strings::installTranslations(QStringLiteral("en")));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(formatByteCount(1, english), QStringLiteral("1 byte"));
    EXPECT_EQ(formatByteCount(12, english), QStringLiteral("12 bytes"));
    EXPECT_EQ(formatByteCount(12'000, english), QStringLiteral("12 KB"));
    strings::removeTranslations();
}
