#include "QeltCore/actions/ActionCoding.h"

namespace qelt
{

QString ActionDecodingError::description() const
{
    return message;
}

namespace actioncoding
{

ActionDecodingError error(const QString& message)
{
    return ActionDecodingError { message };
}

QString invalidKeyCountMessage()
{
    return QStringLiteral("Invalid number of keys found, expected one.");
}

std::optional<QUuid> parseUuid(const QString& text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') {
                return std::nullopt;
            }
            continue;
        }
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex) {
            return std::nullopt;
        }
    }
    // The nil identifier is a well-formed identifier too.
    return QUuid::fromString(text);
}

namespace
{

QString keyName(const char* key)
{
    return QString::fromUtf8(key);
}

ActionDecodingError missingKey(const char* key)
{
    return error(QStringLiteral("No value associated with key \"%1\".").arg(keyName(key)));
}

ActionDecodingError wrongType(const char* key, const char* expected)
{
    return error(
        QStringLiteral("Expected to decode %1 for key \"%2\".").arg(QString::fromUtf8(expected), keyName(key)));
}

} // namespace

Decoded<QString> requiredString(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return std::unexpected(error(QStringLiteral("Expected an object.")));
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::unexpected(missingKey(key));
    }
    if (!it->is_string()) {
        return std::unexpected(wrongType(key, "String"));
    }
    return json::qstr(it->get_ref<const std::string&>());
}

Decoded<bool> requiredBool(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return std::unexpected(error(QStringLiteral("Expected an object.")));
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::unexpected(missingKey(key));
    }
    if (!it->is_boolean()) {
        return std::unexpected(wrongType(key, "Bool"));
    }
    return it->get<bool>();
}

Decoded<std::optional<QString>> optionalString(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return std::unexpected(error(QStringLiteral("Expected an object.")));
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::optional<QString>();
    }
    if (!it->is_string()) {
        return std::unexpected(wrongType(key, "String"));
    }
    return std::optional<QString>(json::qstr(it->get_ref<const std::string&>()));
}

Decoded<QUuid> requiredUuid(const Json& object, const char* key)
{
    auto text = requiredString(object, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    const auto uuid = parseUuid(*text);
    if (!uuid) {
        return std::unexpected(error(
            QStringLiteral("Attempted to decode UUID from invalid UUID string for key \"%1\".").arg(keyName(key))));
    }
    return *uuid;
}

Decoded<std::optional<QUuid>> optionalUuid(const Json& object, const char* key)
{
    auto text = optionalString(object, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (!text->has_value()) {
        return std::optional<QUuid>();
    }
    const auto uuid = parseUuid(**text);
    if (!uuid) {
        return std::unexpected(error(
            QStringLiteral("Attempted to decode UUID from invalid UUID string for key \"%1\".").arg(keyName(key))));
    }
    return std::optional<QUuid>(*uuid);
}

Decoded<qint64> requiredInteger(const Json& object, const char* key)
{
    if (!object.is_object()) {
        return std::unexpected(error(QStringLiteral("Expected an object.")));
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::unexpected(missingKey(key));
    }
    if (it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::unexpected(wrongType(key, "Int"));
        }
        return it->get<qint64>();
    }
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (value == static_cast<double>(static_cast<qint64>(value)) && value > -9.2e18 && value < 9.2e18) {
            return static_cast<qint64>(value);
        }
    }
    return std::unexpected(wrongType(key, "Int"));
}

Decoded<std::string> singleCaseKey(const Json& object, std::initializer_list<const char*> caseKeys)
{
    if (!object.is_object()) {
        return std::unexpected(error(QStringLiteral("Expected an object.")));
    }
    std::optional<std::string> found;
    for (const char* key : caseKeys) {
        if (object.contains(key)) {
            if (found) {
                return std::unexpected(error(invalidKeyCountMessage()));
            }
            found = key;
        }
    }
    if (!found) {
        return std::unexpected(error(invalidKeyCountMessage()));
    }
    return *found;
}

} // namespace actioncoding

} // namespace qelt
