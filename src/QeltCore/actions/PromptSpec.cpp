#include "QeltCore/actions/PromptSpec.h"

#include "QeltCore/Unicode.h"

#include <QStringList>

namespace qelt
{

bool PromptSpec::usesPlaceholder() const
{
    return instruction.contains(selectionPlaceholder);
}

Prompt PromptSpec::prompt(
    const QString& selection, const QString& constraint, const std::optional<QString>& glossary) const
{
    QStringList systemParts;
    QString user;
    if (usesPlaceholder()) {
        // QString::replace scans the original text only, so a selection that
        // itself holds the placeholder is inserted as it is.
        user = QString(instruction).replace(selectionPlaceholder, selection);
    } else {
        systemParts.append(instruction);
        user = selection;
    }
    if (outputHint && !unicode::trimmed(*outputHint).isEmpty()) {
        systemParts.append(*outputHint);
    }
    if (glossary) {
        systemParts.append(*glossary);
    }
    systemParts.append(constraint);
    return Prompt { systemParts.join(QStringLiteral("\n\n")), user };
}

json::OrderedJson PromptSpec::toJson() const
{
    json::OrderedJson object = json::OrderedJson::object();
    object["instruction"] = json::str(instruction);
    if (outputHint) {
        object["outputHint"] = json::str(*outputHint);
    }
    return object;
}

actioncoding::Decoded<PromptSpec> PromptSpec::fromJson(const json::OrderedJson& object)
{
    using namespace actioncoding;
    auto instruction = requiredString(object, "instruction");
    if (!instruction) {
        return std::unexpected(instruction.error());
    }
    auto hint = optionalString(object, "outputHint");
    if (!hint) {
        return std::unexpected(hint.error());
    }
    return PromptSpec { *instruction, *hint };
}

} // namespace qelt
