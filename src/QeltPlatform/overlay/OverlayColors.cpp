#include "QeltPlatform/overlay/OverlayColors.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

namespace qelt::OverlayColor
{

namespace
{

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

bool isDark(const QPalette& palette)
{
    // The answer's column clears its window colour so that the surface shows
    // through: there the text colour tells the mode.
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    if (window.alpha() < 128) {
        return palette.color(QPalette::Active, QPalette::WindowText).lightness() >= 128;
    }
    return window.lightness() < 128;
}

QColor hue(Hue hue, const QPalette& palette)
{
    const bool dark = isDark(palette);
    switch (hue) {
    case Hue::teal:
        return dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
    case Hue::blue:
        return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case Hue::purple:
        return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case Hue::pink:
        return dark ? QColor(255, 55, 95) : QColor(255, 45, 85);
    case Hue::orange:
        return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case Hue::green:
        return dark ? QColor(50, 215, 75) : QColor(40, 180, 65);
    case Hue::gray:
        return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
    case Hue::red:
        return dark ? QColor(255, 69, 58) : QColor(230, 50, 40);
    }
    return QColor(Qt::gray);
}

QColor color(Role role, const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const bool dark = isDark(palette);
    switch (role) {
    case Role::label:
        return withAlpha(text, 0.88);
    // Secondary and tertiary text still reads at 4.5:1 on the window.
    case Role::secondaryLabel:
        return withAlpha(text, dark ? 0.68 : 0.64);
    case Role::tertiaryLabel:
        return withAlpha(text, dark ? 0.6 : 0.58);
    case Role::quaternaryLabel:
        return withAlpha(text, dark ? 0.14 : 0.1);
    case Role::separator:
        return withAlpha(text, dark ? 0.18 : 0.14);
    case Role::textBackground:
        return palette.color(QPalette::Active, QPalette::Base);
    case Role::windowBackground:
        return palette.color(QPalette::Active, QPalette::Window);
    case Role::accent:
        return palette.color(QPalette::Active, QPalette::Highlight);
    case Role::systemGreen:
        return legible(hue(Hue::green, palette), palette);
    case Role::systemRed:
        return legible(hue(Hue::red, palette), palette);
    }
    return text;
}

QPalette currentPalette()
{
    return QGuiApplication::palette();
}

double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legible(const QColor& color, const QPalette& palette, double ratio)
{
    const bool dark = isDark(palette);
    // A cleared background shows the surface, which is light or dark with the mode.
    const auto opaque = [dark](QColor background) {
        return background.alpha() == 255 ? background : (dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    };
    const QColor window = opaque(palette.color(QPalette::Active, QPalette::Window));
    const QColor base = opaque(palette.color(QPalette::Active, QPalette::Base));
    return legibleOver(color, { window, base }, !dark, ratio);
}

QColor legibleOver(const QColor& color, const QList<QColor>& backgrounds, bool darker, double ratio)
{
    const auto reads = [&](const QColor& c) {
        return std::all_of(backgrounds.begin(), backgrounds.end(),
            [&](const QColor& background) { return contrast(c, background) >= ratio; });
    };
    if (reads(color)) {
        return color;
    }
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 0;
    color.getHslF(&h, &s, &l, &a);
    QColor shade = color;
    for (int step = 0; step < 50 && !reads(shade); ++step) {
        l = std::clamp(l + (darker ? -0.02f : 0.02f), 0.0f, 1.0f);
        shade = QColor::fromHslF(h, s, l, a);
    }
    return shade;
}

QColor composite(const QColor& top, const QColor& background)
{
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + background.redF() * (1 - a),
        top.greenF() * a + background.greenF() * (1 - a), top.blueF() * a + background.blueF() * (1 - a));
}

QPalette withLegibleSelection(QPalette palette)
{
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        const QColor text = palette.color(group, QPalette::HighlightedText);
        const QColor selection = palette.color(group, QPalette::Highlight);
        const bool darker = text.lightnessF() > 0.5;
        // Item views draw the selection a little translucent over their own
        // background: it must read as drawn over the window and the field
        // colour too, which on a light palette lightens it.
        const QList<QColor> under = { palette.color(group, QPalette::Window), palette.color(group, QPalette::Base) };
        const auto readsAsDrawn = [&](const QColor& shade) {
            return std::all_of(under.begin(), under.end(), [&](const QColor& background) {
                return contrast(composite(withAlpha(shade, 0.88), background), text) >= 4.5;
            });
        };
        QColor shade = legibleOver(selection, { text }, darker);
        float h = 0;
        float s = 0;
        float l = 0;
        float a = 0;
        shade.getHslF(&h, &s, &l, &a);
        for (int step = 0; step < 50 && !readsAsDrawn(shade); ++step) {
            l = std::clamp(l + (darker ? -0.02f : 0.02f), 0.0f, 1.0f);
            shade = QColor::fromHslF(h, s, l, a);
        }
        palette.setColor(group, QPalette::Highlight, shade);
    }
    return palette;
}

LegibleSelection::LegibleSelection()
{
    shade();
    QGuiApplication::instance()->installEventFilter(this);
}

LegibleSelection::~LegibleSelection()
{
    if (QCoreApplication* application = QGuiApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool LegibleSelection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QGuiApplication::instance() && event->type() == QEvent::ApplicationPaletteChange && !m_shading) {
        shade();
    }
    return false;
}

void LegibleSelection::shade()
{
    const QScopedValueRollback shading(m_shading, true);
    QPalette current = QGuiApplication::palette();
    // Which bits of a palette's resolve mask say that the selection colour was
    // set on it.
    QPalette probe = current;
    probe.setResolveMask(0);
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        probe.setColor(group, QPalette::Highlight, QColor(Qt::black));
    }
    const QPalette::ResolveMask selectionBits = probe.resolveMask();
    const bool stillOurs = m_set && (current.resolveMask() & selectionBits) == selectionBits
        && current.color(QPalette::Active, QPalette::Highlight) == m_set->first
        && current.color(QPalette::Inactive, QPalette::Highlight) == m_set->second;
    if (stillOurs) {
        // Our shade of the former theme's colour: the theme's own comes back.
        current.setResolveMask(current.resolveMask() & ~selectionBits);
        QGuiApplication::setPalette(current);
        current = QGuiApplication::palette();
    }
    const QPalette shaded = withLegibleSelection(current);
    const QColor active = shaded.color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = shaded.color(QPalette::Inactive, QPalette::Highlight);
    if (active == current.color(QPalette::Active, QPalette::Highlight)
        && inactive == current.color(QPalette::Inactive, QPalette::Highlight)) {
        m_set.reset();
        return;
    }
    m_set = std::pair(active, inactive);
    QGuiApplication::setPalette(shaded);
}

} // namespace qelt::OverlayColor
