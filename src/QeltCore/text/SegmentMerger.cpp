#include "QeltCore/text/SegmentMerger.h"

#include "QeltCore/Unicode.h"

#include <algorithm>
#include <vector>

namespace qelt::SegmentMerger
{

namespace
{

// The line without any white-space character (blanks, tabs, line breaks and
// the rest, wherever they are), since recognition often differs only there; in
// canonical composition, so that canonically equivalent lines match.
QString normalised(const QString& raw)
{
    const QString line = unicode::nfc(raw);
    bool hasWhiteSpace = false;
    for (const char32_t s : unicode::scalars(line)) {
        if (unicode::isWhiteSpace(s)) {
            hasWhiteSpace = true;
            break;
        }
    }
    if (!hasWhiteSpace) {
        return line;
    }
    QString result;
    result.reserve(line.size());
    for (const QString& character : unicode::graphemes(line)) {
        if (!unicode::isWhiteSpaceCharacter(character)) {
            result.append(character);
        }
    }
    return result;
}

} // namespace

QStringList merge(const QList<QStringList>& segments, int maxOverlap)
{
    QStringList result;
    std::vector<QString> resultKeys;
    const qsizetype limit = std::max(maxOverlap, 0);
    bool first = true;
    for (const QStringList& segment : segments) {
        if (segment.isEmpty()) {
            continue;
        }
        std::vector<QString> keys;
        keys.reserve(static_cast<size_t>(segment.size()));
        for (const QString& line : segment) {
            keys.push_back(normalised(line));
        }
        qsizetype skip = 0;
        if (!first) {
            const qsizetype n = std::min({ static_cast<qsizetype>(resultKeys.size()), limit, segment.size() });
            for (qsizetype k = n; k >= 1; --k) {
                const auto tail = resultKeys.end() - k;
                if (std::equal(tail, resultKeys.end(), keys.begin())) {
                    skip = k;
                    break;
                }
            }
        }
        first = false;
        for (qsizetype i = skip; i < segment.size(); ++i) {
            result.append(segment[i]);
            resultKeys.push_back(std::move(keys[static_cast<size_t>(i)]));
        }
    }
    return result;
}

} // namespace qelt::SegmentMerger
