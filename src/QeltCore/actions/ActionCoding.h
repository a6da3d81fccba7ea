#pragma once

// Shared pieces of the JSON forms of actions, icons, prompt specifications and
// rewrite profiles: the decoding error and the strict readers every one of them
// uses, so that a stored archive is read the same way wherever it is read.

#include "QeltCore/Json.h"

#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace qelt
{

// Why a stored value could not be read. The message is a developer's text for
// the log (an archive is never shown to the user as such).
struct ActionDecodingError {
    QString message;

    QString description() const;
    bool operator==(const ActionDecodingError&) const = default;
};

namespace actioncoding
{

using Json = json::OrderedJson;

template <typename T> using Decoded = std::expected<T, ActionDecodingError>;

// The message of an enumeration object that holds none or several case keys.
QString invalidKeyCountMessage();

// The 36-character hyphenated form, hexadecimal digits in either case. Braces,
// the 32-digit form and every other text are refused.
std::optional<QUuid> parseUuid(const QString& text);

// Readers of one key of an object; each fails with a message naming the key.
[[nodiscard]] Decoded<QString> requiredString(const Json& object, const char* key);
[[nodiscard]] Decoded<bool> requiredBool(const Json& object, const char* key);
// A missing key and null both read as absent.
[[nodiscard]] Decoded<std::optional<QString>> optionalString(const Json& object, const char* key);
[[nodiscard]] Decoded<QUuid> requiredUuid(const Json& object, const char* key);
[[nodiscard]] Decoded<std::optional<QUuid>> optionalUuid(const Json& object, const char* key);
// Whole numbers only (1 and 1.0 read; 1.5, text and booleans do not).
[[nodiscard]] Decoded<qint64> requiredInteger(const Json& object, const char* key);

// The single-key form of an enumeration whose cases carry values: the one case
// key present among `caseKeys` (other keys are ignored), or an error when none
// or more than one of them is present.
[[nodiscard]] Decoded<std::string> singleCaseKey(const Json& object, std::initializer_list<const char*> caseKeys);

ActionDecodingError error(const QString& message);

} // namespace actioncoding

} // namespace qelt
