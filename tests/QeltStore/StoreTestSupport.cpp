#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace qelt::test
{

namespace
{

QString runRaw(const QString& path, const QString& sql, QStringList* rows)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_close(handle);
        return message;
    }
    struct Collector {
        static int row(void* context, int count, char** values, char**)
        {
            auto* list = static_cast<QStringList*>(context);
            QStringList fields;
            for (int i = 0; i < count; ++i) {
                fields.append(values[i] ? QString::fromUtf8(values[i]) : QStringLiteral("NULL"));
            }
            if (list) {
                list->append(fields.join(QLatin1Char('|')));
            }
            return 0;
        }
    };
    char* message = nullptr;
    const int rc = sqlite3_exec(handle, sql.toUtf8().constData(), &Collector::row, rows, &message);
    QString error;
    if (rc != SQLITE_OK) {
        error = message ? QString::fromUtf8(message) : QStringLiteral("error %1").arg(rc);
    }
    sqlite3_free(message);
    sqlite3_close(handle);
    return error;
}

bool canCreateIn(const QString& folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral(".probe")));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return true;
    }
    return false;
}

} // namespace

QStringList rawQuery(const QString& path, const QString& sql)
{
    QStringList rows;
    const QString error = runRaw(path, sql, &rows);
    EXPECT_EQ(error, QString()) << sql.toStdString();
    return rows;
}

QString rawExecute(const QString& path, const QString& sql)
{
    return runRaw(path, sql, nullptr);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool makeReadOnly(const QString& folder)
{
    QFile::setPermissions(folder,
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (!canCreateIn(folder)) {
        return true;
    }
    // Root ignores permissions; the immutable attribute stops it as well.
    QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), folder });
    return !canCreateIn(folder);
}

void makeWritable(const QString& folder)
{
    if (geteuid() == 0) {
        QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), folder });
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TempDatabaseTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    auto opened = QeltDatabase::open(dbPath());
    ASSERT_TRUE(opened.has_value()) << opened.error().description().toStdString();
    db = *opened;
}

} // namespace qelt::test
