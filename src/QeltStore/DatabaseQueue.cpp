#include "QeltStore/DatabaseQueue.h"

#include <QTimeZone>

#include <sqlite3.h>

#include <cstdio>

namespace qelt
{

namespace sql
{

QString dateText(const QDateTime& date)
{
    // Written by hand: QDateTime::toString with a format costs more than the
    // rest of an insert.
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", day.year(),
        day.month(), day.day(), time.hour(), time.minute(), time.second(), time.msec());
    return QString::fromLatin1(buffer, length);
}

namespace
{

// Reads count decimal digits at position; -1 when any is not a digit.
int digits(const QString& text, qsizetype position, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(position + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return -1;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> parseDate(const QString& text)
{
    // "yyyy-MM-dd HH:mm", optionally followed by ":ss" and ".SSS" (the shorter
    // forms are what SQLite's own date functions write).
    const qsizetype n = text.size();
    if (n != 16 && n != 19 && n != 23) {
        return std::nullopt;
    }
    auto at = [&](qsizetype i, char c) { return text.at(i) == QLatin1Char(c); };
    if (!at(4, '-') || !at(7, '-') || !at(10, ' ') || !at(13, ':') || (n >= 19 && !at(16, ':'))
        || (n == 23 && !at(19, '.'))) {
        return std::nullopt;
    }
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = n >= 19 ? digits(text, 17, 2) : 0;
    const int millisecond = n == 23 ? digits(text, 20, 3) : 0;
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || millisecond < 0) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, QTimeZone::utc());
}

SqlValue value(const QString& text)
{
    return text;
}
SqlValue value(const char* text)
{
    return QString::fromUtf8(text);
}
SqlValue value(qint64 number)
{
    return number;
}
SqlValue value(int number)
{
    return qint64(number);
}
SqlValue value(double number)
{
    return number;
}
SqlValue value(bool flag)
{
    return qint64(flag ? 1 : 0);
}
SqlValue value(const QDateTime& date)
{
    return dateText(date);
}

} // namespace sql

// ---------------------------------------------------------------- SqlRow

const SqlValue* SqlRow::find(const QString& column) const
{
    if (!columns) {
        return nullptr;
    }
    const qsizetype index = columns->indexOf(column);
    if (index < 0 || size_t(index) >= values.size()) {
        return nullptr;
    }
    return &values[size_t(index)];
}

namespace
{

std::optional<QString> textOf(const SqlValue* found)
{
    if (!found) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(found)) {
        return *text;
    }
    if (const auto* number = std::get_if<qint64>(found)) {
        return QString::number(*number);
    }
    if (const auto* real = std::get_if<double>(found)) {
        return QString::number(*real, 'g', 17);
    }
    if (const auto* blob = std::get_if<QByteArray>(found)) {
        return QString::fromUtf8(*blob);
    }
    return std::nullopt;
}

std::optional<qint64> integerOf(const SqlValue* found)
{
    if (!found) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<qint64>(found)) {
        return *number;
    }
    if (const auto* real = std::get_if<double>(found)) {
        return qint64(*real);
    }
    if (const auto* text = std::get_if<QString>(found)) {
        bool ok = false;
        const qint64 parsed = text->toLongLong(&ok);
        if (ok) {
            return parsed;
        }
    }
    return std::nullopt;
}

} // namespace

bool SqlRow::isNull(const QString& column) const
{
    const SqlValue* found = find(column);
    return !found || std::holds_alternative<std::monostate>(*found);
}

std::optional<QString> SqlRow::text(const QString& column) const
{
    return textOf(find(column));
}

std::optional<qint64> SqlRow::integer(const QString& column) const
{
    return integerOf(find(column));
}

