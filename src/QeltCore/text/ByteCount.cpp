#include "QeltCore/text/ByteCount.h"

#include "QeltCore/Strings.h"

#include <array>
#include <cmath>

namespace qelt
{

namespace
{

struct Unit {
    const char* symbol;
    int fractionDigits;
};

constexpr std::array<Unit, 6> kUnits { {
    { "KB", 0 },
    { "MB", 1 },
    { "GB", 2 },
    { "TB", 2 },
    { "PB", 2 },
    { "EB", 2 },
} };

} // namespace

QString formatByteCount(qint64 bytes, const QLocale& locale)
{
    // The magnitude as an unsigned number, so that the most negative value has one too.
    const bool negative = bytes < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(bytes) : quint64(bytes);
    const QString sign = negative ? locale.negativeSign() : QString();
    if (magnitude < 1000) {
        if (magnitude == 1) {
            return sign + TrCore::tr("1 字节");
        }
        return TrCore::tr("%1 字节").arg(sign + locale.toString(magnitude));
    }
    std::size_t unit = 0;
    double scaled = double(magnitude) / 1000.0;
    while (unit + 1 < kUnits.size() && scaled >= 1000.0) {
        scaled /= 1000.0;
        ++unit;
    }
    auto rounded = [](double value, int digits) {
        const double factor = std::pow(10.0, digits);
        return std::round(value * factor) / factor;
    };
    double shown = rounded(scaled, kUnits[unit].fractionDigits);
    if (shown >= 1000.0 && unit + 1 < kUnits.size()) {
        ++unit;
        shown = rounded(scaled / 1000.0, kUnits[unit].fractionDigits);
    }
    QString number = locale.toString(shown, 'f', kUnits[unit].fractionDigits);
    if (kUnits[unit].fractionDigits > 0) {
        const QString zero = locale.zeroDigit();
        while (number.endsWith(zero)) {
            number.chop(zero.size());
        }
        if (number.endsWith(locale.decimalPoint())) {
            number.chop(locale.decimalPoint().size());
        }
    }
    return sign + number + QLatin1Char(' ') + QLatin1String(kUnits[unit].symbol);
}

} // namespace qelt
