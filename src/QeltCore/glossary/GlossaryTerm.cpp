#include "QeltCore/glossary/GlossaryTerm.h"

namespace qelt
{

json::OrderedJson GlossaryTerm::toJson() const
{
    json::OrderedJson object = json::OrderedJson::object();
    object["term"] = json::str(term);
    object["translation"] = json::str(translation);
    if (note) {
        object["note"] = json::str(*note);
    }
    object["enabled"] = enabled;
    return object;
}

std::expected<GlossaryTerm, QString> GlossaryTerm::fromJson(const json::OrderedJson& value)
{
    if (!value.is_object()) {
        return std::unexpected(QStringLiteral("glossary term: expected an object"));
    }
    GlossaryTerm result;
    for (auto [key, field] : { std::pair { "term", &result.term }, std::pair { "translation", &result.translation } }) {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_string()) {
            return std::unexpected(
                QStringLiteral("glossary term: \"%1\" must be a string").arg(QLatin1StringView(key)));
        }
        *field = json::qstr(it->get_ref<const std::string&>());
    }
    const auto enabled = value.find("enabled");
    if (enabled == value.end() || !enabled->is_boolean()) {
        return std::unexpected(QStringLiteral("glossary term: \"enabled\" must be a Boolean"));
    }
    result.enabled = enabled->get<bool>();
    if (const auto note = value.find("note"); note != value.end() && !note->is_null()) {
        if (!note->is_string()) {
            return std::unexpected(QStringLiteral("glossary term: \"note\" must be a string"));
        }
        result.note = json::qstr(note->get_ref<const std::string&>());
    }
    return result;
}

} // namespace qelt
