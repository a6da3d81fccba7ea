#pragma once

// The small mark that stands for a model service in the settings window: the
// first letter of the service's name drawn in code (no brand marks are
// shipped), or the "laptopcomputer" symbol for the on-device translator. Every
// mark is a template: black on transparent, painted by its user, normally in
// tint().

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <optional>

namespace qelt::ProviderIcon
{

// The side of a mark in lists.
inline constexpr int listSize = 18;

// A square template image of `size` points (at the pixel ratio given).
QImage image(const std::optional<QString>& presetID, const QString& name, int size, qreal devicePixelRatio = 1.0);
// The letter mark alone: the first user-perceived character of the trimmed
// name, upper-cased, semibold at 0.78 of the side, centred; nothing for a
// blank name.
QImage letterMark(const QString& name, int size, qreal devicePixelRatio = 1.0);

// The brand colour of a preset, if it has one.
std::optional<QColor> brandColor(const std::optional<QString>& presetID);
// The brand colour, else the palette's text colour.
QColor tint(const std::optional<QString>& presetID, const QPalette& palette);
// The template image painted in one colour.
QPixmap tinted(const QImage& templateImage, const QColor& color);

} // namespace qelt::ProviderIcon
