#pragma once

// Finds glossary terms in a text. The enabled terms are compiled once into a
// trie over their case-folded text, so a text is scanned in one pass however
// large the glossary is: at each place the longest term that starts there
// wins, and the scan goes on after it.
//
// Matching ignores letter case and treats any run of white space (spaces, a
// no-break space, a line break) as one space. A term whose first or last
// character is a letter or digit of an alphabetic script (Latin, Greek,
// Cyrillic, …) must not touch another such character there, so "cat" is not
// found in "concatenate"; Chinese, Japanese and Korean characters are no
// letters for that, so "Qelt" is found in "用Qelt翻译", and a term that begins
// or ends with punctuation ("C++", ".NET") has no boundary on that side.
// Immutable once built; hits() may run on any thread.

#include "QeltCore/glossary/GlossaryTerm.h"

#include <QList>
#include <QStringList>
#include <QStringView>

#include <memory>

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
    bool isEmpty() const
    {
        return m_terms.isEmpty();
    }

    // The terms found in the text, each once, in terms() order. A match counts
    // for the terms whose lower-cased text (white space runs made one space)
    // equals the lower-cased text matched.
    QList<GlossaryTerm> hits(QStringView text) const;

private:
    struct Index;

    QList<GlossaryTerm> m_terms;
    // The trie and the terms' compared forms; shared between copies, never
    // changed after construction.
    std::shared_ptr<const Index> m_index;
};

} // namespace qelt
