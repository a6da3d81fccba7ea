#pragma once

// Model answers written in markdown, typeset for the overlay's text field in
// the overlay's own look: the style's message font and line spacing, palette
// colours, the accent colour for links. Qt's markdown parser (GitHub dialect,
// raw HTML off) gives the blocks and inline marks; the result is plain styled
// text, so markup that an answer carries (HTML, images, links) is never acted
// on: HTML shows as its text, a link is coloured but cannot be followed, an
// image shows its alternative text and nothing is ever loaded.
//
// A text that yields nothing falls back to the plain rendering.

#include "QeltPlatform/overlay/OverlayStyle.h"
#include "QeltPlatform/overlay/StyledText.h"

#include <QColor>
#include <QPalette>
#include <QString>

namespace qelt::MarkdownText
{

// Points added to the body size for a header of level 1, 2, and 3 or deeper.
inline constexpr double headerBump[] = { 4, 2, 1 };
inline constexpr double listIndentStep = 18;
inline constexpr double codeIndent = 10;
inline constexpr double quoteIndent = 9;
inline constexpr double paragraphSpacingAfter = 6;
inline constexpr double headerSpacingBefore = 10;

StyledText render(const QString& text, const OverlayStyle& style, const QColor& accent,
    const QPalette& palette = OverlayColor::currentPalette());
StyledText plain(
    const QString& text, const OverlayStyle& style, const QPalette& palette = OverlayColor::currentPalette());

// The paragraph style every block starts from.
ParagraphStyle commonParagraph(const OverlayStyle& style);

// The font with bold and/or italic added; the font itself when neither is asked.
QFont withTraits(QFont font, bool bold, bool italic);

} // namespace qelt::MarkdownText
