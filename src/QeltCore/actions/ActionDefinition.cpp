#include "QeltCore/actions/ActionDefinition.h"

#include "QeltCore/Strings.h"

namespace qelt
{

QString rawValue(BuiltinAction action)
{
    switch (action) {
    case BuiltinAction::translate:
        return QStringLiteral("translate");
    case BuiltinAction::rewrite:
        return QStringLiteral("rewrite");
    }
    return {};
}

std::optional<BuiltinAction> builtinActionFromRawValue(QStringView raw)
{
    for (BuiltinAction action : allBuiltinActions()) {
        if (raw == rawValue(action)) {
            return action;
        }
    }
    return std::nullopt;
}

QList<BuiltinAction> allBuiltinActions()
{
    return { BuiltinAction::translate, BuiltinAction::rewrite };
}

const char* defaultTitleSource(BuiltinAction action)
{
    switch (action) {
    case BuiltinAction::translate:
        return QT_TRANSLATE_NOOP("QeltCore", "翻译");
    case BuiltinAction::rewrite:
        return QT_TRANSLATE_NOOP("QeltCore", "改写");
    }
    return "";
}

QString defaultTitle(BuiltinAction action)
{
    return TrCore::tr(defaultTitleSource(action));
}

ActionIcon defaultIcon(BuiltinAction action)
{
    switch (action) {
    case BuiltinAction::translate:
        return ActionIcon::symbol(QStringLiteral("character.book.closed"));
    case BuiltinAction::rewrite:
        return ActionIcon::symbol(QStringLiteral("wand.and.sparkles"));
    }
    return ActionIcon::symbol(ActionIcon::fallbackSymbol);
}

ActionDefinition::Kind ActionDefinition::Kind::builtin(BuiltinAction action)
{
    return Kind { action };
}

ActionDefinition::Kind ActionDefinition::Kind::prompt(const PromptSpec& spec)
{
    return Kind { spec };
}

json::OrderedJson ActionDefinition::Kind::toJson() const
{
    json::OrderedJson object = json::OrderedJson::object();
    if (const auto* action = std::get_if<BuiltinAction>(&value)) {
        object["builtin"] = { { "_0", json::str(rawValue(*action)) } };
    } else {
        object["prompt"] = { { "_0", std::get<PromptSpec>(value).toJson() } };
    }
    return object;
}

actioncoding::Decoded<ActionDefinition::Kind> ActionDefinition::Kind::fromJson(const json::OrderedJson& object)
{
    using namespace actioncoding;
    const auto key = singleCaseKey(object, { "builtin", "prompt" });
    if (!key) {
        return std::unexpected(key.error());
    }
    const Json& payload = object.at(*key);
    if (*key == "builtin") {
        auto raw = requiredString(payload, "_0");
        if (!raw) {
            return std::unexpected(raw.error());
        }
        const auto action = builtinActionFromRawValue(*raw);
        if (!action) {
            return std::unexpected(
                error(QStringLiteral("Cannot initialize BuiltinAction from invalid String value %1").arg(*raw)));
        }
        return Kind::builtin(*action);
    }
    if (!payload.is_object() || !payload.contains("_0")) {
        return std::unexpected(error(QStringLiteral("No value associated with key \"_0\".")));
    }
    auto spec = PromptSpec::fromJson(payload.at("_0"));
    if (!spec) {
        return std::unexpected(spec.error());
    }
    return Kind::prompt(*spec);
}

std::optional<BuiltinAction> ActionDefinition::builtin() const
{
    if (const auto* action = std::get_if<BuiltinAction>(&kind.value)) {
        return *action;
    }
    return std::nullopt;
}

std::optional<PromptSpec> ActionDefinition::promptSpec() const
{
    if (const auto* spec = std::get_if<PromptSpec>(&kind.value)) {
        return *spec;
    }
    return std::nullopt;
}

bool ActionDefinition::isBuiltin() const
{
    return std::holds_alternative<BuiltinAction>(kind.value);
}

bool ActionDefinition::writesBack() const
{
    return builtin() == BuiltinAction::rewrite;
}

json::OrderedJson ActionDefinition::toJson() const
{
    json::OrderedJson object = json::OrderedJson::object();
    object["id"] = json::str(json::uuidString(id));
    object["title"] = json::str(title);
    object["icon"] = icon.toJson();
    object["kind"] = kind.toJson();
    if (serviceID) {
        object["serviceID"] = json::str(json::uuidString(*serviceID));
    }
    object["isEnabled"] = isEnabled;
    if (hint) {
        object["hint"] = json::str(*hint);
    }
    return object;
}

actioncoding::Decoded<ActionDefinition> ActionDefinition::fromJson(const json::OrderedJson& object)
{
    using namespace actioncoding;
    if (!object.is_object()) {
        return std::unexpected(error(QStringLiteral("Expected to decode an action object.")));
    }
    auto id = requiredUuid(object, "id");
    if (!id) {
        return std::unexpected(id.error());
    }
    auto title = requiredString(object, "title");
    if (!title) {
        return std::unexpected(title.error());
    }
    if (!object.contains("icon") || object.at("icon").is_null()) {
        return std::unexpected(error(QStringLiteral("No value associated with key \"icon\".")));
    }
    auto icon = ActionIcon::fromJson(object.at("icon"));
    if (!icon) {
        return std::unexpected(icon.error());
    }
    if (!object.contains("kind") || object.at("kind").is_null()) {
        return std::unexpected(error(QStringLiteral("No value associated with key \"kind\".")));
    }
    auto kind = Kind::fromJson(object.at("kind"));
    if (!kind) {
        return std::unexpected(kind.error());
    }
    auto serviceID = optionalUuid(object, "serviceID");
    if (!serviceID) {
        return std::unexpected(serviceID.error());
    }
    auto isEnabled = requiredBool(object, "isEnabled");
    if (!isEnabled) {
        return std::unexpected(isEnabled.error());
    }
    auto hint = optionalString(object, "hint");
    if (!hint) {
        return std::unexpected(hint.error());
    }
    return ActionDefinition { *id, *title, *icon, *kind, *serviceID, *isEnabled, *hint };
}

QList<ActionDefinition> ActionList::enabled(const QList<ActionDefinition>& actions)
{
    QList<ActionDefinition> result;
    for (const ActionDefinition& action : actions) {
        if (action.isEnabled) {
            result.append(action);
        }
    }
    return result;
}

std::optional<ActionDefinition> ActionList::action(const QList<ActionDefinition>& actions, const QString& id)
{
    const auto uuid = actioncoding::parseUuid(id);
    if (!uuid) {
        return std::nullopt;
    }
    for (const ActionDefinition& action : actions) {
        if (action.id == *uuid) {
            return action;
        }
    }
    return std::nullopt;
}

ActionList::Split ActionList::capsuleSlots(const QList<ActionDefinition>& actions, qsizetype limit)
{
    const QList<ActionDefinition> on = enabled(actions);
    const qsizetype cut = std::max<qsizetype>(0, limit);
    if (on.size() > cut) {
        return Split { on.first(cut), on.sliced(cut) };
    }
    return Split { on, {} };
}

} // namespace qelt
