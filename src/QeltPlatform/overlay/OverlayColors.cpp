#include "QeltPlatform/overlay/OverlayColors.h"

#include <QGuiApplication>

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
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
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
    case Role::secondaryLabel:
        return withAlpha(text, dark ? 0.6 : 0.55);
    case Role::tertiaryLabel:
        return withAlpha(text, dark ? 0.4 : 0.35);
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
        return hue(Hue::green, palette);
    case Role::systemRed:
        return hue(Hue::red, palette);
    }
    return text;
}

QPalette currentPalette()
{
    return QGuiApplication::palette();
}

} // namespace qelt::OverlayColor
