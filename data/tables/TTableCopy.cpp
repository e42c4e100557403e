/*
 * Copies reference tables between a folder of SQLite table files, a PostgreSQL database and the
 * program's seeded defaults. It reads every table fully into memory first, then writes them all.
 * Copy resolves each TPlace to a folder or a server address, reads through ReadFolder or
 * ReadServer into TTableData values, and hands them to WriteFolder or WriteServer. A folder is
 * written under its TFolderLock through one TFolderChange, which gets new files written into a
 * staging folder and reports whether the folder ended unchanged, kept for later recovery, or done.
 * A server is written inside one transaction that is rolled back on any failure.
 */
#include "data/tables/TTableCopy.h"

#include "data/MessageText.h"
#include "data/tables/SqlName.h"
#include "data/tables/TDatabaseError.h"
#include "data/TFileWriter.h"
#include "data/tables/TFolderChange.h"
#include "data/tables/TFolderLock.h"
#include "data/tables/TPostgresConnection.h"
#include "data/tables/TPostgresStore.h"
#include "data/tables/TServerAddress.h"
#include "data/tables/TSqliteStore.h"
#include "data/tables/TStoreError.h"
#include "data/tables/TTableFile.h"
#include "data/tables/TTableSeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The longest name the server keeps whole (its NAMEDATALEN less one), in bytes of UTF-8.
constexpr qsizetype kServerNameBytes = 63;

// One table held in memory between reading and writing. Its file name also gives the server
// table's name, up to the first dot.
struct TTableData {
    QString FileName;  // "City.db"
    TTableStore::TContents Contents;
};

// The server's type for a column declared Type in a file, by SQLite's affinity rules.
QString ServerType(const QString& Type)
{
    // The rules are tried in SQLite's order and the first that fits wins: "VARCHAR(20)" has CHAR
    // and becomes text, "POINT" has INT and becomes bigint, "" becomes text.
    const QString type = Type.toUpper();
    if (type.contains(QLatin1String("INT")))
        return QStringLiteral("bigint");
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")) || type.isEmpty())
        return QStringLiteral("text");
    if (type.contains(QLatin1String("BLOB")))
        return QStringLiteral("bytea");
    // A declaration of BOOLEAN, BYTEA or DOUBLE PRECISION reaches this rule and keeps that server
    // type, in lower case. BOOLEAN is what TTableFile declares for a server's boolean.
    if (type == QLatin1String("BIGINT") || type == QLatin1String("DOUBLE PRECISION") ||
        type == QLatin1String("BYTEA") || type == QLatin1String("BOOLEAN"))
        return type.toLower();
    // Any other declaration, such as REAL, FLOAT or NUMERIC, is stored as double precision.
    return QStringLiteral("double precision");
}

// Reads the files named in FileNames from Folder into memory, in the order of FileNames.
std::vector<TTableData> ReadFolder(const QString& Folder, const QStringList& FileNames)
{
    const QByteArray native = QFile::encodeName(Folder);
    // A change of the folder cut short is set right first, and none starts while it is read.
    std::optional<TFolderLock> lock;
    // The lock and recovery are taken only when Folder is a directory; otherwise each file is
    // opened with no lock held.
    if (QFileInfo(Folder).isDir()) {
        // The lock lives until the function returns, so every file is read while no other change
        // of the folder can start.
        lock.emplace(native);
        TFolderChange::RecoverLocked(native);
    }
    std::vector<TTableData> tables;
    for (const QString& name : FileNames) {
        TSqliteStore store;
        // The path is built from encoded bytes, so names outside ASCII reach the file system as
        // QFile would spell them.
        store.Open(native + '/' + QFile::encodeName(name));
        tables.push_back({name, store.Read()});
    }
    return tables;
}

// Reads each named table from the server database, one TPostgresStore per name, in the order of
// FileNames.
std::vector<TTableData> ReadServer(const TServerAddress& Address, const QStringList& FileNames)
{
    std::vector<TTableData> tables;
    for (const QString& name : FileNames) {
        TPostgresStore store;
        store.Open(Address, name);
        tables.push_back({name, store.Read()});
    }
    return tables;
}

