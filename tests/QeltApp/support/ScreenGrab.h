#pragma once

// Pictures of the X screen, taken as any other client of the server would:
// for the demonstration run of the program tests, and for the colours a test
// reads off what the program drew.

#include <QImage>
#include <QRect>
#include <QString>

namespace qelt::test
{

// A part of the screen (the whole of it when `area` is null); a null image
// when there is no display or the part is off the screen.
QImage grabScreen(const QRect& area = QRect());
// False when there is no display or the file cannot be written.
bool saveScreen(const QString& path);

} // namespace qelt::test
