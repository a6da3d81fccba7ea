#include "QeltCore/glossary/GlossaryMatcher.h"

#include "QeltCore/Unicode.h"
#include "QeltCore/context/LanguageHeuristic.h"

#include <QSet>

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

namespace qelt
{

namespace
{

// One unit of the compared form of a text: a case-folded scalar, or one space
// for a whole run of white space; `start` is where it begins in the text.
struct Unit {
    char32_t scalar;
    qsizetype start;
};

bool isWhiteSpace(char32_t c)
{
    return unicode::isWhiteSpace(c);
}

// A character that a term's edge must not touch when the edge is one too:
// letters, digits and combining marks of alphabetic scripts, and the
// underscore. Han, kana and Hangul are not, so an English term written right
// against Chinese text is still a word of its own.
bool isWordCharacter(char32_t c)
{
    if (c == U'_') {
        return true;
    }
    if (!u_isalnum(static_cast<UChar32>(c)) && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) == 0) {
        return false;
    }
    return !LanguageHeuristic::isCJK(c);
}

std::vector<Unit> unitsOf(QStringView text)
{
    std::vector<Unit> units;
    units.reserve(static_cast<std::size_t>(text.size()));
    qsizetype i = 0;
    bool inSpace = false;
    while (i < text.size()) {
        const qsizetype start = i;
        char32_t c = text[i].unicode();
        ++i;
        if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[i].unicode());
            ++i;
        }
        if (isWhiteSpace(c)) {
            if (!inSpace) {
                units.push_back(Unit { U' ', start });
            }
            inSpace = true;
            continue;
        }
        inSpace = false;
        units.push_back(
            Unit { static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)), start });
    }
    return units;
}

// Lower-cased, with every run of white space made one space.
QString comparedForm(QStringView text)
{
    const QString lower = unicode::lowercased(text);
    QString result;
    result.reserve(lower.size());
    bool inSpace = false;
    for (const char32_t c : unicode::scalars(lower)) {
        if (isWhiteSpace(c)) {
            if (!inSpace) {
                result += u' ';
            }
            inSpace = true;
            continue;
        }
        inSpace = false;
        result += unicode::fromScalar(c);
    }
    return result;
}

} // namespace

struct GlossaryMatcher::Index {
    struct Node {
        std::vector<std::pair<char32_t, int>> next; // sorted by scalar
        std::vector<int> termIndexes; // terms ending here, in input order
        bool wordEdge = false; // the scalar that leads here is a word character
    };

    std::vector<Node> nodes { Node {} };
    QStringList compared; // comparedForm of each term, parallel to terms

    int child(int node, char32_t scalar) const
    {
        const auto& next = nodes[static_cast<std::size_t>(node)].next;
        const auto it = std::ranges::lower_bound(next, scalar, {}, &std::pair<char32_t, int>::first);
        return it != next.end() && it->first == scalar ? it->second : -1;
    }

    void add(const std::vector<Unit>& units, int termIndex)
    {
        int node = 0;
        for (const Unit& unit : units) {
            int next = child(node, unit.scalar);
            if (next < 0) {
                next = static_cast<int>(nodes.size());
                auto& edges = nodes[static_cast<std::size_t>(node)].next;
                edges.insert(std::ranges::lower_bound(edges, unit.scalar, {}, &std::pair<char32_t, int>::first),
                    { unit.scalar, next });
                Node created;
                created.wordEdge = isWordCharacter(unit.scalar);
                nodes.push_back(std::move(created));
            }
            node = next;
        }
        nodes[static_cast<std::size_t>(node)].termIndexes.push_back(termIndex);
    }
};

GlossaryMatcher::GlossaryMatcher(const QList<GlossaryTerm>& terms)
{
    for (const GlossaryTerm& term : terms) {
        if (term.enabled && !term.term.isEmpty()) {
            m_terms.append(term);
        }
    }
    if (m_terms.isEmpty()) {
        return;
    }
    auto index = std::make_shared<Index>();
    for (qsizetype i = 0; i < m_terms.size(); ++i) {
        // White space around a term is no part of it.
        const QString trimmed = m_terms[i].term.trimmed();
        index->compared.append(comparedForm(trimmed));
        const std::vector<Unit> units = unitsOf(trimmed);
        if (!units.empty()) {
            index->add(units, static_cast<int>(i));
        }
    }
    m_index = std::move(index);
}

QList<GlossaryTerm> GlossaryMatcher::hits(QStringView text) const
{
    if (!m_index || text.isEmpty()) {
        return {};
    }
    const Index& index = *m_index;
    const std::vector<Unit> units = unitsOf(text);
    const std::size_t count = units.size();
    auto wordAt = [&](std::size_t i) { return isWordCharacter(units[i].scalar); };

    QSet<QString> found;
    std::size_t position = 0;
    while (position < count) {
        // The longest term that starts here and ends at a boundary.
        int node = 0;
        int matchedNode = -1;
        std::size_t matchedEnd = position;
        bool startsAfterWord = position > 0 && wordAt(position - 1);
        for (std::size_t i = position; i < count; ++i) {
            node = index.child(node, units[i].scalar);
            if (node < 0) {
                break;
            }
            const Index::Node& here = index.nodes[static_cast<std::size_t>(node)];
            if (i == position && here.wordEdge && startsAfterWord) {
                break; // the term would begin inside a word
            }
            if (!here.termIndexes.empty() && !(here.wordEdge && i + 1 < count && wordAt(i + 1))) {
                matchedNode = node;
                matchedEnd = i + 1;
            }
        }
        if (matchedNode < 0) {
            ++position;
            continue;
        }
        const qsizetype from = units[position].start;
        const qsizetype to = matchedEnd < count ? units[matchedEnd].start : text.size();
        found.insert(comparedForm(text.sliced(from, to - from)));
        position = matchedEnd;
    }
    if (found.isEmpty()) {
        return {};
    }
    QList<GlossaryTerm> result;
    for (qsizetype i = 0; i < m_terms.size(); ++i) {
        if (found.contains(index.compared[i])) {
            result.append(m_terms[i]);
        }
    }
    return result;
}

} // namespace qelt
