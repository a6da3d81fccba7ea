#include "QeltPlatform/icons/ProviderIcon.h"
#include "QeltPlatform/overlay/SymbolCatalog.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

bool blank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(ProviderIconTest, LetterMarksOfTrimmedNames)
{
    struct Case {
        const char* name;
        std::optional<QString> preset;
        QString name1;
        QString sameAs;
    };
    const Case cases[] = {
        { "blanks and a line break before the name", std::nullopt, "  \ndeepseek chat", "D" },
        { "lower case is upper-cased", QString("gemini"), "gemini", "G" },
        { "an accented first letter counts as one", std::nullopt, QString::fromUtf8("e\xCC\x81tude"),
            QString::fromUtf8("E\xCC\x81") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage mark = ProviderIcon::image(c.preset, c.name1, 18);
        EXPECT_EQ(mark.size(), QSize(18, 18));
        EXPECT_FALSE(blank(mark));
        EXPECT_EQ(mark, ProviderIcon::letterMark(c.sameAs, 18));
    }
    EXPECT_TRUE(blank(ProviderIcon::image(std::nullopt, "   ", 18)));
    EXPECT_EQ(ProviderIcon::image(std::nullopt, "   ", 32).size(), QSize(32, 32));
    EXPECT_EQ(ProviderIcon::image(std::nullopt, "A", 18, 2.0).size(), QSize(36, 36));
    EXPECT_NE(ProviderIcon::letterMark("D", 18), ProviderIcon::letterMark("O", 18));
}

TEST(ProviderIconTest, TintsAndSymbols)
{
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(10, 20, 30));
    EXPECT_EQ(ProviderIcon::tint(QString("gemini"), palette), QColor(142, 117, 178));
    EXPECT_EQ(ProviderIcon::tint(QString("deepseek"), palette), QColor(87, 134, 254));
    EXPECT_EQ(ProviderIcon::tint(QString("openai"), palette), QColor(10, 20, 30));
    EXPECT_EQ(ProviderIcon::tint(std::nullopt, palette), QColor(10, 20, 30));

    // A Gemini service is drawn as its letter in the brand colour.
    const QPixmap painted
        = ProviderIcon::tinted(ProviderIcon::image(QString("gemini"), "Gemini", 18), QColor(142, 117, 178));
    const QImage pixels = painted.toImage();
    bool sawBrand = false;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor pixel = pixels.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                EXPECT_EQ(pixel.rgb(), QColor(142, 117, 178).rgb());
                sawBrand = true;
            }
        }
    }
    EXPECT_TRUE(sawBrand);

    // The on-device translator is drawn as the laptop symbol (its letter mark
    // where the symbol set is not installed).
    const QImage laptop = SymbolCatalog::image("laptopcomputer", 18, Qt::black);
    EXPECT_EQ(ProviderIcon::image(QString("apple-translation"), "系统翻译", 18),
        laptop.isNull() ? ProviderIcon::letterMark("系统翻译", 18) : laptop);
    EXPECT_EQ(ProviderIcon::image(QString("openai"), "OpenAI", 18), ProviderIcon::letterMark("O", 18));
}

} // namespace