// Makes Folder and the folders above it that are missing; true when it made Folder.
bool MakeFolder(const QByteArray& folder)
{
    struct stat status {};
    // An existing path is accepted only when it is a folder. False then tells WriteFolder not to
    // remove it on failure.
    if (::stat(folder.constData(), &status) == 0) {
        if (!S_ISDIR(status.st_mode))
            throw TDatabaseError(QStringLiteral("Cannot copy the tables into '%1': it is %2, not a folder")
                                     .arg(EscapedBytes(folder), FileKindText(status.st_mode)));
        return false;
    }
    // On "a/b/c" with "a" missing, ENOENT sends the call to "a/b" and then "a", which are made in
    // that order before "a/b/c". slash > 0 stops the recursion at a top-level name such as "/x" or
    // "x".
    const qsizetype slash = folder.lastIndexOf('/');
    if (errno == ENOENT && slash > 0)
        MakeFolder(folder.left(slash));
    // EEXIST is let through, so a folder that appears between stat and mkdir is not an error.
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
        throw TDatabaseError(QStringLiteral("Cannot make the folder '%1' (%2)")
                                 .arg(EscapedBytes(folder), TFileWriter::SystemErrorText(errno)));
    return true;
}

void WriteFolder(const QString& Folder, const std::vector<TTableData>& Tables, bool Replace)
{
    // cleanPath drops a trailing slash or "./" so that MakeFolder finds the parent at the last
    // slash, e.g. "out/" becomes "out".
    const QByteArray native = QFile::encodeName(QDir::cleanPath(Folder));
    const QString shown = EscapedText(Folder);
    // The folder is made first because the lock is taken on it. Recovery then finishes or undoes
    // any earlier change of this folder that was cut short, before this one starts.
    const bool made = MakeFolder(native);
    TFolderLock lock(native);
    TFolderChange::RecoverLocked(native);

    // Every name is looked at before anything changes: only a table file is replaced.
    TFolderJournal journal;
    journal.Kind = TFolderJournal::TKind::Replacement;
    QStringList present;
    for (const TTableData& table : Tables) {
        const QByteArray name = QFile::encodeName(table.FileName);
        struct stat status {};
        // lstat does not follow a link, so a symbolic link under a table's name counts as not a
        // table file and is refused.
        if (::lstat((native + '/' + name).constData(), &status) == 0) {
            if (!S_ISREG(status.st_mode))
                throw TDatabaseError(QStringLiteral("Cannot copy table '%1' into the folder '%2': '%1' there is %3, "
                                                    "not a table file; nothing was changed")
                                         .arg(table.FileName, shown, FileKindText(status.st_mode)));
            // A file already there is listed in Moves, and in present for the Replace check below.
            journal.Moves << name;
            present << table.FileName;
        } else if (errno != ENOENT) {
            throw TDatabaseError(QStringLiteral("Cannot copy table '%1' into the folder '%2': '%1' there cannot be "
                                                "looked at (%3); nothing was changed")
                                     .arg(table.FileName, shown, TFileWriter::SystemErrorText(errno)));
        }
        // Each table is installed under its own name, the pair giving the same name in staging and
        // in the folder.
        journal.Installs << qMakePair(name, name);
    }
    // The Replace check comes after the loop. A name taken by something other than a file is
    // therefore refused even with Replace, and only the first table found present is named.
    if (!Replace && !present.isEmpty())
        throw TDatabaseError(QStringLiteral("Table '%1' is already in the folder '%2'; nothing was copied (--replace "
                                            "replaces the tables that are there)")
                                 .arg(present.first(), shown));

    // A random 64-bit tag in hex keeps the staging and backup names of this change apart from
    // those of any other change.
    const QByteArray tag = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    journal.Staging = TFolderJournal::StagingPrefix(journal.Kind) + tag;
    journal.Backup = TFolderJournal::BackupPrefix(journal.Kind) + tag;
    // Writes every table into the staging folder that TFolderChange supplies and calls its step
    // after each file. A write error is rethrown with the table's name, so the message says which
    // table failed.
    const auto write = [&](const QByteArray& staging, const std::function<void()>& step) {
        for (const TTableData& table : Tables) {
            try {
                TTableFile::Write(QFile::decodeName(staging + '/' + QFile::encodeName(table.FileName)), table.FileName,
                                  table.Contents);
            } catch (const TDatabaseError& error) {
                throw TDatabaseError(
                    QStringLiteral("table '%1' cannot be written (%2)").arg(table.FileName, error.Message()));
            }
            step();
        }
    };
    try {
        // Make runs write and reports a failure as a TFolderChangeError, whose outcome says how
        // far the folder got and so picks the message below.
        TFolderChange::Make(native, journal, write);
    } catch (const TFolderChangeError& error) {
        const QString what = Replace ? QStringLiteral("Cannot replace the tables in the folder '%1': %2")
                                     : QStringLiteral("Cannot copy the tables into the folder '%1': %2");
        switch (error.Outcome()) {
            // ::rmdir removes only an empty folder, so a made folder that still holds anything
            // stays.
            case TFolderChangeError::TOutcome::Unchanged:
                // A folder made for the copy goes with it.
                if (made)
                    ::rmdir(native.constData());
                throw TDatabaseError(what.arg(shown, error.Message()) + (Replace
                                                                             ? QStringLiteral("; nothing was changed")
                                                                             : QStringLiteral("; nothing was copied")));
            case TFolderChangeError::TOutcome::Kept:
                throw TDatabaseError(what.arg(shown, error.Message()) +
                                     QStringLiteral("; every file is kept, and the next program to open the folder "
                                                    "sets it right"));
            case TFolderChangeError::TOutcome::Done:
                throw TDatabaseError(QStringLiteral("The tables were copied into the folder '%1', but %2; the next "
                                                    "program to open the folder tries again")
                                         .arg(shown, error.Message()));
        }
    }
}

