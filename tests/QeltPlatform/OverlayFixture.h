#pragma once

// Overlay views under test: a scripted desktop (its virtual clock drives the
// button's confirmation), the live style set per test and put back after, and
// a text measurer with exact numbers: every character is 7 wide and every
// line 16 high, lines wrapping at the last whole character that fits.

#include "SimFixture.h"

#include "QeltPlatform/overlay/OverlayGeometry.h"
#include "QeltPlatform/overlay/StyledText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qelt::test
{

class GridMeasurer final : public TextMeasurer
{
public:
    static constexpr double charWidth = 7;
    static constexpr double lineHeight = 16;

    QSizeF measure(const StyledText& text, double width) const override
    {
        widths.push_back(width);
        const int perLine = std::max(1, static_cast<int>(std::floor(width / charWidth)));
        double widest = 0;
        int lines = 0;
        for (const QString& paragraph : text.toPlainText().split(QRegularExpression(QStringLiteral("[\n\u2028]")))) {
            const int n = static_cast<int>(paragraph.size());
            const int used = std::max(1, (n + perLine - 1) / perLine);
            lines += used;
            widest = std::max(widest, std::min(n, perLine) * charWidth);
        }
        return QSizeF(widest, lines * lineHeight);
    }

    mutable std::vector<double> widths; // every width asked for
};

class OverlayTest : public SimDesktopTest
{
protected:
    OverlayTest()
        : previous(OverlayGeometry::style())
        , measurer(std::make_shared<GridMeasurer>())
    {
        OverlayGeometry::setStyle(OverlayStyle::defaultStyle());
        OverlayGeometry::setMeasurer(measurer);
    }
    ~OverlayTest() override
    {
        OverlayGeometry::setStyle(previous);
        OverlayGeometry::setMeasurer(nullptr);
    }

    static void setSurface(OverlayStyle::Surface surface)
    {
        OverlayStyle style = OverlayGeometry::style();
        style.surface = surface;
        OverlayGeometry::setStyle(style);
    }
    static void setPopupSize(OverlayStyle::PopupSize size)
    {
        OverlayStyle style = OverlayGeometry::style();
        style.popupSize = size;
        OverlayGeometry::setStyle(style);
    }

    OverlayStyle previous;
    std::shared_ptr<GridMeasurer> measurer;
};

} // namespace qelt::test
