#pragma once

// The database access layer: one SQLite connection behind a serial queue.
// Callers run read blocks and write blocks on it; a write block is one
// transaction that commits when the block succeeds and rolls back when it fails.
// Every statement takes its values as bound arguments, never spliced into text.

#include "QeltStore/StoreError.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qelt
{

// One SQL value: NULL, integer, real, text or blob.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

namespace sql
{

// Dates are stored as UTC text "yyyy-MM-dd HH:mm:ss.SSS", which sorts like time.
QString dateText(const QDateTime& date);
std::optional<QDateTime> parseDate(const QString& text);

// Argument helpers: absent optionals become NULL, Booleans 1 and 0.
SqlValue value(const QString& text);
SqlValue value(const char* text);
SqlValue value(qint64 number);
SqlValue value(int number);
SqlValue value(double number);
SqlValue value(bool flag);
SqlValue value(const QDateTime& date);
template <class T> SqlValue value(const std::optional<T>& optional)
{
    return optional ? value(*optional) : SqlValue {};
}

} // namespace sql

// One fetched row; values are looked up by column name.
struct SqlRow {
    std::shared_ptr<const QStringList> columns;
    std::vector<SqlValue> values;

    const SqlValue* find(const QString& column) const;
    bool isNull(const QString& column) const;
    std::optional<QString> text(const QString& column) const;
    std::optional<qint64> integer(const QString& column) const;
    std::optional<double> real(const QString& column) const;
    std::optional<QDateTime> date(const QString& column) const;
};

// The row a statement is on, read by column index straight from SQLite (no
// copy of the row, no search by name); valid only inside forEach's callback.
// The conversions are those of SqlRow.
class SqlCursor
{
public:
    explicit SqlCursor(sqlite3_stmt* statement)
        : m_statement(statement)
    {
    }
    SqlValue value(int column) const;
    bool isNull(int column) const;
    std::optional<QString> text(int column) const;
    std::optional<qint64> integer(int column) const;
    std::optional<QDateTime> date(int column) const;

private:
    sqlite3_stmt* m_statement;
};

using SqlArguments = std::vector<SqlValue>;

template <class T> using StoreResult = std::expected<T, StoreError>;

// The connection as a block sees it.
class Connection
{
public:
    [[nodiscard]] StoreResult<void> execute(const QString& sql, const SqlArguments& arguments = {});
    // Runs several statements without arguments (schema text).
    [[nodiscard]] StoreResult<void> executeScript(const QString& sql);
    [[nodiscard]] StoreResult<std::vector<SqlRow>> fetchAll(const QString& sql, const SqlArguments& arguments = {});
    // The first column of the first row, or nothing when there is no row.
    [[nodiscard]] StoreResult<std::optional<SqlValue>> fetchOne(const QString& sql, const SqlArguments& arguments = {});
    [[nodiscard]] StoreResult<std::vector<SqlValue>> fetchColumn(
        const QString& sql, const SqlArguments& arguments = {});
    // Hands every row to onRow as it is stepped.
    [[nodiscard]] StoreResult<void> forEach(
        const QString& sql, const SqlArguments& arguments, const std::function<void(const SqlCursor&)>& onRow);

    // Plain INSERT of the given columns; returns the new row id.
    [[nodiscard]] StoreResult<qint64> insert(
        const QString& table, const QStringList& columns, const SqlArguments& arguments);
    // "SELECT COUNT(*) FROM table [WHERE condition]".
    [[nodiscard]] StoreResult<qint64> count(
        const QString& table, const QString& condition = {}, const SqlArguments& arguments = {});

    qint64 lastInsertRowId() const;
    int changes() const;

    ~Connection();

private:
    friend class DatabaseQueue;
    explicit Connection(sqlite3* handle);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Prepares (or takes from the cache), binds and steps one statement,
    // handing each row to onRow.
    [[nodiscard]] StoreResult<void> run(
        const QString& sql, const SqlArguments& arguments, const std::function<void(sqlite3_stmt*)>& onRow);
    StoreError lastError() const;

    sqlite3* m_handle = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
};

class DatabaseQueue
{
public:
    struct Configuration {
        // Switch the connection to the write-ahead journal as soon as it opens;
        // the opening fails when that does not succeed.
        bool writeAheadJournal = false;
    };

    // How long a statement waits for another connection's lock before it
    // fails as `locked`.
    static constexpr int kBusyTimeoutMs = 2000;

    // Opens (creating when missing) the database file at path.
    [[nodiscard]] static StoreResult<std::unique_ptr<DatabaseQueue>> open(
        const QString& path, Configuration configuration);
    // A fresh, unnamed in-memory database.
    [[nodiscard]] static StoreResult<std::unique_ptr<DatabaseQueue>> inMemory();

    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    QString path() const;

    // Runs block inside one transaction: commit when it returns a value,
    // rollback when it returns an error (or the commit itself fails).
    template <class F> auto write(F&& block) -> std::invoke_result_t<F, Connection&>
    {
        std::scoped_lock lock(m_mutex);
        if (auto begun = begin(false); !begun) {
            return std::unexpected(begun.error());
        }
        auto result = std::forward<F>(block)(*m_connection);
        if (!result) {
            rollback();
            return result;
        }
        if (auto committed = commit(); !committed) {
            rollback();
            return std::unexpected(committed.error());
        }
        return result;
    }

    // The same as write(), but failing as `locked` at once instead of waiting
    // for another connection's lock: for a caller that must not wait.
    template <class F> auto writeWithoutWaiting(F&& block) -> std::invoke_result_t<F, Connection&>
    {
        std::scoped_lock lock(m_mutex);
        setBusyTimeout(0);
        auto result = write(std::forward<F>(block));
        setBusyTimeout(kBusyTimeoutMs);
        return result;
    }

    // Runs block read-only inside one read transaction (it sees committed data only).
    template <class F> auto read(F&& block) -> std::invoke_result_t<F, Connection&>
    {
        std::scoped_lock lock(m_mutex);
        if (auto begun = begin(true); !begun) {
            return std::unexpected(begun.error());
        }
        auto result = std::forward<F>(block)(*m_connection);
        finishRead();
        return result;
    }

private:
    explicit DatabaseQueue(sqlite3* handle, QString path);
    void setBusyTimeout(int milliseconds);
    [[nodiscard]] StoreResult<void> begin(bool readOnly);
    [[nodiscard]] StoreResult<void> commit();
    void rollback();
    void finishRead();

    std::recursive_mutex m_mutex;
    sqlite3* m_handle = nullptr;
    std::unique_ptr<Connection> m_connection;
    QString m_path;
};

} // namespace qelt