std::optional<double> SqlRow::real(const QString& column) const
{
    const SqlValue* found = find(column);
    if (!found) {
        return std::nullopt;
    }
    if (const auto* real = std::get_if<double>(found)) {
        return *real;
    }
    if (const auto* number = std::get_if<qint64>(found)) {
        return double(*number);
    }
    if (const auto* text = std::get_if<QString>(found)) {
        bool ok = false;
        const double parsed = text->toDouble(&ok);
        if (ok) {
            return parsed;
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> SqlRow::date(const QString& column) const
{
    const std::optional<QString> stored = text(column);
    if (!stored) {
        return std::nullopt;
    }
    return sql::parseDate(*stored);
}

// ---------------------------------------------------------------- Connection

Connection::Connection(sqlite3* handle)
    : m_handle(handle)
{
}

Connection::~Connection()
{
    for (sqlite3_stmt* statement : std::as_const(m_statements)) {
        sqlite3_finalize(statement);
    }
}

StoreError Connection::lastError() const
{
    return StoreError::fromSqlite(sqlite3_extended_errcode(m_handle), QString::fromUtf8(sqlite3_errmsg(m_handle)));
}

namespace
{

// Statements whose text varies with their arguments (lists of placeholders)
// would fill the cache; past this many cached statements new ones are
// finalized after use.
constexpr qsizetype kStatementCacheLimit = 64;

} // namespace

StoreResult<void> Connection::run(
    const QString& sql, const SqlArguments& arguments, const std::function<void(sqlite3_stmt*)>& onRow)
{
    sqlite3_stmt* statement = m_statements.value(sql, nullptr);
    bool cached = statement != nullptr;
    if (!statement) {
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v3(
            m_handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) {
            StoreError error = lastError();
            sqlite3_finalize(statement);
            return std::unexpected(error);
        }
        if (!statement) { // blank text
            return std::unexpected(StoreError { StoreError::Kind::statement, 0, sql });
        }
        if (m_statements.size() < kStatementCacheLimit) {
            m_statements.insert(sql, statement);
            cached = true;
        }
    }
    auto finish = [&](StoreResult<void> result) {
        if (cached) {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        } else {
            sqlite3_finalize(statement);
        }
        return result;
    };
    if (int(arguments.size()) != sqlite3_bind_parameter_count(statement)) {
        return finish(std::unexpected(StoreError {
            StoreError::Kind::statement, SQLITE_RANGE, QStringLiteral("argument count does not match: %1").arg(sql) }));
    }
    int index = 1;
    for (const SqlValue& argument : arguments) {
        int rc = SQLITE_OK;
        if (const auto* number = std::get_if<qint64>(&argument)) {
            rc = sqlite3_bind_int64(statement, index, *number);
        } else if (const auto* real = std::get_if<double>(&argument)) {
            rc = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<QString>(&argument)) {
            const QByteArray utf8 = text->toUtf8();
            rc = sqlite3_bind_text64(
                statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* blob = std::get_if<QByteArray>(&argument)) {
            rc = sqlite3_bind_blob64(
                statement, index, blob->constData(), sqlite3_uint64(blob->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(statement, index);
        }
        if (rc != SQLITE_OK) {
            return finish(std::unexpected(lastError()));
        }
        ++index;
    }
    while (true) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            if (onRow) {
                onRow(statement);
            }
            continue;
        }
        if (rc == SQLITE_DONE) {
            return finish({});
        }
        return finish(std::unexpected(lastError()));
    }
}

namespace
{

SqlValue columnValue(sqlite3_stmt* statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, index));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
        return QByteArray(bytes, sqlite3_column_bytes(statement, index));
    }
    default:
        return std::monostate {};
    }
}

} // namespace

SqlValue SqlCursor::value(int column) const
{
    return columnValue(m_statement, column);
}

bool SqlCursor::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::optional<QString> SqlCursor::text(int column) const
{
    const SqlValue found = value(column);
    return textOf(&found);
}

std::optional<qint64> SqlCursor::integer(int column) const
{
    const SqlValue found = value(column);
    return integerOf(&found);
}

