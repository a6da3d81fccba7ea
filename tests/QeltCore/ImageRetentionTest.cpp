// Which stored screenshots the history prunes by age and by total size.
#include "QeltCore/text/ImageRetention.h"

#include <gtest/gtest.h>

using namespace qelt;
using ImageRetention::Item;
using ImageRetention::Limits;

namespace
{

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

Item item(const char* name, std::int64_t bytes, qint64 secondsAgo)
{
    return Item { QString::fromUtf8(name), bytes, now.addSecs(-secondsAgo) };
}

} // namespace

TEST(ImageRetention, Evictions)
{
    struct Case {
        const char* name;
        std::vector<Item> items;
        Limits limits;
        QStringList expected;
    };
    const Case cases[] = {
        { "empty list", {}, Limits::defaultLimits(), {} },
        { "unlimited keeps everything", { item("a", 9'000'000'000, 99'999'999), item("b", 9'000'000'000, 1) },
            Limits {}, {} },
        { "exactly the age limit stays, one second more goes", { item("exact", 1, 604'800), item("over", 1, 604'801) },
            Limits { 604'800.0, std::nullopt }, { QStringLiteral("over") } },
        { "a date after now is never too old", { item("future", 1, -1'000'000) }, Limits { 1.0, std::nullopt }, {} },
        { "only the oldest goes when the rest fit",
            { item("new", 1'000'000'000, 10), item("old", 1'000'000'000, 30), item("mid", 1'000'000'000, 20) },
            Limits::defaultLimits(), { QStringLiteral("old") } },
        { "equal dates go in input order",
            { item("first", 1'000, 50), item("second", 1'000, 50), item("newest", 1'000, 1) },
            Limits { std::nullopt, 1'000 }, { QStringLiteral("first"), QStringLiteral("second") } },
        { "items removed by age do not count toward the size",
            { item("old1", 3'000'000'000, 1'000), item("old2", 3'000'000'000, 2'000), item("new", 1'000'000'000, 1) },
            Limits { 100.0, 2'000'000'000 }, { QStringLiteral("old1"), QStringLiteral("old2") } },
        { "age removals come before size removals",
            { item("older", 600, 50), item("newer", 500, 40), item("ancient", 10, 1'000) }, Limits { 100.0, 1'000 },
            { QStringLiteral("ancient"), QStringLiteral("older") } },
        { "one large recent item takes every older one with it",
            { item("a", 10, 30), item("b", 10, 20), item("big", 5'000, 10) }, Limits { std::nullopt, 1'000 },
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("big") } },
        { "a zero size limit removes everything with bytes", { item("a", 1, 2), item("b", 0, 1) },
            Limits { std::nullopt, 0 }, { QStringLiteral("a") } },
        { "sizes near the 64-bit limit do not wrap around",
            { item("a", INT64_MAX, 3), item("b", INT64_MAX, 2), item("c", 10, 1) }, Limits { std::nullopt, 100 },
            { QStringLiteral("a"), QStringLiteral("b") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageRetention::evictions(c.items, now, c.limits), c.expected);
    }
}

TEST(ImageRetention, LimitsAndChoices)
{
    EXPECT_EQ(Limits::defaultLimits(), (Limits { std::nullopt, 2'000'000'000 }));
    EXPECT_FALSE(Limits::defaultLimits().isUnlimited());
    EXPECT_TRUE(Limits {}.isUnlimited());
    EXPECT_FALSE((Limits { 1.0, std::nullopt }.isUnlimited()));
    EXPECT_EQ(ImageRetention::defaultMaxBytes, 2'000'000'000);

    EXPECT_EQ(ImageRetention::ageChoices.front(), std::nullopt);
    EXPECT_EQ(ImageRetention::ageChoices[1], 7 * 86'400.0);
    EXPECT_EQ(ImageRetention::ageChoices.back(), 365 * 86'400.0);
    EXPECT_EQ(ImageRetention::byteChoices[2], ImageRetention::defaultMaxBytes);
    EXPECT_EQ(ImageRetention::byteChoices.back(), std::nullopt);
}
