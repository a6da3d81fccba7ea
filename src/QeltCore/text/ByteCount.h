#pragma once

// Sizes for people, in decimal units as file sizes are shown on the desktop:
// 1 KB is 1,000 bytes, 1 MB 1,000,000. Below a kilobyte the exact number of
// bytes; kilobytes without a fraction, megabytes with one digit, larger units
// with two, trailing zeros dropped ("500 MB", "1.2 MB", "2 GB", "1.25 GB"). A
// value that rounds up to 1,000 of its unit is shown in the next unit
// ("1 MB", never "1000 KB"). Digits and the decimal mark follow the locale.

#include <QLocale>
#include <QString>

namespace qelt
{

QString formatByteCount(qint64 bytes, const QLocale& locale = QLocale());

} // namespace qelt
