#include "QeltPlatform/capture/SegmentStacker.h"

#include "common/PngBytes.h"
#include "common/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

using namespace qelt;

namespace
{

QImage decode(const std::optional<QByteArray>& bytes)
{
    return bytes ? QImage::fromData(*bytes, "PNG") : QImage();
}

} // namespace

TEST(SegmentStackerTest, OneImageComesBackAsItWas)
{
    test::LogCapture log;
    const QByteArray one = test::filledPng({ 30, 20 }, Qt::red) + QByteArray("trailing bytes a re-encode would drop");
    EXPECT_EQ(SegmentStacker::stackedPNG({ one }), one);
    EXPECT_FALSE(SegmentStacker::stackedPNG({}).has_value());
    EXPECT_FALSE(SegmentStacker::stackedPNG({ QByteArray("not a png") }).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("[qelt] 追加截取原图无法解码，已跳过")));
}

TEST(SegmentStackerTest, StacksAtTheFirstWidth)
{
    test::LogCapture log;
    const QImage stacked = decode(SegmentStacker::stackedPNG({ test::filledPng({ 100, 50 }, Qt::red),
        QByteArray("broken"), test::filledPng({ 200, 50 }, Qt::blue), test::filledPng({ 4000, 1 }, Qt::green) }));
    ASSERT_FALSE(stacked.isNull());
    // 50, then 200×50 at width 100 is 25, then a flat strip still 1 pixel.
    EXPECT_EQ(stacked.size(), QSize(100, 76));
    EXPECT_EQ(QColor(stacked.pixel(50, 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(stacked.pixel(50, 60)), QColor(Qt::blue));
    EXPECT_EQ(QColor(stacked.pixel(50, 75)), QColor(Qt::green));
    EXPECT_EQ(log.lines().count(QStringLiteral("[qelt] 追加截取有一段原图无法解码，已跳过")), 1);
}

TEST(SegmentStackerTest, HeightCap)
{
    struct Case {
        const char* name;
        QList<int> heights; // at width 10
        int expected;
        bool truncated;
    };
    const Case cases[] = {
        { "exactly the cap", { 16000, 16000 }, 32000, false },
        { "one more is dropped", { 16000, 16000, 10 }, 32000, true },
        { "crossing the cap is cut", { 20000, 20000 }, 32000, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        QList<QByteArray> segments;
        for (int height : c.heights) {
            segments << test::filledPng({ 10, height }, Qt::black);
        }
        const QImage stacked = decode(SegmentStacker::stackedPNG(segments));
        EXPECT_EQ(stacked.height(), c.expected);
        EXPECT_EQ(log.contains(QStringLiteral("[qelt] 追加截取长图超过 32000px，尾部已截断")), c.truncated);
    }
}
