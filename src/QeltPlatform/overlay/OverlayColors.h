#pragma once

// The overlay's colours, taken from the desktop palette so that they follow
// light and dark mode. Text colours are the palette's window text at the
// opacities of a label hierarchy (label, secondary, tertiary, quaternary); the
// named hues (green, red, the accents) are fixed light and dark pairs chosen by
// the lightness of the palette's window colour.
//
// Styled text records which of these colours a run uses (colorRoleProperty), so
// tests can ask for the role and a view can recolour after a palette change.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QTextFormat>

#include <optional>
#include <utility>

namespace qelt
{

namespace OverlayColor
{

enum class Role {
    label,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    separator,
    textBackground,
    windowBackground,
    accent,
    systemGreen,
    systemRed,
};

enum class Hue { teal, blue, purple, pink, orange, green, gray, red };

// The text format property that holds a run's Role (as an int).
inline constexpr int colorRoleProperty = QTextFormat::UserProperty + 1;

bool isDark(const QPalette& palette);
QColor hue(Hue hue, const QPalette& palette);
// Every role but accent, which the style decides (OverlayStyle::accentColor).
QColor color(Role role, const QPalette& palette);
// The palette of the running application.
QPalette currentPalette();

// The contrast ratio of two opaque colours (1 to 21), from their relative
// luminance as the usual accessibility guidelines define it.
double contrast(const QColor& a, const QColor& b);
// `color`, drawn a shade darker on a light palette or lighter on a dark one
// until it reads at `ratio` against both the window and the text background;
// unchanged when it already does.
QColor legible(const QColor& color, const QPalette& palette, double ratio = 4.5);
// `color` drawn a shade darker (or lighter) until it reads at `ratio` against
// every one of `backgrounds` (opaque colours); unchanged when it already does.
QColor legibleOver(const QColor& color, const QList<QColor>& backgrounds, bool darker, double ratio = 4.5);
// `background` with `top` drawn over it.
QColor composite(const QColor& top, const QColor& background);
// The palette with its selection colour shaded until the selected text
// (HighlightedText) reads on it at 4.5:1: a desktop's light blue under white
// text does not.
QPalette withLegibleSelection(QPalette palette);

// While it lives, keeps the application palette's selection legible
// (withLegibleSelection): shaded now, and again whenever the application
// palette changes, as when the desktop's theme is switched while Qelt runs. A
// shade it made for the former theme gives way to the new theme's own
// selection colour, which is then shaded in turn.
class LegibleSelection final : public QObject
{
public:
    LegibleSelection();
    ~LegibleSelection() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void shade();

    bool m_shading = false;
    // The selection colours this object set, Active and Inactive.
    std::optional<std::pair<QColor, QColor>> m_set;
};

} // namespace OverlayColor

} // namespace qelt
