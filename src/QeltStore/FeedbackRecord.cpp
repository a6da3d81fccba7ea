#include "QeltStore/FeedbackRecord.h"

#include <QStringList>

#include <array>

namespace qelt
{

const QString FeedbackRecord::tableName = QStringLiteral("feedback");

namespace
{

constexpr std::array<std::pair<FeedbackEventKind, const char*>, 6> kKinds { {
    { FeedbackEventKind::shown, "shown" },
    { FeedbackEventKind::expanded, "expanded" },
    { FeedbackEventKind::accepted, "accepted" },
    { FeedbackEventKind::dismissed, "dismissed" },
    { FeedbackEventKind::edited, "edited" },
    { FeedbackEventKind::silent, "silent" },
} };

StoreError decodingError(const QString& what)
{
    return StoreError { StoreError::Kind::decoding, 0, what };
}

} // namespace

QString rawValue(FeedbackEventKind kind)
{
    for (const auto& [value, text] : kKinds) {
        if (value == kind) {
            return QString::fromLatin1(text);
        }
    }
    return {};
}

std::optional<FeedbackEventKind> feedbackEventKindFromRawValue(const QString& text)
{
    for (const auto& [value, raw] : kKinds) {
        if (text == QLatin1String(raw)) {
            return value;
        }
    }
    return std::nullopt;
}

json::OrderedJson FeedbackRecord::toJson() const
{
    json::OrderedJson object = json::OrderedJson::object();
    if (id) {
        object["id"] = *id;
    }
    object["ts"] = json::str(ts.toUTC().toString(Qt::ISODate));
    object["event"] = json::str(rawValue(event));
    auto optionalText = [&](const char* key, const std::optional<QString>& value) {
        if (value) {
            object[key] = json::str(*value);
        }
    };
    optionalText("lang", lang);
    optionalText("rule_id", ruleId);
    optionalText("app_bundle", appBundle);
    optionalText("url_host", urlHost);
    optionalText("len_bucket", lenBucket);
    if (latencyMs) {
        object["latency_ms"] = *latencyMs;
    }
    optionalText("edit_diff", editDiff);
    return object;
}

StoreResult<FeedbackRecord> FeedbackRecord::fromJson(const json::OrderedJson& object)
{
    if (!object.is_object()) {
        return std::unexpected(decodingError(QStringLiteral("feedback record")));
    }
    FeedbackRecord record;
    if (auto found = object.find("id"); found != object.end() && !found->is_null()) {
        if (!found->is_number_integer()) {
            return std::unexpected(decodingError(QStringLiteral("id")));
        }
        record.id = found->get<qint64>();
    }
    auto ts = object.find("ts");
    if (ts == object.end() || !ts->is_string()) {
        return std::unexpected(decodingError(QStringLiteral("ts")));
    }
    const QDateTime date = QDateTime::fromString(json::qstr(ts->get<std::string>()), Qt::ISODateWithMs);
    if (!date.isValid()) {
        return std::unexpected(decodingError(QStringLiteral("ts")));
    }
    record.ts = date.toUTC();
    auto event = object.find("event");
    const std::optional<FeedbackEventKind> kind = event != object.end() && event->is_string()
        ? feedbackEventKindFromRawValue(json::qstr(event->get<std::string>()))
        : std::nullopt;
    if (!kind) {
        return std::unexpected(decodingError(QStringLiteral("event")));
    }
    record.event = *kind;
    struct OptionalText {
        const char* key;
        std::optional<QString>* field;
    };
    for (const OptionalText& member :
        { OptionalText { "lang", &record.lang }, OptionalText { "rule_id", &record.ruleId },
            OptionalText { "app_bundle", &record.appBundle }, OptionalText { "url_host", &record.urlHost },
            OptionalText { "len_bucket", &record.lenBucket }, OptionalText { "edit_diff", &record.editDiff } }) {
        auto found = object.find(member.key);
        if (found == object.end() || found->is_null()) {
            continue;
        }
        if (!found->is_string()) {
            return std::unexpected(decodingError(QString::fromLatin1(member.key)));
        }
        *member.field = json::qstr(found->get<std::string>());
    }
    if (auto found = object.find("latency_ms"); found != object.end() && !found->is_null()) {
        if (!found->is_number_integer()) {
            return std::unexpected(decodingError(QStringLiteral("latency_ms")));
        }
        record.latencyMs = found->get<qint64>();
    }
    return record;
}

StoreResult<FeedbackRecord> FeedbackRecord::fromRow(const SqlRow& row)
{
    FeedbackRecord record;
    record.id = row.integer(QStringLiteral("id"));
    const std::optional<QDateTime> ts = row.date(QStringLiteral("ts"));
    const std::optional<QString> event = row.text(QStringLiteral("event"));
    const std::optional<FeedbackEventKind> kind = event ? feedbackEventKindFromRawValue(*event) : std::nullopt;
    if (!ts || !kind) {
        return std::unexpected(decodingError(QStringLiteral("feedback row %1").arg(record.id.value_or(0))));
    }
    record.ts = *ts;
    record.event = *kind;
    record.ruleId = row.text(QStringLiteral("rule_id"));
    record.appBundle = row.text(QStringLiteral("app_bundle"));
    record.urlHost = row.text(QStringLiteral("url_host"));
    record.lang = row.text(QStringLiteral("lang"));
    record.lenBucket = row.text(QStringLiteral("len_bucket"));
    record.latencyMs = row.integer(QStringLiteral("latency_ms"));
    record.editDiff = row.text(QStringLiteral("edit_diff"));
    return record;
}

StoreResult<qint64> FeedbackRecord::insert(Connection& db) const
{
    QStringList columns;
    SqlArguments arguments;
    if (id) {
        columns.append(QStringLiteral("id"));
        arguments.push_back(sql::value(*id));
    }
    columns << QStringLiteral("ts") << QStringLiteral("event") << QStringLiteral("lang") << QStringLiteral("rule_id")
            << QStringLiteral("app_bundle") << QStringLiteral("url_host") << QStringLiteral("len_bucket")
            << QStringLiteral("latency_ms") << QStringLiteral("edit_diff");
    arguments.insert(arguments.end(),
        { sql::value(ts), sql::value(rawValue(event)), sql::value(lang), sql::value(ruleId), sql::value(appBundle),
            sql::value(urlHost), sql::value(lenBucket), sql::value(latencyMs), sql::value(editDiff) });
    return db.insert(tableName, columns, arguments);
}

} // namespace qelt
