#include "QeltCore/actions/RewriteProfile.h"

#include "QeltCore/actions/RewriteProfileCatalog.h"

namespace qelt
{

QString RewriteProfile::title() const
{
    if (customTitle) {
        return *customTitle;
    }
    return RewriteProfileCatalog::defaultTitle(id);
}

QString RewriteProfile::instructionFor(TranslationLanguage language) const
{
    return QString(instruction).replace(RewriteProfileCatalog::languagePlaceholder, promptName(language));
}

json::OrderedJson RewriteProfile::toJson() const
{
    json::OrderedJson object = json::OrderedJson::object();
    object["id"] = json::str(id);
    object["instruction"] = json::str(instruction);
    object["icon"] = icon.toJson();
    object["isBuiltin"] = isBuiltin;
    object["isEnabled"] = isEnabled;
    object["isPinnedToPrimary"] = isPinnedToPrimary;
    if (customTitle) {
        object["customTitle"] = json::str(*customTitle);
    }
    return object;
}

actioncoding::Decoded<RewriteProfile> RewriteProfile::fromJson(const json::OrderedJson& object)
{
    using namespace actioncoding;
    auto id = requiredString(object, "id");
    if (!id) {
        return std::unexpected(id.error());
    }
    auto instruction = requiredString(object, "instruction");
    if (!instruction) {
        return std::unexpected(instruction.error());
    }
    if (!object.contains("icon") || object.at("icon").is_null()) {
        return std::unexpected(error(QStringLiteral("No value associated with key \"icon\".")));
    }
    auto icon = ActionIcon::fromJson(object.at("icon"));
    if (!icon) {
        return std::unexpected(icon.error());
    }
    auto isBuiltin = requiredBool(object, "isBuiltin");
    if (!isBuiltin) {
        return std::unexpected(isBuiltin.error());
    }
    auto isEnabled = requiredBool(object, "isEnabled");
    if (!isEnabled) {
        return std::unexpected(isEnabled.error());
    }
    auto isPinned = requiredBool(object, "isPinnedToPrimary");
    if (!isPinned) {
        return std::unexpected(isPinned.error());
    }
    auto customTitle = optionalString(object, "customTitle");
    if (!customTitle) {
        return std::unexpected(customTitle.error());
    }
    return RewriteProfile { *id, *instruction, *icon, *isBuiltin, *isEnabled, *isPinned, *customTitle };
}

} // namespace qelt