std::optional<QDateTime> SqlCursor::date(int column) const
{
    const std::optional<QString> stored = text(column);
    return stored ? sql::parseDate(*stored) : std::nullopt;
}

StoreResult<void> Connection::forEach(
    const QString& sql, const SqlArguments& arguments, const std::function<void(const SqlCursor&)>& onRow)
{
    return run(sql, arguments, [&](sqlite3_stmt* current) { onRow(SqlCursor(current)); });
}

StoreResult<void> Connection::execute(const QString& sql, const SqlArguments& arguments)
{
    return run(sql, arguments, {});
}

StoreResult<void> Connection::executeScript(const QString& sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        StoreError error = StoreError::fromSqlite(
            sqlite3_extended_errcode(m_handle), message ? QString::fromUtf8(message) : QString());
        sqlite3_free(message);
        return std::unexpected(error);
    }
    return {};
}

StoreResult<std::vector<SqlRow>> Connection::fetchAll(const QString& sql, const SqlArguments& arguments)
{
    std::shared_ptr<QStringList> columns;
    int columnCount = 0;
    std::vector<SqlRow> rows;
    auto stepped = run(sql, arguments, [&](sqlite3_stmt* current) {
        if (!columns) {
            columnCount = sqlite3_column_count(current);
            columns = std::make_shared<QStringList>();
            for (int i = 0; i < columnCount; ++i) {
                columns->append(QString::fromUtf8(sqlite3_column_name(current, i)));
            }
        }
        SqlRow row;
        row.columns = columns;
        row.values.reserve(size_t(columnCount));
        for (int i = 0; i < columnCount; ++i) {
            row.values.push_back(columnValue(current, i));
        }
        rows.push_back(std::move(row));
    });
    if (!stepped) {
        return std::unexpected(stepped.error());
    }
    return rows;
}

StoreResult<std::optional<SqlValue>> Connection::fetchOne(const QString& sql, const SqlArguments& arguments)
{
    std::optional<SqlValue> first;
    auto stepped = run(sql, arguments, [&](sqlite3_stmt* current) {
        if (!first && sqlite3_column_count(current) > 0) {
            first = columnValue(current, 0);
        }
    });
    if (!stepped) {
        return std::unexpected(stepped.error());
    }
    return first;
}

StoreResult<std::vector<SqlValue>> Connection::fetchColumn(const QString& sql, const SqlArguments& arguments)
{
    std::vector<SqlValue> values;
    auto stepped = run(sql, arguments, [&](sqlite3_stmt* current) { values.push_back(columnValue(current, 0)); });
    if (!stepped) {
        return std::unexpected(stepped.error());
    }
    return values;
}

StoreResult<qint64> Connection::insert(const QString& table, const QStringList& columns, const SqlArguments& arguments)
{
    // Table and column names come from the code, never from stored or outside values.
    QStringList quoted;
    QStringList placeholders;
    for (const QString& column : columns) {
        quoted.append(QLatin1Char('"') + column + QLatin1Char('"'));
        placeholders.append(QStringLiteral("?"));
    }
    const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(table, quoted.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')));
    if (auto done = execute(sql, arguments); !done) {
        return std::unexpected(done.error());
    }
    return lastInsertRowId();
}

StoreResult<qint64> Connection::count(const QString& table, const QString& condition, const SqlArguments& arguments)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table);
    if (!condition.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + condition;
    }
    auto value = fetchOne(sql, arguments);
    if (!value) {
        return std::unexpected(value.error());
    }
    const qint64* number = *value ? std::get_if<qint64>(&**value) : nullptr;
    return number ? *number : 0;
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

int Connection::changes() const
{
    return sqlite3_changes(m_handle);
}

// ---------------------------------------------------------------- DatabaseQueue

DatabaseQueue::DatabaseQueue(sqlite3* handle, QString path)
    : m_handle(handle)
    , m_connection(new Connection(handle))
    , m_path(std::move(path))
{
}

