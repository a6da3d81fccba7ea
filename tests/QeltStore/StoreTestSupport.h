#pragma once

// Shared helpers of the store's tests: a database on a real file in a
// temporary folder, direct SQLite access that bypasses the store, and a way
// to make a folder unwritable even for root.

#include "QeltStore/QeltDatabase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <ostream>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qelt::test
{

// Runs SQL on the file through a connection of its own; returns every row
// with its columns joined by "|" (NULL as "NULL"). Fails the test on error.
QStringList rawQuery(const QString& path, const QString& sql);
// The same, returning SQLite's error message instead of failing ("" on success).
QString rawExecute(const QString& path, const QString& sql);

QByteArray fileBytes(const QString& path);
QStringList folderEntries(const QString& folder);

// Makes the folder unwritable: permissions for ordinary users, the immutable
// attribute for root. False when neither works here.
bool makeReadOnly(const QString& folder);
void makeWritable(const QString& folder);

// A migrated database on "qelt.db" in a fresh temporary folder.
class TempDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override;

    QString dbPath() const
    {
        return dir.filePath(QStringLiteral("qelt.db"));
    }

    QTemporaryDir dir;
    QeltDatabasePtr db;
};

} // namespace qelt::test
