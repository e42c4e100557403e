/*
 * Copies a set of tables from one place to another. A place is a folder of SQLite table files, a
 * PostgreSQL database, or, as a source only, the program's default tables seeded into a temporary
 * folder. Copy reads every named table fully into memory as TTableData, and only then writes them
 * all, through WriteFolder or WriteServer. A folder write builds each file in a staging directory
 * with WriteTableFile before renaming the files into place. A server write runs as one transaction
 * that is rolled back on any failure, and every failure reaches the caller as TDatabaseError.
 */
#include "data/TTableCopy.h"

#include "data/MessageText.h"
#include "data/TAlias.h"
#include "data/TDatabaseError.h"
#include "data/TPostgresConnection.h"
#include "data/TPostgresStore.h"
#include "data/TServerAddress.h"
#include "data/TSqliteStore.h"
#include "data/TStoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <vector>

namespace {

// The longest name the server keeps whole (its NAMEDATALEN less one), in bytes of UTF-8.
constexpr qsizetype kServerNameBytes = 63;

// One table as read: its file name, which also names the table once the part from the first dot is
// dropped, and its whole contents.
struct TTableData {
    QString FileName;  // "City.db"
    TTableStore::TContents Contents;
};

// Wraps an identifier in double quotes and doubles any quote inside it, so a"b becomes "a""b";
// every name put into SQL text goes through here.
QString Quoted(const QString& name)
{
    QString copy = name;
    return u'"' + copy.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The server's type for a column declared Type in a file, by SQLite's affinity rules.
QString ServerType(const QString& Type)
{
    // The checks run in order on the upper-cased text, so the first match wins: "varchar(10)"
    // gives text, an empty declaration gives text, "NUMERIC" or "FLOAT" fall through to double
    // precision.
    const QString type = Type.toUpper();
    if (type.contains(QLatin1String("INT")))
        return QStringLiteral("bigint");
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")) || type.isEmpty())
        return QStringLiteral("text");
    if (type.contains(QLatin1String("BLOB")))
        return QStringLiteral("bytea");
    // A declaration spelled as a server type keeps that type, so BOOLEAN, which FileType writes
    // for a server boolean, comes back as boolean rather than double precision.
    if (type == QLatin1String("BIGINT") || type == QLatin1String("DOUBLE PRECISION") ||
        type == QLatin1String("BYTEA") || type == QLatin1String("BOOLEAN"))
        return type.toLower();
    return QStringLiteral("double precision");
}

// A file's declaration for a column of the server's type Type.
QString FileType(const QString& Type)
{
    // Maps the five server names that ServerType produces back to file declarations; any other
    // text passes through unchanged.
    if (Type == QLatin1String("bigint"))
        return QStringLiteral("INTEGER");
    if (Type == QLatin1String("double precision"))
        return QStringLiteral("REAL");
    if (Type == QLatin1String("bytea"))
        return QStringLiteral("BLOB");
    if (Type == QLatin1String("boolean"))
        return QStringLiteral("BOOLEAN");
    if (Type == QLatin1String("text"))
        return QStringLiteral("TEXT");
    return Type;  // a file's own declaration
}

std::vector<TTableData> ReadFolder(const QString& Folder, const QStringList& FileNames)
{
    std::vector<TTableData> tables;
    // The folder is encoded to local file-name bytes once, and each file's path is joined to it as
    // bytes for TSqliteStore::Open.
    const QByteArray native = QFile::encodeName(Folder);
    for (const QString& name : FileNames) {
        // A fresh store for each file; an error from Open or Read propagates, and since Copy reads
        // before it writes, nothing is written then.
        TSqliteStore store;
        store.Open(native + '/' + QFile::encodeName(name));
        tables.push_back({name, store.Read()});
    }
    return tables;
}

std::vector<TTableData> ReadServer(const TServerAddress& Address, const QStringList& FileNames)
{
    std::vector<TTableData> tables;
    for (const QString& name : FileNames) {
        // Each table is opened on the server under its file name, which TPostgresStore resolves.
        TPostgresStore store;
        store.Open(Address, name);
        tables.push_back({name, store.Read()});
    }
    return tables;
}

void WriteFolder(const QString& Folder, const std::vector<TTableData>& Tables, bool Replace)
{
    const QDir dir(Folder);
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(Folder))
        throw TDatabaseError(QStringLiteral("Cannot create the folder '%1'").arg(EscapedText(Folder)));
    // Without Replace, every name is checked before anything is written; isSymLink also catches a
    // link whose target is missing, which exists reports as absent.
    if (!Replace) {
        for (const TTableData& table : Tables)
            if (QFileInfo::exists(dir.filePath(table.FileName)) || QFileInfo(dir.filePath(table.FileName)).isSymLink())
                throw TDatabaseError(
                    QStringLiteral("Table '%1' is already in the folder '%2'; nothing was copied (--replace "
                                   "replaces the tables that are there)")
                        .arg(table.FileName, EscapedText(Folder)));
    }
    // Every file is written under a temporary name first; only then are they renamed.
    QTemporaryDir staging(dir.filePath(QStringLiteral(".vilo-copy-XXXXXX")));
    // The staging directory sits inside the target folder, so the renames below stay on one file
    // system; QTemporaryDir removes it with its contents when it goes out of scope, on a throw as
    // well.
    if (!staging.isValid())
        throw TDatabaseError(
            QStringLiteral("Cannot write in the folder '%1': %2").arg(EscapedText(Folder), staging.errorString()));
    for (const TTableData& table : Tables) {
        try {
            // A failure on any table throws before the first rename, leaving the folder as it was.
            TTableCopy::WriteTableFile(staging.filePath(table.FileName), table.FileName, table.Contents);
        } catch (const TDatabaseError& error) {
            throw TDatabaseError(QStringLiteral("Cannot write table '%1' into the folder '%2': %3; nothing was copied")
                                     .arg(table.FileName, EscapedText(Folder), error.Message()));
        }
    }
    for (const TTableData& table : Tables) {
        // std::rename moves each staged file over any file of the same name, which is how Replace
        // takes effect; tables move in the order given.
        if (std::rename(QFile::encodeName(staging.filePath(table.FileName)).constData(),
                        QFile::encodeName(dir.filePath(table.FileName)).constData()) != 0)
            throw TDatabaseError(
                QStringLiteral("Cannot move table '%1' into the folder '%2'").arg(table.FileName, EscapedText(Folder)));
    }
}

// What a server cannot hold as the file has it, refused before anything is written:
// a name that the server would cut short, a text with a NUL that it cannot store.
void CheckForServer(const TServerAddress& Address, const std::vector<TTableData>& Tables)
{
    for (const TTableData& table : Tables) {
        // refuse throws, so the first name or value the server cannot hold ends the check.
        const auto refuse = [&](const QString& why) {
            throw TDatabaseError(QStringLiteral("Cannot copy table '%1' to the database %2: %3; nothing was copied")
                                     .arg(table.FileName, Address.Text(), why));
        };
        const TTableStore::TContents& c = table.Contents;
        for (const QString& name : c.Names) {
            // Counted in UTF-8 bytes, not characters: a name of 32 two-byte letters is 64 bytes
            // and is refused.
            const qsizetype bytes = name.toUtf8().size();
            if (bytes > kServerNameBytes)
                refuse(QStringLiteral("the column name '%1' is %2 bytes long, and the server takes names of at most %3 "
                                      "bytes")
                           .arg(EscapedText(name))
                           .arg(bytes)
                           .arg(kServerNameBytes));
        }
        // Rows are reported counting from one, so the row at index 0 is "row 1"; only string
        // values are checked for NUL.
        for (qsizetype r = 0; r < c.Rows.size(); ++r) {
            const QVector<QVariant>& values = c.Rows[r].Values;
            for (qsizetype i = 0; i < values.size(); ++i)
                if (values[i].typeId() == QMetaType::QString && values[i].toString().contains(QChar(0)))
                    refuse(QStringLiteral("row %1 holds a NUL character in column '%2', and the server cannot store "
                                          "one in a text")
                               .arg(r + 1)
                               .arg(EscapedText(c.Names.value(i))));
        }
    }
}

// Ends the copy's transaction without its changes, unless the connection is gone already.
void RollBack(TPostgresConnection& Connection)
{
    // No statement is sent on a connection already lost or timed out.
    if (Connection.Lost() || Connection.TimedOut())
        return;
    const TPostgresConnection::TWait wait(Connection);
    QSqlQuery(Connection.Database()).exec(QStringLiteral("ROLLBACK"));
}

void WriteServer(const TServerAddress& Address, const std::vector<TTableData>& Tables, bool Replace)
{
    // The check needs no connection, so a refused table costs no connection to the server.
    CheckForServer(Address, Tables);
    const std::shared_ptr<TPostgresConnection> connection = TPostgresConnection::Open(Address);
    QSqlDatabase db = connection->Database();
    QSqlQuery query(db);
    // Holds the file name being written, for the error text; it is cleared before COMMIT so that a
    // failed commit is reported for all the tables.
    QString table;
    // Each statement waits for its answer within the connection's limit.
    const auto exec = [&](QSqlQuery& statement, const QString* sql) {
        const TPostgresConnection::TWait wait(*connection);
        // With no SQL text the statement's prepared form runs; a failure is thrown as QSqlError
        // and caught below, where it is turned into TDatabaseError.
        if (!(sql ? statement.exec(*sql) : statement.exec()))
            throw statement.lastError();
    };
    const auto run = [&](const QString& sql) { exec(query, &sql); };
    try {
        run(QStringLiteral("BEGIN"));
        // The generation table has one row per table name; each copied table's row is set to 0
        // below.
        run(
            QStringLiteral("CREATE TABLE IF NOT EXISTS vilo_generation (table_name text PRIMARY KEY, generation "
                           "bigint NOT NULL)"));
        // Every change of a table, whoever makes it, tells the programs that listen.
        run(QStringLiteral("CREATE OR REPLACE FUNCTION vilo_notify() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "PERFORM pg_notify('%1', TG_TABLE_NAME); RETURN NULL; END $$")
                .arg(QLatin1String(TPostgresConnection::ChangesChannel)));
        for (const TTableData& data : Tables) {
            table = data.FileName;
            // The table is named by the file name up to its first dot: "City.db" becomes City.
            const QString name = data.FileName.section(u'.', 0, 0);
            QSqlQuery exists(db);
            {
                const TPostgresConnection::TWait wait(*connection);
                // to_regclass gets the quoted name, so case and odd characters match exactly; it
                // yields NULL when no such relation exists.
                exists.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
            }
            exists.addBindValue(Quoted(name));
            exec(exists, nullptr);
            // A result with no row is treated as a failure of the query.
            if (!exists.next())
                throw exists.lastError();
            if (exists.value(0).toBool()) {
                if (!Replace)
                    throw TDatabaseError(
                        QStringLiteral("Table '%1' is already in the database %2; nothing was copied (--replace "
                                       "replaces the tables that are there)")
                            .arg(data.FileName, Address.Text()));
                // Dropped inside the transaction, so a rollback brings the old table back.
                run(QStringLiteral("DROP TABLE %1").arg(Quoted(name)));
            }
            const TTableStore::TContents& c = data.Contents;
            QStringList columns;
            // The row-id column is first in names and marks, matching bindValue(0, RowId) below,
            // though CREATE TABLE lists it last.
            QStringList names{Quoted(QLatin1String(TPostgresStore::RowColumn))};
            QStringList marks{QStringLiteral("?")};
            for (int i = 0; i < c.Names.size(); ++i) {
                columns << Quoted(c.Names[i]) + u' ' + ServerType(c.Types.value(i));
                names << Quoted(c.Names[i]);
                marks << QStringLiteral("?");
            }
            // UNIQUE means a row id repeated in the contents fails the insert and so the whole
            // copy.
            columns << Quoted(QLatin1String(TPostgresStore::RowColumn)) + QStringLiteral(" bigint NOT NULL UNIQUE");
            run(QStringLiteral("CREATE TABLE %1 (%2)").arg(Quoted(name), columns.join(QStringLiteral(", "))));
            // The trigger fires once per statement, and PostgreSQL delivers pg_notify messages
            // only when the transaction commits.
            run(QStringLiteral("CREATE TRIGGER vilo_notify AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1 FOR "
                               "EACH STATEMENT EXECUTE FUNCTION vilo_notify()")
                    .arg(Quoted(name)));
            QSqlQuery insert(db);
            {
                const TPostgresConnection::TWait wait(*connection);
                if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(Quoted(name), names.join(u','), marks.join(u','))))
                    throw insert.lastError();
            }
            // Position 0 takes the row id and position i + 1 the i-th value; each row is a
            // separate round trip under the wait limit.
            for (const RowProtocol::TStoredRow& row : c.Rows) {
                insert.bindValue(0, row.RowId);
                for (int i = 0; i < row.Values.size(); ++i)
                    insert.bindValue(i + 1, row.Values[i]);
                exec(insert, nullptr);
            }
            QSqlQuery generation(db);
            {
                const TPostgresConnection::TWait wait(*connection);
                generation.prepare(
                    QStringLiteral("INSERT INTO vilo_generation (table_name, generation) VALUES (?, 0) ON CONFLICT "
                                   "(table_name) DO UPDATE SET generation = 0"));
            }
            // The bare name is bound here, since it is a value and not an identifier.
            generation.addBindValue(name);
            exec(generation, nullptr);
        }
        table.clear();
        run(QStringLiteral("COMMIT"));
    } catch (const QSqlError& error) {
        // A timeout uses the connection's own text, a lost connection says the server cannot be
        // reached, and any other error gives the engine's text.
        const QString what = connection->TimedOut() ? connection->FailureText(error)
                             : PostgresErrorKind(error) == TStoreErrorKind::ConnectionLost
                                 ? QStringLiteral("the server cannot be reached (%1)").arg(EngineText(error))
                                 : EngineText(error);
        // Rolled back before throwing, so no table is left dropped or half filled.
        RollBack(*connection);
        throw TDatabaseError(table.isEmpty()
                                 ? QStringLiteral("Cannot copy the tables to the database %1: %2; nothing was copied")
                                       .arg(Address.Text(), what)
                                 : QStringLiteral("Cannot copy table '%1' to the database %2: %3; nothing was copied")
                                       .arg(table, Address.Text(), what));
    } catch (...) {
        // Any other error, such as the refusal of a table that is already there, also rolls back
        // and is rethrown unchanged.
        RollBack(*connection);
        throw;
    }
}

}  // namespace

