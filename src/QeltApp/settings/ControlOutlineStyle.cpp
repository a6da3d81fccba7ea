#include "QeltApp/settings/ControlOutlineStyle.h"

#include "QeltApp/settings/SettingsStyle.h"
#include "QeltPlatform/overlay/OverlayColors.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QStyleOption>

#include <algorithm>

namespace qelt
{

namespace
{

QColor blend(const QColor& toward, const QColor& from, double amount)
{
    return QColor::fromRgbF(float(toward.redF() * amount + from.redF() * (1 - amount)),
        float(toward.greenF() * amount + from.greenF() * (1 - amount)),
        float(toward.blueF() * amount + from.blueF() * (1 - amount)));
}

// Fusion draws a control's edge in its window colour shaded darker (1.4 times
// for most frames, a little lighter again for a check box, 1.5 times for a
// radio button): the window colour handed to it that gives `outline` there.
QColor handedWindow(const QColor& outline)
{
    return outline.lighter(140);
}

// Every shade Fusion draws an edge in from the window colour `handed`.
QList<QColor> edgesFrom(const QColor& handed)
{
    const QColor outline = handed.darker(140);
    return { outline, outline.lighter(110), outline.lighter(108), handed.darker(150) };
}

// The window colour whose edges read at 3:1 on everything a control stands
// on: the window, a field, a section's panel.
QColor legibleWindow(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const QList<QColor> behind { window, palette.color(QPalette::Base), SettingsStyle::panelColor(palette) };
    const auto reads = [&](const QColor& handed) {
        const QList<QColor> edges = edgesFrom(handed);
        return std::all_of(edges.begin(), edges.end(), [&](const QColor& edge) {
            return std::all_of(behind.begin(), behind.end(),
                [&](const QColor& ground) { return OverlayColor::contrast(edge, ground) >= 3.05; });
        });
    };
    // From a soft shade of the text towards the text itself.
    for (int step = 0; step <= 40; ++step) {
        const QColor handed = handedWindow(blend(text, window, 0.3 + step * 0.0175));
        if (reads(handed)) {
            return handed;
        }
    }
    return handedWindow(text);
}

// The edge Fusion draws around a focused or default control: its selection
// colour a shade darker, no lighter than 160.
QColor highlightedEdge(const QColor& highlight)
{
    QColor edge = highlight.darker(125);
    if (edge.value() > 160) {
        edge.setHsl(edge.hslHue(), edge.hslSaturation(), 160);
    }
    return edge;
}

// The selection colour whose edge around a focused or default control (a
// question's Cancel) reads at 3:1 on everything the control stands on: the
// selection colour itself where it does, else shaded towards the text.
QColor legibleHighlight(const QPalette& palette)
{
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor text = palette.color(QPalette::WindowText);
    const QList<QColor> behind { palette.color(QPalette::Window), palette.color(QPalette::Base),
        SettingsStyle::panelColor(palette) };
    const auto reads = [&](const QColor& handed) {
        const QColor edge = highlightedEdge(handed);
        return std::all_of(behind.begin(), behind.end(),
            [&](const QColor& ground) { return OverlayColor::contrast(edge, ground) >= 3.05; });
    };
    for (int step = 0; step <= 40; ++step) {
        const QColor handed = blend(text, highlight, step * 0.025);
        if (reads(handed)) {
            return handed;
        }
    }
    return highlight;
}

// Draws `option`, when it is an `Option` (of that very type: a copy of a
// part would lose the rest), as a copy with `palette`.
template <typename Option, typename Draw>
bool drawnAs(const QStyleOption* option, const QPalette& palette, const Draw& draw)
{
    const auto* typed = qstyleoption_cast<const Option*>(option);
    if (!typed || option->type != Option::Type) {
        return false;
    }
    Option copy = *typed;
    copy.palette = palette;
    draw(&copy);
    return true;
}

} // namespace

ControlOutlineStyle::ControlOutlineStyle(const QString& baseKey)
    : QProxyStyle(baseKey)
{
}

void ControlOutlineStyle::install()
{
    QStyle* current = QApplication::style();
    if (!current || current->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        return;
    }
    QApplication::setStyle(new ControlOutlineStyle(current->name()));
}

QColor ControlOutlineStyle::outline(const QPalette& palette)
{
    return legibleWindow(palette).darker(140);
}

QPalette ControlOutlineStyle::outlined(const QPalette& palette, bool focusEdge) const
{
    // The colour group a palette is drawn in is no part of its cache key.
    const std::pair key(palette.cacheKey(), int(palette.currentColorGroup()) * 2 + (focusEdge ? 1 : 0));
    if (const auto found = m_outlined.constFind(key); found != m_outlined.constEnd()) {
        return *found;
    }
    // One palette per palette drawn from, so that what Fusion caches of a
    // control's picture is found again on the next paint.
    if (m_outlined.size() > 64) {
        m_outlined.clear();
    }
    QPalette handed = palette;
    handed.setColor(palette.currentColorGroup(), QPalette::Window, legibleWindow(palette));
    if (focusEdge) {
        handed.setColor(palette.currentColorGroup(), QPalette::Highlight, legibleHighlight(palette));
    }
    m_outlined.insert(key, handed);
    return handed;
}

template <typename... Options, typename Draw>
void ControlOutlineStyle::drawOutlined(bool edge, bool focusEdge, const QStyleOption* option, const Draw& draw) const
{
    // A frame drawn inside another (a picker's button) has its colours already.
    if (!edge || m_drawing > 0 || !option || !(option->state & State_Enabled)) {
        draw(option);
        return;
    }
    const QScopedValueRollback drawing(m_drawing, m_drawing + 1);
    const QPalette palette = outlined(option->palette, focusEdge);
    if (!(drawnAs<Options>(option, palette, draw) || ...)) {
        draw(option);
    }
}

void ControlOutlineStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const bool edge = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton
        || element == PE_FrameLineEdit || element == PE_PanelButtonCommand || element == PE_Frame;
    // The edges Fusion draws from the selection colour when the control has
    // the focus or is a dialog's default button; not a slider's groove,
    // which it fills with that colour.
    drawOutlined<QStyleOptionButton, QStyleOptionFrame, QStyleOptionToolButton, QStyleOption>(edge, true, option,
        [&](const QStyleOption* drawn) { QProxyStyle::drawPrimitive(element, drawn, painter, widget); });
}

void ControlOutlineStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const bool edge = control == CC_ComboBox || control == CC_SpinBox || control == CC_Slider;
    drawOutlined<QStyleOptionComboBox, QStyleOptionSpinBox, QStyleOptionSlider>(
        edge, false, option, [&](const QStyleOption* drawn) {
            QProxyStyle::drawComplexControl(
                control, qstyleoption_cast<const QStyleOptionComplex*>(drawn), painter, widget);
        });
}

} // namespace qelt