DatabaseQueue::~DatabaseQueue()
{
    m_connection.reset(); // finalizes the cached statements first
    sqlite3_close_v2(m_handle);
}

QString DatabaseQueue::path() const
{
    return m_path;
}

namespace
{

StoreResult<sqlite3*> openHandle(const QString& path)
{
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int code = handle ? sqlite3_extended_errcode(handle) : rc;
        StoreError error = StoreError::fromSqlite(code, path);
        sqlite3_close_v2(handle);
        return std::unexpected(error);
    }
    sqlite3_extended_result_codes(handle, 1);
    // Another process (a second Qelt, the sqlite3 shell) may hold the
    // database for a moment: wait for it instead of failing at once.
    sqlite3_busy_timeout(handle, DatabaseQueue::kBusyTimeoutMs);
    return handle;
}

} // namespace

StoreResult<std::unique_ptr<DatabaseQueue>> DatabaseQueue::open(const QString& path, Configuration configuration)
{
    auto handle = openHandle(path);
    if (!handle) {
        return std::unexpected(handle.error());
    }
    std::unique_ptr<DatabaseQueue> queue(new DatabaseQueue(*handle, path));
    if (sqlite3_db_readonly(*handle, "main") == 1) {
        // SQLite falls back to read-only for a write-protected file; the store
        // needs to write, so this is a failed opening, not a silent one.
        return std::unexpected(StoreError { StoreError::Kind::readOnly, SQLITE_READONLY, path });
    }
    if (configuration.writeAheadJournal) {
        auto mode = queue->m_connection->fetchOne(QStringLiteral("PRAGMA journal_mode = WAL"));
        if (!mode) {
            StoreError error = mode.error();
            error.detail = path + QStringLiteral(" (") + error.detail + QLatin1Char(')');
            if (error.kind == StoreError::Kind::statement) {
                error.kind = StoreError::Kind::journalMode;
            }
            return std::unexpected(error);
        }
        const QString* text = *mode ? std::get_if<QString>(&**mode) : nullptr;
        if (!text || text->compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
            return std::unexpected(StoreError { StoreError::Kind::journalMode, 0,
                path + QStringLiteral(" (") + (text ? *text : QString()) + QLatin1Char(')') });
        }
    }
    return queue;
}

StoreResult<std::unique_ptr<DatabaseQueue>> DatabaseQueue::inMemory()
{
    auto handle = openHandle(QStringLiteral(":memory:"));
    if (!handle) {
        return std::unexpected(handle.error());
    }
    return std::unique_ptr<DatabaseQueue>(new DatabaseQueue(*handle, QString()));
}

void DatabaseQueue::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_handle, milliseconds);
}

StoreResult<void> DatabaseQueue::begin(bool readOnly)
{
    if (readOnly) {
        if (auto done = m_connection->execute(QStringLiteral("PRAGMA query_only = 1")); !done) {
            return done;
        }
        auto begun = m_connection->execute(QStringLiteral("BEGIN DEFERRED TRANSACTION"));
        if (!begun) {
            (void)m_connection->execute(QStringLiteral("PRAGMA query_only = 0"));
        }
        return begun;
    }
    // Take the write lock at once, so a locked database fails before any work.
    return m_connection->execute(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"));
}

StoreResult<void> DatabaseQueue::commit()
{
    return m_connection->execute(QStringLiteral("COMMIT TRANSACTION"));
}

void DatabaseQueue::rollback()
{
    if (!sqlite3_get_autocommit(m_handle)) {
        (void)m_connection->execute(QStringLiteral("ROLLBACK TRANSACTION"));
    }
}

void DatabaseQueue::finishRead()
{
    if (!sqlite3_get_autocommit(m_handle)) {
        if (!m_connection->execute(QStringLiteral("COMMIT TRANSACTION"))) {
            rollback();
        }
    }
    (void)m_connection->execute(QStringLiteral("PRAGMA query_only = 0"));
}

} // namespace qelt