void TTableCopy::WriteTableFile(const QString& Path, const QString& FileName, const TTableStore::TContents& Contents)
{
    // A unique connection name keeps each call's Qt database registration separate from any other.
    const QString connection = QStringLiteral("vilo-copy-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        // db and query live in this block so that both are gone before removeDatabase, which
        // expects no object still using the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(Path);
        if (!db.open()) {
            failure = EngineText(db.lastError());
        } else {
            const TTableStore::TContents& c = Contents;
            QStringList columns;
            QStringList names;
            // marks starts with one "?" for rowid while names does not, since rowid is written
            // literally in the INSERT.
            QStringList marks{QStringLiteral("?")};
            for (int i = 0; i < c.Names.size(); ++i) {
                // Only the column whose index equals KeyColumn is declared PRIMARY KEY; when it
                // matches no index, no column is.
                columns << Quoted(c.Names[i]) + u' ' + FileType(c.Types.value(i)) +
                               (i == c.KeyColumn ? QStringLiteral(" PRIMARY KEY") : QString());
                names << Quoted(c.Names[i]);
                marks << QStringLiteral("?");
            }
            QSqlQuery query(db);
            const QString sqlName = Quoted(FileName.section(u'.', 0, 0));
            // && stops at the first failed step, so lastError later reports that step's error.
            bool ok = query.exec(QStringLiteral("PRAGMA synchronous=FULL")) && query.exec(QStringLiteral("BEGIN")) &&
                      query.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(sqlName, columns.join(u',')));
            ok = ok && query.prepare(QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3)")
                                         .arg(sqlName, names.join(u','), marks.join(u',')));
            // The loop stops at the first failed insert.
            for (int r = 0; ok && r < c.Rows.size(); ++r) {
                query.bindValue(0, c.Rows[r].RowId);
                for (int i = 0; i < c.Rows[r].Values.size(); ++i)
                    query.bindValue(i + 1, c.Rows[r].Values[i]);
                ok = query.exec();
            }
            // On failure there is no COMMIT, and SQLite discards an uncommitted transaction when
            // the connection closes.
            ok = ok && query.exec(QStringLiteral("COMMIT"));
            if (!ok)
                failure = EngineText(query.lastError());
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        throw TDatabaseError(failure);
}

