#pragma once

// Fusion, the style our windows are drawn in on this desktop, shades every
// control's outline from the window colour: the window colour a little
// darker. On a dark palette that edge all but vanishes (an unchecked box of
// the field colour in a frame at 1.2:1 on the window), and on a light one it
// reads below 2:1 on a section's white panel. Drawn through this style, the
// controls' edges (check boxes, radio buttons, fields, pickers, number
// fields, sliders, buttons) stand at 3:1 or more against the window, the
// field colour and a section's panel, in light and dark palettes alike, and
// so does the edge Fusion draws from the selection colour around a focused
// field or button and a dialog's default button. A disabled control keeps
// its faint edge: it is meant to read greyed.

#include <QHash>
#include <QPalette>
#include <QProxyStyle>

#include <utility>

namespace qelt
{

class ControlOutlineStyle final : public QProxyStyle
{
public:
    // Over a style made by its key ("Fusion").
    explicit ControlOutlineStyle(const QString& baseKey);

    // Puts this style over the application's own when that is Fusion (which
    // shades the outline this way); any other style is left as it is.
    static void install();

    // The colour the controls' edges are drawn in on `palette`'s window.
    static QColor outline(const QPalette& palette);

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget) const override;

private:
    // `option`'s palette with the window colour that Fusion shades into a
    // legible outline, for the frame it is about to draw; with `focusEdge`
    // also the selection colour it shades into a legible edge around a
    // focused or default control.
    QPalette outlined(const QPalette& palette, bool focusEdge) const;
    // Draws `option` through `draw`: when `edge` is a part with an edge and it
    // is enabled, as a copy of the first of `Options` it is, with the
    // outlined palette; otherwise as it is.
    template <typename... Options, typename Draw>
    void drawOutlined(bool edge, bool focusEdge, const QStyleOption* option, const Draw& draw) const;

    mutable int m_drawing = 0;
    mutable QHash<std::pair<qint64, int>, QPalette> m_outlined;
};

} // namespace qelt
