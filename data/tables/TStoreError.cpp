/*
 * Turns a failed statement of either engine into a TStoreErrorKind and a message text. SQLite is
 * classified by the low byte of its numeric native code, and PostgreSQL by matching its SQLSTATE
 * against kSqlStates. EngineText strips the server's decoration from the engine's text, and
 * SqliteFailureText prefers the operating system's own reason when SQLite hit one. StoreRefusal
 * then joins a kind, the table name, the action and that detail into one sentence, so both back
 * ends word the same cause alike.
 */
#include "data/tables/TStoreError.h"

#include "data/MessageText.h"
#include "data/TFileWriter.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <cerrno>
#include <sqlite3.h>

namespace {

// SQLSTATE classes and codes that decide a kind; every other state is Other.
struct TSqlState {
    // A two-character entry matches every five-character state that begins with it ("23" matches
    // "23505"), while a five-character entry matches only itself.
    const char* State;  // two characters: a whole class; five: one code
    TStoreErrorKind Kind;
};
// PostgresErrorKind takes the first entry that matches, so order counts only where a class and a
// code of that class both appear; none of the two-character classes here has a five-character code
// of its own in the table.
constexpr TSqlState kSqlStates[] = {
    {"08", TStoreErrorKind::ConnectionLost},     // connection exception
    {"57P01", TStoreErrorKind::ConnectionLost},  // admin_shutdown
    {"57P02", TStoreErrorKind::ConnectionLost},  // crash_shutdown
    {"57P03", TStoreErrorKind::ConnectionLost},  // cannot_connect_now
    {"55P03", TStoreErrorKind::Locked},          // lock_not_available
    {"40P01", TStoreErrorKind::Locked},          // deadlock_detected
    {"40001", TStoreErrorKind::Locked},          // serialization_failure
    {"25006", TStoreErrorKind::ReadOnly},        // read_only_sql_transaction
    {"42501", TStoreErrorKind::ReadOnly},        // insufficient_privilege
    {"28", TStoreErrorKind::NoAccess},           // class 28: the login was refused
    {"3D000", TStoreErrorKind::NoAccess},        // invalid_catalog_name (no such database)
    {"42P01", TStoreErrorKind::NoSuchTable},     // undefined_table
    {"23", TStoreErrorKind::Constraint},         // integrity constraint violation
    {"22", TStoreErrorKind::Constraint},         // data exception (a value the type cannot take)
};

}  // namespace

TStoreErrorKind SqliteErrorKind(const QSqlError& Error)
{
    // Qt's driver reports the primary result code, or an extended one: its low byte.
    bool ok = false;
    // Masking keeps the primary code of an extended one, e.g. SQLITE_BUSY_SNAPSHOT (517) & 0xff
    // gives 5, SQLITE_BUSY. An empty or non-numeric native code fails toInt, and the error is
    // Other.
    const int code = Error.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok)
        return TStoreErrorKind::Other;
    switch (code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return TStoreErrorKind::Locked;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return TStoreErrorKind::ReadOnly;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return TStoreErrorKind::NotATable;
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
            return TStoreErrorKind::Constraint;
        default:
            return TStoreErrorKind::Other;
    }
}

TStoreErrorKind PostgresErrorKind(const QSqlError& Error)
{
    const QString state = Error.nativeErrorCode();
    // A state that is not five characters long, typically none at all because the connection
    // dropped before the server answered, counts as ConnectionLost.
    if (state.size() != 5)
        return TStoreErrorKind::ConnectionLost;
    for (const TSqlState& known : kSqlStates) {
        const QLatin1String code(known.State);
        if (code.size() == 5 ? state == code : state.startsWith(code))
            return known.Kind;
    }
    return TStoreErrorKind::Other;
}

QString EngineText(const QSqlError& Error)
{
    // The database text is preferred, because the driver's text() repeats the driver's own wording
    // around it; text() is used only when the database text is empty.
    QString text = Error.databaseText().isEmpty() ? Error.text() : Error.databaseText();
    // The server's text carries its severity, the state again and line breaks.
    static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC):\\s+"));
    // Together with the severity pattern this cuts, e.g., "ERROR:  relation \"x\" does not exist
    // (42P01)" down to "relation \"x\" does not exist".
    static const QRegularExpression state(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)\\s*$"));
    text.remove(severity);
    text.remove(state);
    text = text.trimmed();
    text.replace(QRegularExpression(QStringLiteral("\\s*\\n\\s*")), QStringLiteral(" "));
    return EscapedText(text);
}

QString SqliteFailureText(const QSqlDatabase& Db, const QSqlError& Error)
{
    bool ok = false;
    const int code = Error.nativeErrorCode().toInt(&ok) & 0xff;
    // Only these codes can come from a failed system call, so only they go on to ask SQLite for
    // errno; every other code gives the engine text at once.
    if (!ok || (code != SQLITE_FULL && code != SQLITE_IOERR && code != SQLITE_CANTOPEN && code != SQLITE_READONLY &&
                code != SQLITE_PERM))
        return EngineText(Error);
    const QVariant handle = Db.driver() ? Db.driver()->handle() : QVariant();
    // The type name is checked before the cast, so a driver handle of any other type is never read
    // as a sqlite3 pointer; a null pointer is skipped as well.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        if (sqlite3* db = *static_cast<sqlite3* const*>(handle.constData()))
            if (const int system = sqlite3_system_errno(db); system != 0)
                return TFileWriter::SystemErrorText(system);
    }
    // A write cut short without an error from the system: the file system is full.
    if (code == SQLITE_FULL)
        return TFileWriter::SystemErrorText(ENOSPC);
    return EngineText(Error);
}

QString StoreRefusal(TStoreErrorKind Kind, const QString& Table, const QString& Action, const QString& Detail)
{
    switch (Kind) {
        case TStoreErrorKind::Locked:
            return QStringLiteral("Table '%1' is locked by another program; %2").arg(Table, Action);
        case TStoreErrorKind::ReadOnly:
            return QStringLiteral("Table '%1' is read-only; %2").arg(Table, Action);
        case TStoreErrorKind::ConnectionLost:
            return QStringLiteral(
                       "Table '%1': the database server %2 cannot be reached; %3. Try again once the "
                       "server is back")
                .arg(Table, Detail, Action);
        case TStoreErrorKind::NoAnswer:
            return QStringLiteral("Table '%1': %2; %3. Try again once the server answers").arg(Table, Detail, Action);
        case TStoreErrorKind::NoAccess:
            // arg fills %1, %2 and %3 in order with Table, Action and Detail, so here the Detail
            // shows in parentheses before the Action that ends the sentence.
            return QStringLiteral("Table '%1': the database server refused access (%3); %2").arg(Table, Action, Detail);
        case TStoreErrorKind::NoSuchTable:
            return QStringLiteral("Table '%1' no longer exists; %2").arg(Table, Action);
        case TStoreErrorKind::NotATable:
        // These kinds have no sentence of their own; they fall through to the general form with
        // the engine's detail in parentheses.
        case TStoreErrorKind::Constraint:
        case TStoreErrorKind::Other:
            break;
    }
    return QStringLiteral("Table '%1': %2 (%3)").arg(Table, Action, Detail);
}
