#include "QeltLLM/ServiceSettings.h"

#include "QeltCore/Json.h"
#include "QeltCore/Unicode.h"

#include <QRegularExpression>

namespace qelt
{

namespace
{

using Json = json::OrderedJson;

// A UUID in its text form: 8-4-4-4-12 hexadecimal digits, nothing else.
std::optional<QUuid> strictUuid(const Json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString text = json::qstr(value.get<std::string>());
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    return QUuid::fromString(text);
}

std::optional<QString> stringAt(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return json::qstr(it->get<std::string>());
}

// Absent and null both mean "not there"; anything else must be the right type.
bool isAbsent(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() || it->is_null();
}

std::expected<ServiceInstance, QString> readInstance(const Json& object)
{
    if (!object.is_object()) {
        return std::unexpected(QStringLiteral("an instance is not an object"));
    }
    ServiceInstance instance;
    auto it = object.find("id");
    const auto id = it == object.end() ? std::nullopt : strictUuid(*it);
    if (!id) {
        return std::unexpected(QStringLiteral("instance \"id\" is not a UUID"));
    }
    instance.id = *id;
    const auto name = stringAt(object, "name");
    if (!name) {
        return std::unexpected(QStringLiteral("instance \"name\" missing"));
    }
    instance.name = *name;
    if (!isAbsent(object, "presetID")) {
        const auto presetID = stringAt(object, "presetID");
        if (!presetID) {
            return std::unexpected(QStringLiteral("instance \"presetID\" is not text"));
        }
        instance.presetID = *presetID;
    }
    it = object.find("isCustomized");
    if (it == object.end() || !it->is_boolean()) {
        return std::unexpected(QStringLiteral("instance \"isCustomized\" missing"));
    }
    instance.isCustomized = it->get<bool>();
    const auto kindText = stringAt(object, "kind");
    const auto kind = kindText ? providerKindFromRawValue(*kindText) : std::nullopt;
    if (!kind) {
        return std::unexpected(QStringLiteral("instance \"kind\" unknown"));
    }
    instance.kind = *kind;
    const auto urlText = stringAt(object, "baseURL");
    const QUrl url = urlText ? QUrl(*urlText, QUrl::StrictMode) : QUrl();
    if (!urlText || urlText->isEmpty() || !url.isValid()) {
        return std::unexpected(QStringLiteral("instance \"baseURL\" is not an address"));
    }
    instance.baseURL = url;
    const auto model = stringAt(object, "model");
    if (!model) {
        return std::unexpected(QStringLiteral("instance \"model\" missing"));
    }
    instance.model = *model;
    return instance;
}

std::expected<ServiceRouting, QString> readRouting(const Json& object)
{
    if (!object.is_object()) {
        return std::unexpected(QStringLiteral("\"routing\" is not an object"));
    }
    ServiceRouting routing;
    if (!isAbsent(object, "defaultID")) {
        const auto id = strictUuid(object["defaultID"]);
        if (!id) {
            return std::unexpected(QStringLiteral("\"defaultID\" is not a UUID"));
        }
        routing.defaultID = *id;
    }
    auto it = object.find("overrides");
    if (it == object.end() || !it->is_array()) {
        return std::unexpected(QStringLiteral("\"overrides\" missing"));
    }
    const Json& pairs = *it;
    if (pairs.size() % 2 != 0) {
        return std::unexpected(QStringLiteral("\"overrides\" has an odd number of elements"));
    }
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const QString channelText = pairs[i].is_string() ? json::qstr(pairs[i].get<std::string>()) : QString();
        const std::optional<ServiceChannel> channel = serviceChannelFromRawValue(channelText);
        const std::optional<QUuid> id = strictUuid(pairs[i + 1]);
        if (!channel.has_value() || !id.has_value()) {
            return std::unexpected(QStringLiteral("\"overrides\" holds an unknown channel or no UUID"));
        }
        // A channel named twice: the later pair wins.
        routing.overrides.insert_or_assign(channel.value(), id.value());
    }
    return routing;
}

} // namespace