TTableCopy::TPlace TTableCopy::PlaceOf(const QString& Argument)
{
    // Only the exact text "--defaults" names the default tables.
    if (Argument == QLatin1String("--defaults"))
        return {true, Argument, std::nullopt};
    if (TServerAddress::LooksLikeAddress(Argument))
        return {false, Argument, TServerAddress::ParseGiven(Argument)};
    return {false, Argument, std::nullopt};
}

QString TTableCopy::TPlace::Shown() const
{
    // A parsed address shows its own text; an address that was not parsed goes through
    // TServerAddress::Shown, and a folder is escaped.
    if (Server)
        return Server->Text();
    return TServerAddress::LooksLikeAddress(Text) ? TServerAddress::Shown(Text) : EscapedText(Text);
}

int TTableCopy::Copy(const TPlace& From, const TPlace& To, bool Replace, const QStringList& FileNames)
{
    // An empty list means the default set of file names.
    const QStringList names = FileNames.isEmpty() ? TAlias::DefaultFileNames() : FileNames;
    if (To.Defaults)
        throw TDatabaseError(QStringLiteral("The default tables are built into the program: they cannot be copied to"));
    // Compares the texts as given, so the same place written two ways is not caught here.
    if (!From.Defaults && From.Text == To.Text)
        throw TDatabaseError(QStringLiteral("The tables cannot be copied onto themselves"));
    // An address is never taken for a folder: one that cannot be used is refused here.
    const auto server = [](const TPlace& place) -> std::optional<TServerAddress> {
        // A place from PlaceOf keeps its parsed address; any other text that looks like an address
        // is parsed here, and so is never used as a folder.
        if (place.Server)
            return place.Server;
        if (!place.Defaults && TServerAddress::LooksLikeAddress(place.Text))
            return TServerAddress::ParseGiven(place.Text);
        return std::nullopt;
    };
    const std::optional<TServerAddress> fromServer = server(From);
    const std::optional<TServerAddress> toServer = server(To);
    std::vector<TTableData> tables;
    if (From.Defaults) {
        // The default tables are seeded into a temporary directory that is removed when this block
        // ends, after the tables have been read into memory.
        QTemporaryDir staging;
        const QString folder = staging.filePath(QStringLiteral("tables"));
        TAlias::SeedDefaultTables(folder);
        tables = ReadFolder(folder, names);
    } else if (fromServer) {
        tables = ReadServer(*fromServer, names);
    } else {
        tables = ReadFolder(From.Text, names);
    }
    // All tables are read before any is written, so a read failure changes nothing at the
    // destination.
    if (toServer)
        WriteServer(*toServer, tables, Replace);
    else
        WriteFolder(To.Text, tables, Replace);
    // The result is the row count summed over all tables copied.
    int rows = 0;
    for (const TTableData& table : tables)
        rows += table.Contents.Rows.size();
    return rows;
}
