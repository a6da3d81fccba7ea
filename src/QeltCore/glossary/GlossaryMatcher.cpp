#include "QeltCore/glossary/GlossaryMatcher.h"

#include "QeltCore/Unicode.h"
#include "QeltCore/context/LanguageHeuristic.h"

#include <QSet>

#include <algorithm>
#include <deque>
#include <ranges>
#include <vector>

namespace qelt
{

// ICU tries every alternative of the pattern at every position of the text,
// so one pattern over ten thousand terms spends its whole time limit on a
// short text and then reports nothing. A term can only match where its case
// folding occurs in the case-folded text, so an automaton over the folded
// terms first picks the terms that occur at all, and the text is then matched
// against the alternation of just those, in the pattern's order. Dropping
// alternatives that match nowhere changes no match, so the hits are those of
// the whole pattern.
struct GlossaryMatcher::Index {
    struct Node {
        std::vector<std::pair<char16_t, int>> next; // sorted by unit
        int fail = 0;
        int outputLink = -1; // nearest node on the fail chain that ends terms
        std::vector<int> termIndexes; // terms ending here
    };

    QStringList lowercased; // parallel to terms
    QStringList pieces; // pattern piece of each term, parallel to terms
    std::vector<int> patternOrder; // term indexes, longest first
    std::vector<Node> nodes;

    int child(int node, char16_t unit) const
    {
        const auto& next = nodes[static_cast<std::size_t>(node)].next;
        const auto it = std::ranges::lower_bound(next, unit, {}, &std::pair<char16_t, int>::first);
        return it != next.end() && it->first == unit ? it->second : -1;
    }

    void add(const QString& folded, int termIndex)
    {
        int node = 0;
        for (QChar c : folded) {
            const char16_t unit = c.unicode();
            int next = child(node, unit);
            if (next < 0) {
                next = static_cast<int>(nodes.size());
                auto& edges = nodes[static_cast<std::size_t>(node)].next;
                edges.insert(
                    std::ranges::lower_bound(edges, unit, {}, &std::pair<char16_t, int>::first), { unit, next });
                nodes.emplace_back();
            }
            node = next;
        }
        nodes[static_cast<std::size_t>(node)].termIndexes.push_back(termIndex);
    }

    void link()
    {
        std::deque<int> queue;
        for (const auto& [unit, next] : nodes[0].next) {
            nodes[static_cast<std::size_t>(next)].fail = 0;
            queue.push_back(next);
        }
        while (!queue.empty()) {
            const int node = queue.front();
            queue.pop_front();
            for (const auto& [unit, next] : nodes[static_cast<std::size_t>(node)].next) {
                int fallback = nodes[static_cast<std::size_t>(node)].fail;
                while (fallback != 0 && child(fallback, unit) < 0) {
                    fallback = nodes[static_cast<std::size_t>(fallback)].fail;
                }
                const int target = child(fallback, unit);
                Node& n = nodes[static_cast<std::size_t>(next)];
                n.fail = target >= 0 && target != next ? target : 0;
                const Node& f = nodes[static_cast<std::size_t>(n.fail)];
                n.outputLink = !f.termIndexes.empty() ? n.fail : f.outputLink;
                queue.push_back(next);
            }
        }
    }

    // The alternation of every term's piece, longest first; with `only`, of
    // the terms it marks.
    QString pattern(const std::vector<bool>* only) const
    {
        QString result;
        for (int termIndex : patternOrder) {
            if (only && !(*only)[static_cast<std::size_t>(termIndex)]) {
                continue;
            }
            if (!result.isEmpty()) {
                result += u'|';
            }
            result += pieces[termIndex];
        }
        return result;
    }

    // Which terms' folded text occurs in the folded text.
    std::vector<bool> occurring(QStringView foldedText, qsizetype termCount) const
    {
        std::vector<bool> found(static_cast<std::size_t>(termCount), false);
        std::vector<bool> reported(nodes.size(), false);
        int node = 0;
        for (QChar c : foldedText) {
            const char16_t unit = c.unicode();
            int next = child(node, unit);
            while (next < 0 && node != 0) {
                node = nodes[static_cast<std::size_t>(node)].fail;
                next = child(node, unit);
            }
            node = next < 0 ? 0 : next;
            int out = nodes[static_cast<std::size_t>(node)].termIndexes.empty()
                ? nodes[static_cast<std::size_t>(node)].outputLink
                : node;
            while (out >= 0 && !reported[static_cast<std::size_t>(out)]) {
                reported[static_cast<std::size_t>(out)] = true;
                for (int term : nodes[static_cast<std::size_t>(out)].termIndexes) {
                    found[static_cast<std::size_t>(term)] = true;
                }
                out = nodes[static_cast<std::size_t>(out)].outputLink;
            }
        }
        return found;
    }
};

namespace
{

bool holdsCJK(QStringView text)
{
    const auto scalars = unicode::scalars(text);
    return std::ranges::any_of(scalars, LanguageHeuristic::isCJK);
}

RegexOptions patternOptions()
{
    RegexOptions options;
    options.caseInsensitive = true;
    return options;
}

} // namespace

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
    index->nodes.emplace_back();
    std::vector<qsizetype> characters;
    characters.reserve(static_cast<std::size_t>(m_terms.size()));
    for (qsizetype i = 0; i < m_terms.size(); ++i) {
        const QString& text = m_terms[i].term;
        index->lowercased.append(unicode::lowercased(text));
        // Han, kana and Hangul are word characters for \b, so a boundary
        // would keep a CJK term from matching inside a longer CJK word.
        const QString escaped = IcuRegex::escape(text);
        index->pieces.append(holdsCJK(text) ? escaped : QStringLiteral("\\b") + escaped + QStringLiteral("\\b"));
        index->add(unicode::caseFolded(text), static_cast<int>(i));
        characters.push_back(unicode::graphemeCount(text));
        index->patternOrder.push_back(static_cast<int>(i));
    }
    index->link();
    // Longest first, so that at any position the longest term wins; equal
    // lengths keep the input order.
    std::ranges::stable_sort(
        index->patternOrder, std::ranges::greater {}, [&](int i) { return characters[static_cast<std::size_t>(i)]; });

    if (auto compiled = IcuRegex::compile(index->pattern(nullptr), patternOptions())) {
        m_regex = std::move(*compiled);
    }
    m_index = std::move(index);
}

QList<GlossaryTerm> GlossaryMatcher::hits(QStringView text) const
{
    if (!m_regex || text.isEmpty()) {
        return {};
    }
    const std::vector<bool> occurring = m_index->occurring(unicode::caseFolded(text), m_terms.size());
    const auto candidates = std::ranges::count(occurring, true);
    if (candidates == 0) {
        return {};
    }
    std::optional<IcuRegex> narrowed;
    if (candidates < m_terms.size()) {
        if (auto compiled = IcuRegex::compile(m_index->pattern(&occurring), patternOptions())) {
            narrowed = std::move(*compiled);
        }
    }
    const IcuRegex& regex = narrowed ? *narrowed : *m_regex;

    const std::vector<RegexMatch> matches = regex.allMatches(text);
    if (matches.empty()) {
        return {};
    }
    QSet<QString> found;
    for (const RegexMatch& match : matches) {
        found.insert(unicode::lowercased(text.sliced(match.start, match.length)));
    }
    QList<GlossaryTerm> result;
    for (qsizetype i = 0; i < m_terms.size(); ++i) {
        if (found.contains(m_index->lowercased[i])) {
            result.append(m_terms[i]);
        }
    }
    return result;
}

} // namespace qelt
