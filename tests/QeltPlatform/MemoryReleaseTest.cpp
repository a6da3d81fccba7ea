#include "QeltPlatform/support/MemoryRelease.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

} // namespace

TEST(MemoryReleaseTest, FontsInUseDrawTheSameAfterTheCachesAreGivenBack)
{
    QFont bold;
    bold.setBold(true);
    bold.setPixelSize(18);
    QLabel label(QStringLiteral("请把 Q3 report 发给 Alice"));
    label.setFont(bold);
    label.adjustSize();
    const QFontMetricsF metrics(bold);
    const double width = metrics.horizontalAdvance(label.text());
    const QImage before = rendered(label);

    QPixmapCache::insert(QStringLiteral("qelt-test-shadow"), QPixmap(8, 8));
    MemoryRelease::releaseCaches();

    QPixmap found;
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral("qelt-test-shadow"), &found));
    EXPECT_EQ(QFontMetricsF(bold).horizontalAdvance(label.text()), width);
    EXPECT_EQ(metrics.horizontalAdvance(label.text()), width);
    EXPECT_EQ(rendered(label), before);

    // Twice in a row, and with a font first used after it.
    MemoryRelease::releaseCaches();
    QFont other = bold;
    other.setPixelSize(24);
    label.setFont(other);
    label.adjustSize();
    EXPECT_GT(QFontMetricsF(other).horizontalAdvance(label.text()), width);
    EXPECT_FALSE(rendered(label).isNull());
}
