#include "QeltPlatform/overlay/OverlayGeometry.h"

#include "OverlayFixture.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <algorithm>
#include <string>

using namespace qelt;
using Surface = OverlayStyle::Surface;
using PopupSize = OverlayStyle::PopupSize;

namespace
{

class OverlayGeometryTest : public test::OverlayTest
{
protected:
    static StyledText text(const QString& plain)
    {
        return StyledText::plain(plain, QTextCharFormat());
    }
};

TEST_F(OverlayGeometryTest, CapsuleSizeCountsButtonsGapsAndInsets)
{
    struct Case {
        Surface surface;
        PopupSize size;
        int actions;
        QSizeF expected;
    };
    const Case cases[] = {
        { Surface::card, PopupSize::regular, 2, { 55, 30 } },
        { Surface::paper, PopupSize::regular, 2, { 56, 30 } },
        { Surface::card, PopupSize::regular, 5, { 142, 30 } },
        { Surface::paper, PopupSize::regular, 5, { 134, 30 } },
        { Surface::glass, PopupSize::regular, 5, { 142, 30 } },
        { Surface::card, PopupSize::regular, 0, { 26, 30 } },
        { Surface::paper, PopupSize::regular, -4, { 30, 30 } },
        { Surface::card, PopupSize::compact, 3, { 78, 26 } },
        { Surface::paper, PopupSize::large, 3, { 94, 36 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << OverlayStyle::rawValue(c.surface).toStdString() << " "
                                        << OverlayStyle::rawValue(c.size).toStdString() << " " << c.actions);
        setSurface(c.surface);
        setPopupSize(c.size);
        EXPECT_EQ(OverlayGeometry::size(OverlayShape::capsule, c.actions), c.expected);
        EXPECT_EQ(OverlayGeometry::size(OverlayShape::panel, c.actions), QSizeF(420, 320));
    }
}

TEST_F(OverlayGeometryTest, TextPanelIsPaddedAndBounded)
{
    struct Case {
        Surface surface;
        QString text;
        QSizeF expected;
    };
    const Case cases[] = {
        // One character: the least width 140; one line 16 + 1 + 2 × 16.
        { Surface::paper, QStringLiteral("a"), { 140, 49 } },
        { Surface::card, QStringLiteral("a"), { 140, 41 } },
        // 40 characters = 280 + 6 + 2 × 12.
        { Surface::card, QString(40, QLatin1Char('x')), { 310, 41 } },
        // A paragraph that wraps: 342 wide on paper → 48 characters (336) a line.
        { Surface::paper, QString(100, QLatin1Char('x')), { 374, 3 * 16 + 1 + 32 } },
        { Surface::card, QString(100, QLatin1Char('x')), { 380, 2 * 16 + 1 + 24 } },
        // Very long text stops at 320.
        { Surface::card, QString(5000, QLatin1Char('x')), { 380, 320 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << OverlayStyle::rawValue(c.surface).toStdString() << " " << c.text.size());
        setSurface(c.surface);
        EXPECT_EQ(OverlayGeometry::textSize(text(c.text)), c.expected);
    }
}

TEST_F(OverlayGeometryTest, SwitchingSurfaceChangesMeasuringWidthAtOnce)
{
    setSurface(Surface::card);
    OverlayGeometry::textSize(text(QStringLiteral("hello")));
    setSurface(Surface::paper);
    OverlayGeometry::textSize(text(QStringLiteral("hello")));
    ASSERT_EQ(measurer->widths.size(), 2u);
    EXPECT_EQ(measurer->widths[0], 350);
    EXPECT_EQ(measurer->widths[1], 342);
    EXPECT_EQ(OverlayGeometry::textPadding(), 16);
}

TEST_F(OverlayGeometryTest, RawTextSizeMeasuresWithinTheWidthWithoutBounds)
{
    EXPECT_EQ(OverlayGeometry::rawTextSize(text(QStringLiteral("abc")), 200), QSizeF(27, 17));
    EXPECT_EQ(measurer->widths.back(), 194);
    OverlayGeometry::rawTextSize(text(QStringLiteral("abc")), 2);
    EXPECT_EQ(measurer->widths.back(), 1);
    // No upper bound: 1000 lines stay 16001 high.
    EXPECT_EQ(OverlayGeometry::rawTextSize(text(QString(1000, QLatin1Char('\n'))), 200).height(), 1001 * 16 + 1);
}

TEST_F(OverlayGeometryTest, CentringAndCornerRadii)
{
    EXPECT_EQ(OverlayGeometry::centeredTop(20, 100), 40);
    EXPECT_EQ(OverlayGeometry::centeredTop(120, 100), 0);
    EXPECT_EQ(OverlayGeometry::centeredTop(std::nan(""), 100), 0);

    setSurface(Surface::paper);
    EXPECT_DOUBLE_EQ(OverlayGeometry::cornerRadius(OverlayShape::capsule), 10.2);
    EXPECT_EQ(OverlayGeometry::cornerRadius(OverlayShape::panel), 20);
    setSurface(Surface::card);
    EXPECT_EQ(OverlayGeometry::cornerRadius(OverlayShape::capsule), 15);
    EXPECT_EQ(OverlayGeometry::cornerRadius(OverlayShape::panel), 12);
    setSurface(Surface::glass);
    EXPECT_EQ(OverlayGeometry::chrome(), OverlayStyle::SurfaceChrome::card);
}

} // namespace

// The Qt measurer keeps its last answers: every answer is the one a fresh
// layout gives, whichever texts, formats and widths came before it.
TEST(QtTextMeasurerTest, KeptAnswersAreThoseOfAFreshLayout)
{
    auto fresh = [](const StyledText& text, double width) {
        QTextDocument document;
        text.writeTo(document);
        document.setTextWidth(std::max(width, 1.0));
        return QSizeF(document.idealWidth(), document.size().height());
    };
    QFont regular = QGuiApplication::font();
    regular.setPixelSize(14);
    QFont bold = regular;
    bold.setBold(true);
    QFont large = regular;
    large.setPixelSize(28);
    const QTextCharFormat plainFormat = TextFormat::make(regular, OverlayColor::Role::label, QColor(Qt::black));
    const QTextCharFormat boldFormat = TextFormat::make(bold, OverlayColor::Role::label, QColor(Qt::black));
    const QTextCharFormat largeFormat = TextFormat::make(large, OverlayColor::Role::label, QColor(Qt::black));
    const QString sentence = QStringLiteral("Please send the report by Friday, 请在周五前发送报告。");
    QString longText;
    for (int i = 0; i < 200; ++i) {
        longText += sentence + QLatin1Char(' ');
    }
    StyledText twoBlocks = StyledText::plain(sentence, plainFormat);
    twoBlocks.append(QStringLiteral("\nsecond"), plainFormat);
    StyledText twoBlocksBold = StyledText::plain(sentence, plainFormat);
    twoBlocksBold.append(QStringLiteral("\nsecond"), boldFormat);
    StyledText spaced = StyledText::plain(sentence, plainFormat);
    ParagraphStyle paragraph;
    paragraph.spacingAfter = 12;
    spaced.newBlock(paragraph.toFormat());
    spaced.append(QStringLiteral("after"), plainFormat);
    StyledText unspaced = StyledText::plain(sentence, plainFormat);
    unspaced.newBlock(QTextBlockFormat());
    unspaced.append(QStringLiteral("after"), plainFormat);

    struct Case {
        const char* name;
        StyledText text;
        double width;
    };
    const QList<Case> cases = {
        { "a sentence", StyledText::plain(sentence, plainFormat), 200 },
        { "the same sentence at another width", StyledText::plain(sentence, plainFormat), 120 },
        { "the same sentence in bold", StyledText::plain(sentence, boldFormat), 200 },
        { "the same sentence larger", StyledText::plain(sentence, largeFormat), 200 },
        { "one character changed", StyledText::plain(QString(sentence).replace(0, 1, QLatin1Char('W')), plainFormat),
            200 },
        { "a long text", StyledText::plain(longText, plainFormat), 360 },
        { "the long text a point narrower", StyledText::plain(longText, plainFormat), 359 },
        { "two paragraphs", twoBlocks, 200 },
        { "the second paragraph bold", twoBlocksBold, 200 },
        { "space after a paragraph", spaced, 200 },
        { "no space after it", unspaced, 200 },
    };
    QtTextMeasurer measurer;
    // Each text in turn, then all of them again (from what is kept, or laid
    // out again once more than a few others came between), then backwards.
    for (int pass = 0; pass < 3; ++pass) {
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const Case& c = cases[pass == 2 ? cases.size() - 1 - i : i];
            SCOPED_TRACE(std::string(c.name) + ", pass " + std::to_string(pass));
            EXPECT_EQ(measurer.measure(c.text, c.width), fresh(c.text, c.width));
        }
    }
}
