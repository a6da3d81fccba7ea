#pragma once

// The one error type of the local store: a failed opening, a failed migration,
// a failed statement, or a stored value that does not decode.

#include <QString>

namespace qelt
{

struct StoreError {
    enum class Kind {
        supportFolderUnavailable, // no place for the support folder
        folderNotCreated, // the support folder could not be made
        cannotOpen, // SQLite could not open the file at all
        notADatabase, // the file is not an SQLite database
        corrupt, // the file is a damaged database
        readOnly, // the file or its folder cannot be written
        locked, // another connection holds the database
        diskFull, // no room left for the write
        ioError, // reading or writing the file failed
        journalMode, // the write-ahead journal could not be switched on
        newerDatabase, // the file carries a migration this version does not know
        migration, // a migration failed (and was rolled back)
        statement, // any other failed statement
        decoding, // a stored value does not decode
        encoding, // a value could not be encoded
    };

    Kind kind = Kind::statement;
    // SQLite's extended result code when SQLite reported the failure, else 0.
    int sqliteCode = 0;
    // What failed: SQLite's message, the path, the migration identifier, ….
    QString detail;

    // One Chinese sentence for the log or the user.
    QString description() const;

    bool operator==(const StoreError&) const = default;

    // Maps a SQLite result code and message to the fitting kind.
    static StoreError fromSqlite(int extendedCode, const QString& message);
};

} // namespace qelt
