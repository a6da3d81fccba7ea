#include "QeltCore/text/SegmentMerger.h"

#include "QeltCore/Unicode.h"
#include "QeltCore/text/CharacterScan.h"

#include <algorithm>
#include <vector>

namespace qelt::SegmentMerger
{

namespace
{

// The line without any white-space character (blanks, tabs, line breaks and
// the rest, wherever they are), since recognition often differs only there; in
// canonical composition, so that canonically equivalent lines match.
QString normalised(const QString& line)
{
    const QStringView view(line);
    QString result;
    result.reserve(line.size());
    qsizetype kept = 0; // start of the run not yet copied
    for (qsizetype i = 0; i < view.size();) {
        qsizetype width = 1;
        const char32_t s = text::scalarAt(view, i, &width);
        if (s == U'\r' && i + 1 < view.size() && view[i + 1] == u'\n') {
            width = 2; // one character
        } else if (!unicode::isWhiteSpace(s) || !text::standsAlone(view, i, width)) {
            i += width;
            continue;
        }
        result.append(view.mid(kept, i - kept));
        i += width;
        kept = i;
    }
    result.append(view.mid(kept));
    return unicode::nfc(result);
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
