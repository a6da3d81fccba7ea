#pragma once

// Printed text as a picture, for the tests and benchmarks of text recognition:
// black lines in Noto Sans CJK SC on white, one line every two text heights.

#include <QImage>
#include <QStringList>

namespace qelt::test
{

// `columns` text heights wide, with a margin of one text height.
QImage renderTextLines(const QStringList& lines, int pixelSize, int columns = 40);

} // namespace qelt::test