// What a server cannot hold as the file has it, refused before anything is written:
// a name that the server would cut short, a text with a NUL that it cannot store.
void CheckForServer(const TServerAddress& Address, const std::vector<TTableData>& Tables)
{
    // Both checks cover every table, and WriteServer runs them before connecting, so one bad value
    // anywhere stops the whole copy.
    for (const TTableData& table : Tables) {
        const auto refuse = [&](const QString& why) {
            throw TDatabaseError(QStringLiteral("Cannot copy table '%1' to the database %2: %3; nothing was copied")
                                     .arg(table.FileName, Address.Text(), why));
        };
        const TTableStore::TContents& c = table.Contents;
        for (const QString& name : c.Names) {
            // Length counts UTF-8 bytes, not characters: 64 ASCII letters and 32 two-byte letters
            // such as "é" are both 64 bytes and both refused.
            const qsizetype bytes = name.toUtf8().size();
            if (bytes > kServerNameBytes)
                refuse(QStringLiteral("the column name '%1' is %2 bytes long, and the server takes names of at most %3 "
                                      "bytes")
                           .arg(EscapedText(name))
                           .arg(bytes)
                           .arg(kServerNameBytes));
        }
        // Only values held as QString are checked. The row number in the message counts from 1, so
        // the first row is "row 1".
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
    // Skipped when the connection is lost or timed out. The result of ROLLBACK is not checked,
    // because the copy is failing already.
    if (Connection.Lost() || Connection.TimedOut())
        return;
    const TPostgresConnection::TWait wait(Connection);
    QSqlQuery(Connection.Database()).exec(QStringLiteral("ROLLBACK"));
}

void WriteServer(const TServerAddress& Address, const std::vector<TTableData>& Tables, bool Replace)
{
    // Refusals that need no server come first, so no connection is opened for a copy that cannot
    // succeed.
    CheckForServer(Address, Tables);
    const std::shared_ptr<TPostgresConnection> connection = TPostgresConnection::Open(Address);
    QSqlDatabase db = connection->Database();
    QSqlQuery query(db);
    // Holds the file being copied, for the error message. It is empty before the first table and
    // after the last.
    QString table;
    // Each statement waits for its answer within the connection's limit.
    const auto exec = [&](QSqlQuery& statement, const QString* sql) {
        const TPostgresConnection::TWait wait(*connection);
        if (!(sql ? statement.exec(*sql) : statement.exec()))
            throw statement.lastError();
    };
    const auto run = [&](const QString& sql) { exec(query, &sql); };
    try {
        // Everything from here to COMMIT, the CREATE and DROP statements included, is one
        // PostgreSQL transaction, so a failure leaves the database as it was.
        run(QStringLiteral("BEGIN"));
        // vilo_generation keeps one generation number per table; each copied table's number is set
        // to 0 below.
        run(
            QStringLiteral("CREATE TABLE IF NOT EXISTS vilo_generation (table_name text PRIMARY KEY, generation "
                           "bigint NOT NULL)"));
        // Every change of a table, whoever makes it, tells the programs that listen.
        run(QStringLiteral("CREATE OR REPLACE FUNCTION vilo_notify() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "PERFORM pg_notify('%1', TG_TABLE_NAME); RETURN NULL; END $$")
                .arg(QLatin1String(TPostgresConnection::ChangesChannel)));
        for (const TTableData& data : Tables) {
            table = data.FileName;
            // The server table is named by the file name up to its first dot: "City.db" gives
            // City.
            const QString name = data.FileName.section(u'.', 0, 0);
            QSqlQuery exists(db);
            {
                const TPostgresConnection::TWait wait(*connection);
                exists.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
            }
            // to_regclass gets the quoted name, so a mixed-case name like City is looked up as
            // written rather than folded to lower case.
            exists.addBindValue(QuotedSqlName(name));
            exec(exists, nullptr);
            // A query that returns no row is turned into its error, so the handler reports it.
            if (!exists.next())
                throw exists.lastError();
            if (exists.value(0).toBool()) {
                if (!Replace)
                    throw TDatabaseError(
                        QStringLiteral("Table '%1' is already in the database %2; nothing was copied (--replace "
                                       "replaces the tables that are there)")
                            .arg(data.FileName, Address.Text()));
                // With Replace the old table is dropped and made anew, so its columns follow the
                // copied file.
                run(QStringLiteral("DROP TABLE %1").arg(QuotedSqlName(name)));
            }
            const TTableStore::TContents& c = data.Contents;
            QStringList columns;
            // The row column comes first in the insert's names and marks, matching bind position 0
            // for RowId, but it is declared last among the columns.
            QStringList names{QuotedSqlName(QLatin1String(TPostgresStore::RowColumn))};
            QStringList marks{QStringLiteral("?")};
            for (int i = 0; i < c.Names.size(); ++i) {
                columns << QuotedSqlName(c.Names[i]) + u' ' + ServerType(c.Types.value(i));
                names << QuotedSqlName(c.Names[i]);
                marks << QStringLiteral("?");
            }
            // NOT NULL UNIQUE means two rows both with RowId 7 make the insert fail, and the whole
            // copy rolls back.
            columns << QuotedSqlName(QLatin1String(TPostgresStore::RowColumn)) +
                           QStringLiteral(" bigint NOT NULL UNIQUE");
            run(QStringLiteral("CREATE TABLE %1 (%2)").arg(QuotedSqlName(name), columns.join(QStringLiteral(", "))));
            // The trigger fires once per statement, so a bulk change sends one notice naming the
            // table rather than one per row.
            run(QStringLiteral("CREATE TRIGGER vilo_notify AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1 FOR "
                               "EACH STATEMENT EXECUTE FUNCTION vilo_notify()")
                    .arg(QuotedSqlName(name)));
            QSqlQuery insert(db);
            {
                // prepare is held to the connection's time limit, as exec is.
                const TPostgresConnection::TWait wait(*connection);
                if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(QuotedSqlName(name), names.join(u','), marks.join(u','))))
                    throw insert.lastError();
            }
            // Values bind by position after the row id: column i goes to position i + 1.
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
            // The upsert sets the generation to 0 whether or not the table had an entry, so a
            // replaced table starts over as a new one.
            generation.addBindValue(name);
            exec(generation, nullptr);
        }
        // Cleared so that a failing COMMIT is reported for the copy as a whole, not for the last
        // table.
        table.clear();
        run(QStringLiteral("COMMIT"));
    } catch (const QSqlError& error) {
        // A timeout is described by the connection's own text, a lost link as the server being
        // unreachable, and any other error by the engine's text.
        const QString what = connection->TimedOut() ? connection->FailureText(error)
                             : PostgresErrorKind(error) == TStoreErrorKind::ConnectionLost
                                 ? QStringLiteral("the server cannot be reached (%1)").arg(EngineText(error))
                                 : EngineText(error);
        RollBack(*connection);
        throw TDatabaseError(table.isEmpty()
                                 ? QStringLiteral("Cannot copy the tables to the database %1: %2; nothing was copied")
                                       .arg(Address.Text(), what)
                                 : QStringLiteral("Cannot copy table '%1' to the database %2: %3; nothing was copied")
                                       .arg(table, Address.Text(), what));
    } catch (...) {
        // Any other exception, such as the refusal of a table already there, also rolls back
        // before going on to the caller.
        RollBack(*connection);
        throw;
    }
}

}  // namespace

