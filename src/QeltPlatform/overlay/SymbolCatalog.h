#pragma once

// The overlay's symbols. Icons are named by symbol names ("doc.on.doc",
// "pin.fill", "wand.and.sparkles", …); the catalog maps each to an SVG of the
// Lucide icon set, built into a resource, and draws it as a template image:
// the shape in one colour on transparency. Main thread only.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace qelt::SymbolCatalog
{

inline const QString fallbackSymbol = QStringLiteral("wand.and.sparkles");

bool contains(const QString& symbolName);
QStringList symbolNames();
// The Lucide icon that draws the symbol; empty when the symbol is unknown.
QString iconName(const QString& symbolName);

// The symbol drawn in the colour into a square of the given side (points),
// at the device pixel ratio; a null image for an unknown symbol.
QImage image(const QString& symbolName, double side, const QColor& color, qreal devicePixelRatio = 1);

// Any image recoloured as a template: its alpha kept, its colour replaced.
QImage tinted(const QImage& image, const QColor& color);

} // namespace qelt::SymbolCatalog
