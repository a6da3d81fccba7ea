#pragma once

// One row of the user's glossary: a term that a model must render in a fixed
// way, or leave untouched when its translation is empty.

#include "QeltCore/Json.h"

#include <QString>

#include <expected>
#include <optional>

namespace qelt
{

struct GlossaryTerm {
    QString term; // as it occurs in source texts
    QString translation; // empty: leave the term untranslated and unchanged
    std::optional<QString> note; // the user's remark; no part in matching or prompts
    bool enabled = false; // only enabled terms take part in matching

    // {"term", "translation", "note", "enabled"}; "note" left out when absent.
    json::OrderedJson toJson() const;
    // "term", "translation" (strings) and "enabled" (Boolean) are required;
    // "note" may be missing or null.
    [[nodiscard]] static std::expected<GlossaryTerm, QString> fromJson(const json::OrderedJson& value);

    bool operator==(const GlossaryTerm&) const = default;
};

} // namespace qelt
