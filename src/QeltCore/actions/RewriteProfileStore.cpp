#include "QeltCore/actions/RewriteProfileStore.h"

#include "QeltCore/actions/RewriteProfileCatalog.h"

#include <QSet>

namespace qelt
{

namespace
{

using actioncoding::Decoded;
using actioncoding::error;

Decoded<QStringList> optionalTextList(const json::OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return QStringList();
    }
    if (!it->is_array()) {
        return std::unexpected(
            error(QStringLiteral("Expected to decode Array for key \"%1\".").arg(QString::fromUtf8(key))));
    }
    QStringList list;
    for (const auto& element : *it) {
        if (!element.is_string()) {
            return std::unexpected(
                error(QStringLiteral("Expected to decode String in \"%1\".").arg(QString::fromUtf8(key))));
        }
        list.append(json::qstr(element.get_ref<const std::string&>()));
    }
    return list;
}

json::OrderedJson textList(const QStringList& list)
{
    json::OrderedJson array = json::OrderedJson::array();
    for (const QString& text : list) {
        array.push_back(json::str(text));
    }
    return array;
}

} // namespace

json::OrderedJson RewriteProfileStore::Archive::toJson() const
{
    json::OrderedJson iconMap = json::OrderedJson::object();
    for (const auto& [id, symbol] : icons) {
        iconMap[json::str(id)] = json::str(symbol);
    }
    return json::OrderedJson { { "version", version }, { "order", textList(order) }, { "disabled", textList(disabled) },
        { "pinned", textList(pinned) }, { "icons", std::move(iconMap) } };
}

Decoded<RewriteProfileStore::Archive> RewriteProfileStore::Archive::fromJson(const json::OrderedJson& object)
{
    if (!object.is_object()) {
        return std::unexpected(error(QStringLiteral("Expected to decode Dictionary.")));
    }
    Archive archive;
    if (const auto it = object.find("version"); it != object.end() && !it->is_null()) {
        auto version = actioncoding::requiredInteger(object, "version");
        if (!version) {
            return std::unexpected(version.error());
        }
        archive.version = *version;
    }
    auto order = optionalTextList(object, "order");
    auto disabled = optionalTextList(object, "disabled");
    auto pinned = optionalTextList(object, "pinned");
    for (const auto* list : { &order, &disabled, &pinned }) {
        if (!*list) {
            return std::unexpected(list->error());
        }
    }
    archive.order = *order;
    archive.disabled = *disabled;
    archive.pinned = *pinned;
    if (const auto it = object.find("icons"); it != object.end() && !it->is_null()) {
        if (!it->is_object()) {
            return std::unexpected(error(QStringLiteral("Expected to decode Dictionary for key \"icons\".")));
        }
        for (const auto& [id, symbol] : it->items()) {
            if (!symbol.is_string()) {
                return std::unexpected(error(QStringLiteral("Expected to decode String in \"icons\".")));
            }
            archive.icons[json::qstr(id)] = json::qstr(symbol.get_ref<const std::string&>());
        }
    }
    return archive;
}

RewriteProfileStore::RewriteProfileStore(UserDefaults& defaults)
    : m_defaults(&defaults)
{
}

RewriteProfileStore::Archive RewriteProfileStore::storedArchive() const
{
    const auto bytes = m_defaults->data(key);
    if (!bytes) {
        return Archive {};
    }
    const auto parsed = json::parse(*bytes);
    if (!parsed) {
        return Archive {};
    }
    auto archive = Archive::fromJson(*parsed);
    return archive ? *archive : Archive {};
}

QList<RewriteProfile> RewriteProfileStore::load() const
{
    const Archive archive = storedArchive();
    const QSet<QString> disabled(archive.disabled.begin(), archive.disabled.end());
    const QSet<QString> pinned(archive.pinned.begin(), archive.pinned.end());
    const QList<RewriteProfile>& builtins = RewriteProfileCatalog::builtins();

    QList<RewriteProfile> result;
    QSet<QString> placed;
    auto place = [&](const RewriteProfile& builtin) {
        RewriteProfile profile = builtin;
        profile.isEnabled = !disabled.contains(profile.id);
        profile.isPinnedToPrimary = pinned.contains(profile.id);
        if (const auto icon = archive.icons.find(profile.id); icon != archive.icons.end()) {
            profile.icon = ActionIcon::symbol(icon->second);
        }
        placed.insert(profile.id);
        result.append(profile);
    };
    for (const QString& id : archive.order) {
        if (placed.contains(id)) {
            continue;
        }
        if (const auto builtin = RewriteProfileCatalog::profile(id)) {
            place(*builtin);
        }
    }
    for (const RewriteProfile& builtin : builtins) {
        if (!placed.contains(builtin.id)) {
            place(builtin);
        }
    }
    return result;
}

void RewriteProfileStore::save(const QList<RewriteProfile>& profiles) const
{
    Archive archive;
    for (const RewriteProfile& profile : profiles) {
        archive.order.append(profile.id);
        if (!profile.isEnabled) {
            archive.disabled.append(profile.id);
        }
        if (profile.isPinnedToPrimary) {
            archive.pinned.append(profile.id);
        }
        const QString symbol = profile.icon.symbolName();
        const auto builtin = RewriteProfileCatalog::profile(profile.id);
        if (!builtin || symbol != builtin->icon.symbolName()) {
            archive.icons[profile.id] = symbol;
        }
    }
    m_defaults->setData(key, json::dump(archive.toJson()));
}

} // namespace qelt