TTableCopy::TPlace TTableCopy::PlaceOf(const QString& Argument)
{
    if (Argument == QLatin1String("--defaults"))
        return {true, Argument, std::nullopt};
    // An argument that looks like an address is parsed here, so a bad one is refused at once
    // rather than taken for a folder path.
    if (TServerAddress::LooksLikeAddress(Argument))
        return {false, Argument, TServerAddress::ParseGiven(Argument)};
    return {false, Argument, std::nullopt};
}

QString TTableCopy::TPlace::Shown() const
{
    if (Server)
        return Server->Text();
    // A place with Text but no Server still hides an address's secrets through
    // TServerAddress::Shown.
    return TServerAddress::LooksLikeAddress(Text) ? TServerAddress::Shown(Text) : EscapedText(Text);
}

int TTableCopy::Copy(const TPlace& From, const TPlace& To, bool Replace, const QStringList& FileNames)
{
    // An empty FileNames means every table the seed defines.
    const QStringList names = FileNames.isEmpty() ? TTableSeed::FileNames() : FileNames;
    if (To.Defaults)
        throw TDatabaseError(QStringLiteral("The default tables are built into the program: they cannot be copied to"));
    // The same folder spelled two ways (a trailing slash, "./", a link) is the same folder.
    const auto sameFolder = [&] {
        // canonicalFilePath is empty for a path that does not exist, so a missing source never
        // counts as the same folder as anything.
        const QString from = QFileInfo(From.Text).canonicalFilePath();
        return !from.isEmpty() && from == QFileInfo(To.Text).canonicalFilePath();
    };
    // Comparing Text as given catches two identical addresses or paths. The canonical comparison
    // is made only between two folders.
    if (!From.Defaults && (From.Text == To.Text || (!From.Server && !To.Server && sameFolder())))
        throw TDatabaseError(QStringLiteral("The tables cannot be copied onto themselves"));
    // An address is never taken for a folder: one that cannot be used is refused here.
    const auto server = [](const TPlace& place) -> std::optional<TServerAddress> {
        // Uses the address PlaceOf parsed when there is one; otherwise Text is parsed here, which
        // throws for an address that cannot be used.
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
        // The defaults are seeded into a temporary folder and read fully into memory before
        // staging deletes it at the end of this block.
        QTemporaryDir staging;
        const QString folder = staging.filePath(QStringLiteral("tables"));
        TTableSeed::Seed(folder);
        tables = ReadFolder(folder, names);
    } else if (fromServer) {
        tables = ReadServer(*fromServer, names);
    } else {
        tables = ReadFolder(From.Text, names);
    }
    if (toServer)
        WriteServer(*toServer, tables, Replace);
    else
        WriteFolder(To.Text, tables, Replace);
    // Each write path throws on failure, so reaching here means every row read was written.
    int rows = 0;
    for (const TTableData& table : tables)
        rows += table.Contents.Rows.size();
    return rows;
}