std::optional<ServiceInstance> ServiceSettings::instance(const std::optional<QUuid>& id) const
{
    if (!id) {
        return std::nullopt;
    }
    for (const ServiceInstance& candidate : instances) {
        if (candidate.id == *id) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<ServiceInstance> ServiceSettings::instance(ServiceChannel channel) const
{
    if (auto it = routing.overrides.find(channel); it != routing.overrides.end()) {
        if (auto found = instance(std::optional(it->second))) {
            return found;
        }
    }
    if (auto found = instance(routing.defaultID)) {
        return found;
    }
    if (!instances.isEmpty()) {
        return instances.first();
    }
    return std::nullopt;
}

std::optional<ServiceInstance> ServiceSettings::defaultInstance() const
{
    if (auto found = instance(routing.defaultID)) {
        return found;
    }
    if (!instances.isEmpty()) {
        return instances.first();
    }
    return std::nullopt;
}

void ServiceSettings::remove(const QUuid& id)
{
    instances.removeIf([&](const ServiceInstance& candidate) { return candidate.id == id; });
    if (routing.defaultID == id) {
        // The default passes to the first service that can serve every channel:
        // a translate-only service as default would receive rewrites.
        routing.defaultID.reset();
        for (const ServiceInstance& candidate : instances) {
            if (canBeDefault(candidate.kind)) {
                routing.defaultID = candidate.id;
                break;
            }
        }
    }
    std::erase_if(routing.overrides, [&](const auto& entry) { return entry.second == id; });
}

QString ServiceSettings::uniqueName(const QString& base) const
{
    auto taken = [&](const QString& name) {
        for (const ServiceInstance& candidate : instances) {
            if (unicode::canonicallyEqual(candidate.name, name)) {
                return true;
            }
        }
        return false;
    };
    if (!taken(base)) {
        return base;
    }
    for (int counter = 2;; ++counter) {
        const QString name = base + QLatin1Char(' ') + QString::number(counter);
        if (!taken(name)) {
            return name;
        }
    }
}

QByteArray ServiceSettings::toJson() const
{
    Json document = Json::object();
    Json list = Json::array();
    for (const ServiceInstance& instance : instances) {
        Json object = Json::object();
        object["id"] = json::str(json::uuidString(instance.id));
        object["name"] = json::str(instance.name);
        if (instance.presetID) {
            object["presetID"] = json::str(*instance.presetID);
        }
        object["isCustomized"] = instance.isCustomized;
        object["kind"] = json::str(rawValue(instance.kind));
        object["baseURL"] = json::str(instance.baseURL.toString(QUrl::FullyEncoded));
        object["model"] = json::str(instance.model);
        list.push_back(std::move(object));
    }
    document["instances"] = std::move(list);
    Json routingObject = Json::object();
    if (routing.defaultID) {
        routingObject["defaultID"] = json::str(json::uuidString(*routing.defaultID));
    }
    Json pairs = Json::array();
    for (const auto& [channel, id] : routing.overrides) {
        pairs.push_back(json::str(rawValue(channel)));
        pairs.push_back(json::str(json::uuidString(id)));
    }
    routingObject["overrides"] = std::move(pairs);
    document["routing"] = std::move(routingObject);
    return json::dump(document);
}

std::expected<ServiceSettings, QString> ServiceSettings::fromJson(const QByteArray& bytes)
{
    const auto document = json::parse(bytes);
    if (!document || !document->is_object()) {
        return std::unexpected(QStringLiteral("not a JSON object"));
    }
    auto instancesIt = document->find("instances");
    if (instancesIt == document->end() || !instancesIt->is_array()) {
        return std::unexpected(QStringLiteral("\"instances\" missing"));
    }
    ServiceSettings settings;
    for (const Json& object : *instancesIt) {
        auto instance = readInstance(object);
        if (!instance) {
            return std::unexpected(instance.error());
        }
        settings.instances.append(std::move(*instance));
    }
    auto routingIt = document->find("routing");
    if (routingIt == document->end()) {
        return std::unexpected(QStringLiteral("\"routing\" missing"));
    }
    auto routing = readRouting(*routingIt);
    if (!routing) {
        return std::unexpected(routing.error());
    }
    settings.routing = std::move(*routing);
    return settings;
}

} // namespace qelt
