#include "QeltPlatform/overlay/SymbolCatalog.h"

#include "QeltPlatform/overlay/OverlayToolAction.h"

#include "QeltCore/actions/OverlayAction.h"
#include "QeltCore/actions/RewriteProfileCatalog.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

int opaquePixels(const QImage& image, QColor* seen = nullptr)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++count;
                if (seen) {
                    *seen = pixel;
                }
            }
        }
    }
    return count;
}

TEST(SymbolCatalogTest, EverySymbolTheOverlayUsesIsDrawnInTheTint)
{
    QStringList used = { OverlayToolAction::pin().icon, OverlayToolAction::copy().icon, OverlayToolAction::model().icon,
        OverlayToolAction::reselect().icon, OverlayToolAction::append().icon, OverlayToolAction::captureDone().icon,
        OverlayToolAction::captureCancel().icon, OverlayToolAction::sectionRetry(0).icon,
        OverlayToolAction::speak(std::nullopt).icon, OverlayAction::translate().icon, OverlayAction::rewrite().icon,
        OverlayAction::more().icon, OverlayAction::back().icon, RewriteProfileAction::automatic().icon,
        QStringLiteral("pin.fill"), QStringLiteral("checkmark"), QStringLiteral("chevron.right"),
        SymbolCatalog::fallbackSymbol };
    for (const RewriteProfile& profile : RewriteProfileCatalog::builtins()) {
        used.append(profile.icon.symbolName());
    }
    for (const QString& name : used) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(SymbolCatalog::contains(name));
        QColor seen;
        const QImage image = SymbolCatalog::image(name, 20, QColor(10, 120, 200), 2);
        EXPECT_EQ(image.size(), QSize(40, 40));
        EXPECT_GT(opaquePixels(image, &seen), 20);
        EXPECT_EQ(seen, QColor(10, 120, 200));
    }
}

TEST(SymbolCatalogTest, FilledSymbolsCoverMoreThanTheirOutline)
{
    const int outline = opaquePixels(SymbolCatalog::image(QStringLiteral("pin"), 40, Qt::black));
    const int filled = opaquePixels(SymbolCatalog::image(QStringLiteral("pin.fill"), 40, Qt::black));
    EXPECT_GT(filled, outline * 3 / 2);
}

TEST(SymbolCatalogTest, UnknownSymbolsHaveNoImage)
{
    EXPECT_FALSE(SymbolCatalog::contains(QStringLiteral("apple.logo")));
    EXPECT_TRUE(SymbolCatalog::image(QStringLiteral("apple.logo"), 20, Qt::black).isNull());
    EXPECT_TRUE(SymbolCatalog::iconName(QStringLiteral("apple.logo")).isEmpty());
    EXPECT_EQ(SymbolCatalog::iconName(QStringLiteral("doc.on.doc")), QStringLiteral("copy"));
}

} // namespace
