#pragma once

// The symbols of the settings window (sidebar entries, list marks, small tool
// buttons) by their symbol names ("cube", "key.fill", "eye.slash", …), drawn
// from the symbol catalog in the colour asked for. An unknown name gives an
// empty icon.

#include <QColor>
#include <QIcon>
#include <QString>

namespace qelt::SettingsSymbols
{

QIcon icon(const QString& name, const QColor& color, int size = 16);
// The symbol drawn in `color` as the icon's look in `mode` (a selected row's,
// in the selection's text colour); false for an unknown name.
bool addTo(QIcon& icon, const QString& name, const QColor& color, QIcon::Mode mode, int size = 16);
bool has(const QString& name);

} // namespace qelt::SettingsSymbols
