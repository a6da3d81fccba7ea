#pragma once

// One tone in which a Chinese draft is rewritten into the target language (to
// a superior, a peer, a client, a business e-mail, a LinkedIn, X or Reddit
// post). The instruction may name the output language through "{{目标语言}}".

#include "QeltCore/actions/ActionCoding.h"
#include "QeltCore/actions/ActionIcon.h"
#include "QeltCore/language/TranslationLanguage.h"

#include <QString>

#include <optional>

namespace qelt
{

struct RewriteProfile {
    QString id;
    QString instruction;
    ActionIcon icon;
    bool isBuiltin = false;
    bool isEnabled = true;
    bool isPinnedToPrimary = false;
    std::optional<QString> customTitle;

    // The custom title when present (also an empty one), else the catalog's
    // default title for the identifier.
    QString title() const;

    // The instruction with every "{{目标语言}}" replaced by the language's
    // prompt name (plain, case-sensitive, all occurrences).
    QString instructionFor(TranslationLanguage language) const;

    json::OrderedJson toJson() const;
    static actioncoding::Decoded<RewriteProfile> fromJson(const json::OrderedJson& object);

    bool operator==(const RewriteProfile&) const = default;
};

} // namespace qelt
