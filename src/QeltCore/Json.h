#pragma once

// JSON helpers. One JSON library serves the whole code base: nlohmann-json,
// with ordered_json wherever a stored or sent document fixes its key order.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>

namespace qelt::json
{

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Identifiers travel as upper-case UUID strings without braces.
QString uuidString(const QUuid& uuid);
std::optional<QUuid> parseUuid(const QString& text);
QUuid newUuid();

// Image files the system writes (action icons, history screenshots) are named
// "<UPPER-CASE UUID>.png". Names read back from stored data become paths only
// when they have exactly this form, so a crafted name can never leave its folder.
QString newUuidPngFileName();
bool isUuidPngFileName(const QString& name);

inline std::string str(const QString& text)
{
    return text.toStdString();
}
inline QString qstr(const std::string& text)
{
    return QString::fromStdString(text);
}

// The deepest nesting of arrays and objects a stored document may have. Ours
// are a few levels deep; a document nested thousands deep (damaged or
// crafted) would overflow the stack when it is copied, compared or written.
inline constexpr int maxDepth = 100;

// Whether the arrays and objects in the JSON text nest deeper than `limit`
// (brackets inside strings do not count). A linear scan that needs no parse.
bool nestsDeeperThan(QByteArrayView bytes, int limit);

// Parses without throwing; nullopt on any syntax error and for a document
// that nests deeper than maxDepth.
std::optional<OrderedJson> parse(const QByteArray& bytes);

// Compact UTF-8 text (invalid UTF-8 in strings replaced, never an exception).
QByteArray dump(const OrderedJson& value);
QByteArray dump(const Json& value);

} // namespace qelt::json
