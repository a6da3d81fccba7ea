#pragma once

// Finds glossary terms in a text. The enabled terms are compiled once into a
// single case-insensitive ICU pattern (longest first; whole words for terms
// without CJK characters), so a text is scanned once however large the
// glossary is. Immutable once built; hits() may run on any thread.

#include "QeltCore/IcuRegex.h"
#include "QeltCore/glossary/GlossaryTerm.h"

#include <QList>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

namespace qelt
{

class GlossaryMatcher
{
public:
    // Takes any list of terms; keeps the enabled ones with a non-empty term.
    explicit GlossaryMatcher(const QList<GlossaryTerm>& terms = {});

    // The terms that take part, in input order: the order hits are reported in.
    const QList<GlossaryTerm>& terms() const
    {
        return m_terms;
    }
    // Absent when there are no terms or the pattern did not compile.
    const std::optional<IcuRegex>& regex() const
    {
        return m_regex;
    }
    bool isEmpty() const
    {
        return m_terms.isEmpty();
    }

    // The terms found in the text, each once, in terms() order.
    QList<GlossaryTerm> hits(QStringView text) const;

private:
    struct Index;

    QList<GlossaryTerm> m_terms;
    std::optional<IcuRegex> m_regex;
    // Lower-cased terms, pattern pieces and the case-folded term automaton;
    // shared between copies, never changed after construction.
    std::shared_ptr<const Index> m_index;
};

} // namespace qelt
