#include "QeltCore/actions/ActionStore.h"

#include "QeltCore/Log.h"
#include "QeltCore/actions/ActionCatalog.h"

namespace qelt
{

json::OrderedJson ActionStore::Archive::toJson() const
{
    json::OrderedJson list = json::OrderedJson::array();
    for (const ActionDefinition& action : actions) {
        list.push_back(action.toJson());
    }
    return json::OrderedJson { { "version", version }, { "actions", std::move(list) } };
}

actioncoding::Decoded<ActionStore::Archive> ActionStore::Archive::fromJson(const json::OrderedJson& object)
{
    using namespace actioncoding;
    auto version = requiredInteger(object, "version");
    if (!version) {
        return std::unexpected(version.error());
    }
    const auto it = object.find("actions");
    if (it == object.end() || it->is_null()) {
        return std::unexpected(error(QStringLiteral("No value associated with key \"actions\".")));
    }
    if (!it->is_array()) {
        return std::unexpected(error(QStringLiteral("Expected to decode Array for key \"actions\".")));
    }
    Archive archive;
    archive.version = *version;
    for (std::size_t index = 0; index < it->size(); ++index) {
        auto action = ActionDefinition::fromJson(it->at(index));
        if (!action) {
            return std::unexpected(error(QStringLiteral("actions[%1]: %2").arg(index).arg(action.error().message)));
        }
        archive.actions.append(*action);
    }
    return archive;
}

actioncoding::Decoded<ActionStore::Archive> ActionStore::Archive::decode(const QByteArray& bytes)
{
    const auto parsed = json::parse(bytes);
    if (!parsed) {
        return std::unexpected(actioncoding::error(QStringLiteral("The data is not valid JSON.")));
    }
    return fromJson(*parsed);
}

ActionStore::ActionStore(UserDefaults& defaults)
    : m_defaults(&defaults)
{
}

ActionStore::LoadResult ActionStore::load() const
{
    // Only an absent key counts as a fresh installation. Anything stored that
    // cannot be read stays untouched, so the user's list can still be
    // recovered, and this run works with the seed without saving it.
    if (m_defaults->contains(key)) {
        const auto bytes = m_defaults->data(key);
        const auto archive = bytes ? Archive::decode(*bytes)
                                   : actioncoding::Decoded<Archive>(std::unexpected(
                                       actioncoding::error(QStringLiteral("The stored value is not a data value."))));
        if (!archive) {
            log::write(QStringLiteral("动作列表无法读取，本次使用默认动作，已存内容保持不变：%1")
                           .arg(archive.error().description()));
            return LoadResult { ActionCatalog::seed(), false, true };
        }
        if (!archive->actions.isEmpty()) {
            QList<ActionDefinition> result = repaired(archive->actions);
            if (result != archive->actions) {
                save(result);
            }
            // The titles the product gave, in the language of this run: the
            // stored text stays as it was until the list is saved again.
            return LoadResult { ActionCatalog::withTitlesInInterfaceLanguage(result), false };
        }
    }
    QList<ActionDefinition> seed = ActionCatalog::seed();
    save(seed);
    return LoadResult { seed, true };
}

void ActionStore::save(const QList<ActionDefinition>& actions) const
{
    m_defaults->setData(key, json::dump(Archive { 1, actions }.toJson()));
}

std::map<BuiltinAction, QUuid> ActionStore::legacyBuiltinServiceIDs() const
{
    std::map<BuiltinAction, QUuid> services;
    const auto bytes = m_defaults->data(key);
    if (!bytes) {
        return services;
    }
    const auto archive = Archive::decode(*bytes);
    if (!archive) {
        return services;
    }
    for (const ActionDefinition& action : archive->actions) {
        const auto builtin = action.builtin();
        if (builtin && action.serviceID && !services.contains(*builtin)) {
            services.emplace(*builtin, *action.serviceID);
        }
    }
    return services;
}

std::optional<QUuid> ActionStore::resolvedServiceID(const ActionDefinition& action, const QSet<QUuid>& ids)
{
    if (action.isBuiltin() || !action.serviceID || !ids.contains(*action.serviceID)) {
        return std::nullopt;
    }
    return action.serviceID;
}

QList<ActionDefinition> ActionStore::repaired(const QList<ActionDefinition>& actions)
{
    QSet<QUuid> seenIDs;
    QList<BuiltinAction> keptBuiltins;
    QList<ActionDefinition> result;
    for (const ActionDefinition& action : actions) {
        if (seenIDs.contains(action.id)) {
            continue;
        }
        seenIDs.insert(action.id);
        if (const auto builtin = action.builtin()) {
            if (keptBuiltins.contains(*builtin)) {
                continue;
            }
            keptBuiltins.append(*builtin);
            ActionDefinition kept = action;
            kept.serviceID.reset();
            result.append(kept);
            continue;
        }
        result.append(action);
    }
    for (BuiltinAction builtin : allBuiltinActions()) {
        if (!keptBuiltins.contains(builtin)) {
            result.append(ActionDefinition { json::newUuid(), defaultTitle(builtin), defaultIcon(builtin),
                ActionDefinition::Kind::builtin(builtin), std::nullopt, true, std::nullopt });
        }
    }
    return result;
}

} // namespace qelt
