#include "QeltStore/HistoryEntry.h"

#include <QTimeZone>

namespace qelt
{

const QString HistoryEntry::tableName = QStringLiteral("history");
const QString HistoryEntry::selectColumns
    = QStringLiteral("id, ts, channel, input, output, service, app_name, llm_ms, write_path, image_name");

namespace
{

StoreError decodingError(const QString& what)
{
    return StoreError { StoreError::Kind::decoding, 0, what };
}

std::optional<QDateTime> parseIsoDate(const QString& text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date.toUTC();
}

// A required text member; nullopt when missing or not text.
std::optional<QString> textMember(const json::OrderedJson& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return json::qstr(found->get<std::string>());
}

// An optional text member: missing or null is absent; any other non-text fails.
StoreResult<std::optional<QString>> optionalTextMember(const json::OrderedJson& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::optional<QString> {};
    }
    if (!found->is_string()) {
        return std::unexpected(decodingError(QString::fromLatin1(key)));
    }
    return std::optional<QString>(json::qstr(found->get<std::string>()));
}

} // namespace

json::OrderedJson HistoryEntry::toJson() const
{
    json::OrderedJson object = json::OrderedJson::object();
    if (id) {
        object["id"] = *id;
    }
    object["ts"] = json::str(ts.toUTC().toString(Qt::ISODate));
    object["channel"] = json::str(channel);
    object["input"] = json::str(input);
    object["output"] = json::str(output);
    object["service"] = json::str(service);
    if (appName) {
        object["app_name"] = json::str(*appName);
    }
    object["llm_ms"] = llmMs;
    if (writePath) {
        object["write_path"] = json::str(*writePath);
    }
    if (imageName) {
        object["image_name"] = json::str(*imageName);
    }
    return object;
}

StoreResult<HistoryEntry> HistoryEntry::fromJson(const json::OrderedJson& object)
{
    if (!object.is_object()) {
        return std::unexpected(decodingError(QStringLiteral("history entry")));
    }
    HistoryEntry entry;
    if (auto found = object.find("id"); found != object.end() && !found->is_null()) {
        if (!found->is_number_integer()) {
            return std::unexpected(decodingError(QStringLiteral("id")));
        }
        entry.id = found->get<qint64>();
    }
    const std::optional<QString> ts = textMember(object, "ts");
    const std::optional<QDateTime> date = ts ? parseIsoDate(*ts) : std::nullopt;
    if (!date) {
        return std::unexpected(decodingError(QStringLiteral("ts")));
    }
    entry.ts = *date;
    struct Required {
        const char* key;
        QString* field;
    };
    for (const Required& required : { Required { "channel", &entry.channel }, Required { "input", &entry.input },
             Required { "output", &entry.output }, Required { "service", &entry.service } }) {
        std::optional<QString> text = textMember(object, required.key);
        if (!text) {
            return std::unexpected(decodingError(QString::fromLatin1(required.key)));
        }
        *required.field = *text;
    }
    auto llm = object.find("llm_ms");
    if (llm == object.end() || !llm->is_number_integer()) {
        return std::unexpected(decodingError(QStringLiteral("llm_ms")));
    }
    entry.llmMs = llm->get<qint64>();
    struct Optional {
        const char* key;
        std::optional<QString>* field;
    };
    for (const Optional& optional : { Optional { "app_name", &entry.appName },
             Optional { "write_path", &entry.writePath }, Optional { "image_name", &entry.imageName } }) {
        auto text = optionalTextMember(object, optional.key);
        if (!text) {
            return std::unexpected(text.error());
        }
        *optional.field = *text;
    }
    return entry;
}

StoreResult<HistoryEntry> HistoryEntry::fromRow(const SqlRow& row)
{
    HistoryEntry entry;
    entry.id = row.integer(QStringLiteral("id"));
    const std::optional<QDateTime> ts = row.date(QStringLiteral("ts"));
    const std::optional<QString> channel = row.text(QStringLiteral("channel"));
    const std::optional<QString> input = row.text(QStringLiteral("input"));
    const std::optional<QString> output = row.text(QStringLiteral("output"));
    const std::optional<QString> service = row.text(QStringLiteral("service"));
    const std::optional<qint64> llmMs = row.integer(QStringLiteral("llm_ms"));
    if (!ts || !channel || !input || !output || !service || !llmMs) {
        return std::unexpected(decodingError(QStringLiteral("history row %1").arg(entry.id.value_or(0))));
    }
    entry.ts = *ts;
    entry.channel = *channel;
    entry.input = *input;
    entry.output = *output;
    entry.service = *service;
    entry.llmMs = *llmMs;
    entry.appName = row.text(QStringLiteral("app_name"));
    entry.writePath = row.text(QStringLiteral("write_path"));
    entry.imageName = row.text(QStringLiteral("image_name"));
    return entry;
}

StoreResult<HistoryEntry> HistoryEntry::fromCursor(const SqlCursor& row)
{
    enum Column { id, ts, channel, input, output, service, appName, llmMs, writePath, imageName };
    HistoryEntry entry;
    entry.id = row.integer(id);
    std::optional<QDateTime> date = row.date(ts);
    std::optional<QString> channelText = row.text(channel);
    std::optional<QString> inputText = row.text(input);
    std::optional<QString> outputText = row.text(output);
    std::optional<QString> serviceText = row.text(service);
    const std::optional<qint64> milliseconds = row.integer(llmMs);
    if (!date || !channelText || !inputText || !outputText || !serviceText || !milliseconds) {
        return std::unexpected(decodingError(QStringLiteral("history row %1").arg(entry.id.value_or(0))));
    }
    entry.ts = std::move(*date);
    entry.channel = std::move(*channelText);
    entry.input = std::move(*inputText);
    entry.output = std::move(*outputText);
    entry.service = std::move(*serviceText);
    entry.llmMs = *milliseconds;
    entry.appName = row.text(appName);
    entry.writePath = row.text(writePath);
    entry.imageName = row.text(imageName);
    return entry;
}

bool HistoryEntry::isStorableDate(const QDateTime& ts)
{
    if (!ts.isValid()) {
        return false;
    }
    const int year = ts.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

} // namespace qelt
