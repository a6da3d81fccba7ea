#include "QeltCore/actions/ActionIcon.h"

namespace qelt
{

ActionIcon ActionIcon::symbol(const QString& name)
{
    return ActionIcon { Symbol { name } };
}

ActionIcon ActionIcon::file(const QString& name, bool isTemplate)
{
    return ActionIcon { File { name, isTemplate } };
}

bool ActionIcon::isSymbol() const
{
    return std::holds_alternative<Symbol>(value);
}

bool ActionIcon::isFile() const
{
    return std::holds_alternative<File>(value);
}

QString ActionIcon::symbolName() const
{
    if (const auto* symbol = std::get_if<Symbol>(&value); symbol && !symbol->name.isEmpty()) {
        return symbol->name;
    }
    return fallbackSymbol;
}

std::optional<QString> ActionIcon::fileName() const
{
    if (const auto* file = std::get_if<File>(&value)) {
        return file->name;
    }
    return std::nullopt;
}

bool ActionIcon::isTemplate() const
{
    const auto* file = std::get_if<File>(&value);
    return file && file->isTemplate;
}

bool ActionIcon::isAcceptedFileName(const QString& name)
{
    return json::isUuidPngFileName(name);
}

json::OrderedJson ActionIcon::toJson() const
{
    json::OrderedJson object = json::OrderedJson::object();
    if (const auto* symbol = std::get_if<Symbol>(&value)) {
        object["symbol"] = { { "_0", json::str(symbol->name) } };
    } else {
        const auto& file = std::get<File>(value);
        object["file"] = { { "name", json::str(file.name) }, { "template", file.isTemplate } };
    }
    return object;
}

actioncoding::Decoded<ActionIcon> ActionIcon::fromJson(const json::OrderedJson& object)
{
    using namespace actioncoding;
    const auto key = singleCaseKey(object, { "symbol", "file" });
    if (!key) {
        return std::unexpected(key.error());
    }
    const Json& payload = object.at(*key);
    if (*key == "symbol") {
        auto name = requiredString(payload, "_0");
        if (!name) {
            return std::unexpected(name.error());
        }
        return ActionIcon::symbol(*name);
    }
    auto name = requiredString(payload, "name");
    if (!name) {
        return std::unexpected(name.error());
    }
    auto isTemplate = requiredBool(payload, "template");
    if (!isTemplate) {
        return std::unexpected(isTemplate.error());
    }
    if (!isAcceptedFileName(*name)) {
        return std::unexpected(error(QStringLiteral("Icon file name is not an imported image name.")));
    }
    return ActionIcon::file(*name, *isTemplate);
}

} // namespace qelt
