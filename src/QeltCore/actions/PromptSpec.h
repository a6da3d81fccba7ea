#pragma once

// What a custom prompt action asks of a model: the user's own instruction and
// an optional hint about the form of the output. The instruction may mark where
// the selected text belongs with "{{选中文本}}"; without that mark the selection
// alone is the user text and the instruction goes to the system text.

#include "QeltCore/actions/ActionCoding.h"
#include "QeltCore/prompt/Prompt.h"

#include <QString>

#include <optional>

namespace qelt
{

struct PromptSpec {
    QString instruction;
    std::optional<QString> outputHint;

    static inline const QString selectionPlaceholder = QStringLiteral("{{选中文本}}");

    bool usesPlaceholder() const;

    // `constraint` is the caller's fixed output constraint, appended last;
    // `glossary` is the glossary section, absent when no term applies.
    Prompt prompt(const QString& selection, const QString& constraint, const std::optional<QString>& glossary) const;

    json::OrderedJson toJson() const;
    static actioncoding::Decoded<PromptSpec> fromJson(const json::OrderedJson& object);

    bool operator==(const PromptSpec&) const = default;
};

} // namespace qelt
