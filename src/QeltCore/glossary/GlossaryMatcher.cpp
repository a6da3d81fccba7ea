#include "QeltCore/glossary/GlossaryMatcher.h"

#include "QeltCore/Unicode.h"
#include "QeltCore/context/LanguageHeuristic.h"

#include <QSet>

#include <algorithm>
#include <ranges>

namespace qelt {

namespace {

bool holdsCJK(QStringView text)
{
    const auto scalars = unicode::scalars(text);
    return std::ranges::any_of(scalars, LanguageHeuristic::isCJK);
}

} // namespace

GlossaryMatcher::GlossaryMatcher(const QList<GlossaryTerm>& terms)
{
    for (const GlossaryTerm& term : terms) {
        if (term.enabled && !term.term.isEmpty()) {
            m_terms.append(term);
            m_lowercasedTerms.append(unicode::lowercased(term.term));
        }
    }
    if (m_terms.isEmpty()) {
        return;
    }

    // Longest first, so that at any position the longest term wins; equal
    // lengths keep the input order.
    struct Piece {
        qsizetype characters;
        const GlossaryTerm* term;
    };
    std::vector<Piece> pieces;
    pieces.reserve(static_cast<std::size_t>(m_terms.size()));
    for (const GlossaryTerm& term : std::as_const(m_terms)) {
        pieces.push_back({unicode::graphemeCount(term.term), &term});
    }
    std::ranges::stable_sort(pieces, std::ranges::greater{}, &Piece::characters);

    QString pattern;
    for (const Piece& piece : pieces) {
        if (!pattern.isEmpty()) {
            pattern += u'|';
        }
        const QString escaped = IcuRegex::escape(piece.term->term);
        // Han, kana and Hangul are word characters for \b, so a boundary
        // would keep a CJK term from matching inside a longer CJK word.
        if (holdsCJK(piece.term->term)) {
            pattern += escaped;
        } else {
            pattern += QStringLiteral("\\b") + escaped + QStringLiteral("\\b");
        }
    }

    RegexOptions options;
    options.caseInsensitive = true;
    if (auto compiled = IcuRegex::compile(pattern, options)) {
        m_regex = std::move(*compiled);
    }
}

QList<GlossaryTerm> GlossaryMatcher::hits(QStringView text) const
{
    if (!m_regex || text.isEmpty()) {
        return {};
    }
    const std::vector<RegexMatch> matches = m_regex->allMatches(text);
    if (matches.empty()) {
        return {};
    }
    QSet<QString> found;
    for (const RegexMatch& match : matches) {
        found.insert(unicode::lowercased(text.sliced(match.start, match.length)));
    }
    QList<GlossaryTerm> result;
    for (qsizetype i = 0; i < m_terms.size(); ++i) {
        if (found.contains(m_lowercasedTerms[i])) {
            result.append(m_terms[i]);
        }
    }
    return result;
}

} // namespace qelt
