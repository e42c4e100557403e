// Why a store refused: one kind per cause the user can act on, classified from the
// engine's own constants (SQLite's result codes, PostgreSQL's SQLSTATE), and one table
// of texts, so both back ends say the same thing for the same cause.
#pragma once

#include <QString>

class QSqlDatabase;
class QSqlError;

enum class TStoreErrorKind {
    Other,           // anything else: the engine's own text is shown
    Locked,          // another program holds a lock that did not go in time
    ReadOnly,        // the file, the folder or the role may not be written
    NotATable,       // a file that is no database, or a damaged one
    Constraint,      // the row breaks a rule of the table (a unique key, a type)
    ConnectionLost,  // the server went away or cannot be reached now
    NoAnswer,        // the server did not answer in time: the connection was given up
    NoAccess,        // the server refused the login or the privilege
    NoSuchTable,     // the table does not exist
};

// The cause of a failed SQLite statement, from its result code (SQLITE_BUSY, ...).
TStoreErrorKind SqliteErrorKind(const QSqlError& Error);

// The cause of a failed PostgreSQL statement, from its SQLSTATE; a failure without one
// (the connection is gone) is ConnectionLost.
TStoreErrorKind PostgresErrorKind(const QSqlError& Error);

// The engine's own text of Error: its database text without the SQLSTATE echo and
// control characters escaped, else the driver's text.
QString EngineText(const QSqlError& Error);

// Why a write of the SQLite file Db failed with Error: the system's own reason when the
// engine met one ("No space left on device"), else the engine's text.
QString SqliteFailureText(const QSqlDatabase& Db, const QSqlError& Error);

// The message of a refused write of table Table: Action ("the row was not written")
// ends it, Detail (the engine's text, the server for a lost connection, the whole
// "the database server ... did not answer ..." for NoAnswer) fills in.
QString StoreRefusal(TStoreErrorKind Kind, const QString& Table, const QString& Action, const QString& Detail);
