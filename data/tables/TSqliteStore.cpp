#include "data/tables/TSqliteStore.h"

#include "data/MessageText.h"
#include "data/tables/OldTableSignature.h"
#include "data/tables/SqlName.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TStoreError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Long enough to ride out another program's short write, short enough to answer.
constexpr int kBusyTimeoutMs = 3000;
// Often enough that another program's change shows within a second or two.
constexpr int kWatchIntervalMs = 1000;

int gConnectionCounter = 0;

// SQLite's column affinity rules: a declared type holding INT, REAL, FLOA, DOUB,
// NUMERIC or anything unlisted stores numbers; CHAR, CLOB, TEXT, BLOB or none do not.
bool IsNumericDeclaration(const QString& declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return true;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")))
        return false;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return false;
    return true;
}

QString ErrorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// SQLite's names are equal when they differ only in ASCII letter case.
bool SameSqlName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (lower(a[i].unicode()) != lower(b[i].unicode()))
            return false;
    return true;
}

// A URI for SQLite with every byte of the path that is not plain written as %XX, so a
// path that is not UTF-8 (or holds '?', '#', '%') reaches the file system unchanged.
QString SqliteUri(const QByteArray& nativePath, bool writable)
{
    return QStringLiteral("file:") +
           QString::fromLatin1(nativePath.toPercentEncoding(QByteArrayLiteral("/"), QByteArray())) +
           (writable ? QStringLiteral("?mode=rw") : QStringLiteral("?mode=ro"));
}

QByteArray ParentOf(const QByteArray& nativePath)
{
    const qsizetype slash = nativePath.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : nativePath.left(slash);
}

}  // namespace

TSqliteStore::TSqliteStore(QObject* parent) : TTableStore(parent)
{
    FWatch.setInterval(kWatchIntervalMs);
    connect(&FWatch, &QTimer::timeout, this, &TSqliteStore::LookAtFile);
}

TSqliteStore::~TSqliteStore()
{
    Close();
}

namespace {

QString OldFormatText()
{
    return QStringLiteral(
        "the file is in the old table format and has not been converted (Vilo converts it at "
        "start-up; or run vilo-tables import)");
}

}  // namespace

void TSqliteStore::Open(const QByteArray& NativePath)
{
    Close();
    QByteArray path = NativePath;
    if (!path.startsWith('/')) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            path = QByteArray(cwd) + '/' + path;
    }
    Connect(path);
    FName = EscapedBytes(path.mid(path.lastIndexOf('/') + 1));
    FNativePath = path;
}

void TSqliteStore::Connect(const QByteArray& path)
{
    const QByteArray nativeDirectory = ParentOf(path);
    const QString name = EscapedBytes(path.mid(path.lastIndexOf('/') + 1));
    const QString directory = EscapedBytes(nativeDirectory);
    const auto cannot = [&](const QString& why) {
        return TDatabaseError(
            QStringLiteral("Cannot open table '%1' in the directory '%2': %3").arg(name, directory, why));
    };

    // Qt's driver creates a missing file silently: a missing table must stay an error. A
    // FIFO would answer "disk I/O error", or hang a read-only open: each gets its reason.
    if (path.contains('\0'))
        throw cannot(QStringLiteral("the path holds a NUL character"));
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) {
        const int error = errno;
        struct stat link {};
        struct stat folder {};
        switch (error) {
            case ENOENT:
                if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode))
                    throw cannot(QStringLiteral("it is a symbolic link to something that does not exist"));
                if (::stat(nativeDirectory.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
                    throw TDatabaseError(QStringLiteral("Cannot open table '%1': the directory '%2' does not exist")
                                             .arg(name, directory));
                throw TDatabaseError(
                    QStringLiteral("Cannot open table '%1': there is no such file in the directory '%2'")
                        .arg(name, directory));
            case ELOOP:
                throw cannot(QStringLiteral("it is a loop of symbolic links"));
            case ENOTDIR:
                throw cannot(QStringLiteral("a part of the path is not a directory"));
            default:
                throw cannot(QStringLiteral("the file cannot be reached (%1)")
                                 .arg(QString::fromLocal8Bit(std::strerror(error))));
        }
    }
    if (S_ISDIR(status.st_mode))
        throw cannot(QStringLiteral("it is a directory, not a table file"));
    if (!S_ISREG(status.st_mode))
        throw cannot(QStringLiteral("it is %1, not a table file").arg(FileKindText(status.st_mode)));
    if (::access(path.constData(), R_OK) != 0)
        throw cannot(QStringLiteral("the file cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // A write also needs the journal beside the file.
    const bool writable = ::access(path.constData(), W_OK) == 0 && ::access(nativeDirectory.constData(), W_OK) == 0;

    // Taken before the open: a file renamed in meanwhile differs from it, and is followed.
    const TFileState found = StateOf(path);
    const QString connection = QStringLiteral("vilo-table-%1").arg(++gConnectionCounter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        // mode=rw/ro: the engine itself refuses to create a file that vanished meanwhile.
        db.setDatabaseName(SqliteUri(path, writable));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1%2")
                                 .arg(kBusyTimeoutMs)
                                 .arg(writable ? QString() : QStringLiteral(";QSQLITE_OPEN_READONLY")));
        if (!db.open()) {
            const QString why =
                IsOldTableFile(path.constData()) ? OldFormatText() : EscapedText(ErrorText(db.lastError()));
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection);
            throw cannot(why);
        }
    }
    FConnectionName = connection;
    FWritable = writable;
    FSynchronousSet = false;
    FOpenFile = found;
}

// Names, declared types and rows in one read transaction: one consistent state.
TTableStore::TContents TSqliteStore::Read()
{
    FollowFile();
    if (!FOpenError.isEmpty())
        throw TDatabaseError(FOpenError);
    const QString directory = DirectoryText();
    // A file of random bytes opens without complaint; the first statement tells.
    const auto failure = [&](const QSqlError& error) {
        // Looked at only when SQLite refuses the file: opening a good table pays nothing.
        if (IsOldTableFile(FNativePath.constData()))
            return TDatabaseError(QStringLiteral("Cannot open table '%1' in the directory '%2': %3")
                                      .arg(FName, directory, OldFormatText()));
        if (SqliteErrorKind(error) == TStoreErrorKind::Locked)
            return TDatabaseError(
                QStringLiteral("Cannot open table '%1' in the directory '%2': the file is locked by another program")
                    .arg(FName, directory));
        return TDatabaseError(
            QStringLiteral("Cannot open table '%1' in the directory '%2': the file is not a readable table (%3)")
                .arg(FName, directory, EscapedText(ErrorText(error))));
    };
    const QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const auto run = [&](const QString& sql, const QVariantList& values = {}) {
        bool ok = query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!ok || !query.exec())
            throw failure(query.lastError());
    };
    struct TReadTransaction {
        QSqlDatabase Db;
        QSqlQuery& Query;
        bool Begun = false;
        ~TReadTransaction()
        {
            Query.finish();
            if (Begun)
                QSqlQuery(Db).exec(QStringLiteral("COMMIT"));
        }
    } transaction{db, query};
    run(QStringLiteral("BEGIN"));
    transaction.Begun = true;

    // Declared types, the key, and the renumbering count (bumped by every renumbering of
    // the rows, in the same transaction). No columns: no such table.
    struct TColumn {
        QString Name;
        QString Type;
        bool Key = false;
    };
    QVector<TColumn> declared;
    bool keyHasIndex = false;
    int keys = 0;
    TContents contents;
    QString sqlTable;
    QString rowIdName;
    const auto readColumns = [&](const QString& table) {
        // Plain pragmas: their table-valued forms cost more to prepare than the rows to read.
        run(QStringLiteral("PRAGMA table_xinfo(%1)").arg(QuotedSqlName(table)));
        bool any = false;
        while (query.next()) {
            any = true;
            if (query.value(6).toInt() == 1)
                continue;  // hidden: not among the columns of "*"
            declared.append({query.value(1).toString(), query.value(2).toString(), query.value(5).toInt() > 0});
            keys += declared.last().Key ? 1 : 0;
        }
        if (query.lastError().isValid())
            throw failure(query.lastError());
        if (keys == 1) {
            run(QStringLiteral("PRAGMA index_list(%1)").arg(QuotedSqlName(table)));
            while (query.next())
                keyHasIndex = keyHasIndex || query.value(3).toString() == QLatin1String("pk");
        }
        run(QStringLiteral("PRAGMA user_version"));
        contents.Generation = query.next() ? query.value(0).toLongLong() : 0;
        return any;
    };
    // The table named after the file is the usual case; else the file's only table, or
    // the one whose name differs only in case.
    const QString wanted = FName.section(u'.', 0, 0);
    if (readColumns(wanted)) {
        sqlTable = wanted;
    } else {
        QStringList tables;
        run(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE "
                           "'\\' ORDER BY name"));
        while (query.next())
            tables << query.value(0).toString();
        if (query.lastError().isValid())
            throw failure(query.lastError());
        for (const QString& candidate : tables)
            if (sqlTable.isEmpty() && SameSqlName(candidate, wanted))
                sqlTable = candidate;
        if (sqlTable.isEmpty() && tables.size() == 1)
            sqlTable = tables.first();
        if (sqlTable.isEmpty()) {
            throw TDatabaseError(
                tables.isEmpty()
                    ? QStringLiteral("Cannot open table '%1' in the directory '%2': the file holds no table")
                          .arg(FName, directory)
                    : QStringLiteral("Cannot open table '%1' in the directory '%2': the file holds several tables "
                                     "and none is named '%3'")
                          .arg(FName, directory, EscapedText(wanted)));
        }
        readColumns(sqlTable);
    }
    // A single-column key that needed no index of its own is the row number itself.
    QString keyName;
    if (keys == 1 && !keyHasIndex)
        for (const TColumn& column : declared)
            if (column.Key)
                keyName = column.Name;
    // A column may take the row number's name: then another of its names is used.
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        const QString name = QString::fromLatin1(candidate);
        const bool taken = std::any_of(declared.begin(), declared.end(),
                                       [&](const TColumn& column) { return SameSqlName(column.Name, name); });
        if (!taken) {
            rowIdName = name;
            break;
        }
    }
    if (rowIdName.isEmpty() && !keyName.isEmpty())
        rowIdName = QuotedSqlName(keyName);

    const QString table = QuotedSqlName(sqlTable);
    int offset = 1;
    if (rowIdName.isEmpty() ||
        !query.prepare(QStringLiteral("SELECT %1, * FROM %2 ORDER BY %1").arg(rowIdName, table))) {
        // A table without rowid: its rows can be read, but not told apart for a change.
        offset = 0;
        rowIdName.clear();
        keyName.clear();
        if (!query.prepare(QStringLiteral("SELECT * FROM %1").arg(table)))
            throw failure(query.lastError());
    }
    if (!query.exec())
        throw failure(query.lastError());
    const QSqlRecord record = query.record();
    const int columns = record.count() - offset;
    for (int i = 0; i < columns; ++i) {
        // The columns of "*" are the table's in their order; Qt's driver drops every '"'
        // from the names it reports, so the table's own names are taken.
        const QString name = columns == declared.size() ? declared[i].Name : record.fieldName(i + offset);
        contents.Names << name;
        QString type;
        for (const TColumn& column : declared)
            if (column.Name == name)
                type = column.Type;
        contents.Numeric << IsNumericDeclaration(type);
        contents.Types << type;
        if (!keyName.isEmpty() && name == keyName)
            contents.KeyColumn = i;
    }
    qint64 sequence = 0;
    while (query.next()) {
        RowProtocol::TStoredRow row;
        row.RowId = offset ? query.value(0).toLongLong() : ++sequence;
        row.Values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.Values << query.value(i + offset);
        contents.Rows << row;
    }
    if (query.lastError().isValid())
        throw failure(query.lastError());
    // Where the watch starts from: what other programs commit after this read changes it.
    run(QStringLiteral("PRAGMA data_version"));
    FDataVersion = query.next() ? std::optional<qint64>(query.value(0).toLongLong()) : std::nullopt;
    FSqlTable = sqlTable;
    FRowIdName = rowIdName;
    FColumns = contents.Names;
    FKeyColumn = contents.KeyColumn;
    return contents;
}

QString TSqliteStore::Name() const
{
    return FName;
}

QByteArray TSqliteStore::NativePath() const
{
    return FNativePath;
}

QString TSqliteStore::DirectoryText() const
{
    return EscapedBytes(ParentOf(FNativePath));
}

bool TSqliteStore::Writable() const
{
    return FWritable;
}

bool TSqliteStore::HasRowIds() const
{
    return !FRowIdName.isEmpty();
}

QString TSqliteStore::NoRowIdsReason() const
{
    return QStringLiteral("a table without rowid, or columns named rowid, _rowid_ and oid");
}

void TSqliteStore::Fail(const QString& what) const
{
    throw TDatabaseError(what);
}

QString TSqliteStore::QuotedTable() const
{
    return QuotedSqlName(FSqlTable);
}

QSqlQuery TSqliteStore::Exec(const QString& sql, const QVector<QVariant>& values, const QString& action)
{
    // Without a connection the name would reach the process's default connection.
    if (FConnectionName.isEmpty())
        Fail(QStringLiteral("Table '%1' is not open; %2").arg(FName, action));
    QSqlQuery query(QSqlDatabase::database(FConnectionName, false));
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    ok = ok && query.exec();
    if (!ok) {
        const QSqlError error = query.lastError();
        Fail(StoreRefusal(SqliteErrorKind(error), FName, action, EscapedText(ErrorText(error))));
    }
    return query;
}

TTableStore::TWriteStart TSqliteStore::BeginWrite(std::optional<qint64> RowId, const QString& Action)
{
    RequireFileInPlace(Action);
    // A post that has returned must survive a power cut; set once, before the first write.
    if (!FSynchronousSet) {
        Exec(QStringLiteral("PRAGMA synchronous=FULL"), {}, Action);
        FSynchronousSet = true;
    }
    Exec(QStringLiteral("BEGIN IMMEDIATE"), {}, Action);
    TWriteStart start;
    QSqlQuery query = Exec(QStringLiteral("PRAGMA user_version"), {}, Action);
    start.Generation = query.next() ? query.value(0).toLongLong() : 0;
    query.finish();
    if (RowId)
        start.Row = Row(*RowId, Action);
    return start;
}

void TSqliteStore::Commit(const QString& Action)
{
    Exec(QStringLiteral("COMMIT"), {}, Action);
    // This program's own commit does not move the data version; another's meanwhile would.
}

void TSqliteStore::Rollback()
{
    if (FConnectionName.isEmpty())
        return;
    QSqlQuery query(QSqlDatabase::database(FConnectionName, false));
    query.exec(QStringLiteral("ROLLBACK"));
}

QVector<RowProtocol::TStoredRow> TSqliteStore::Rows(const QString& Action)
{
    QVector<RowProtocol::TStoredRow> rows;
    QSqlQuery query =
        Exec(QStringLiteral("SELECT %1, * FROM %2 ORDER BY %1").arg(FRowIdName, QuotedTable()), {}, Action);
    const int count = query.record().count();
    while (query.next()) {
        RowProtocol::TStoredRow row;
        row.RowId = query.value(0).toLongLong();
        for (int i = 1; i < count; ++i)
            row.Values << query.value(i);
        rows << row;
    }
    return rows;
}

std::optional<QVector<QVariant>> TSqliteStore::Row(qint64 RowId, const QString& Action)
{
    QSqlQuery query =
        Exec(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(QuotedTable(), FRowIdName), {RowId}, Action);
    if (!query.next())
        return std::nullopt;
    QVector<QVariant> values;
    const int count = query.record().count();
    for (int i = 0; i < count; ++i)
        values << query.value(i);
    return values;
}

QVector<QVariant> TSqliteStore::Update(qint64 RowId, const QVector<int>& Columns, const QVector<QVariant>& Values,
                                       const QString& Action)
{
    if (!Columns.isEmpty()) {
        QStringList sets;
        for (int column : Columns)
            sets << QuotedSqlName(FColumns[column]) + QStringLiteral(" = ?");
        QVector<QVariant> values = Values;
        values << RowId;
        Exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                 .arg(QuotedTable(), sets.join(QStringLiteral(", ")), FRowIdName),
             values, Action);
    }
    // What the file holds: its column types may have converted a value.
    return Row(RowId, Action).value_or(QVector<QVariant>());
}

RowProtocol::TStoredRow TSqliteStore::Insert(std::optional<qint64> RowId, const QVector<QVariant>& Values,
                                             const QString& Action)
{
    QStringList columns;
    QStringList marks;
    QVector<QVariant> values;
    // With a key column the number goes into it; else into the row number itself.
    if (RowId && FKeyColumn < 0) {
        columns << FRowIdName;
        marks << QStringLiteral("?");
        values << *RowId;
    }
    for (int c = 0; c < FColumns.size(); ++c) {
        columns << QuotedSqlName(FColumns[c]);
        marks << QStringLiteral("?");
        values << (c == FKeyColumn && RowId ? QVariant(*RowId) : Values.value(c));
    }
    QSqlQuery query =
        Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(QuotedTable(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
             values, Action);
    RowProtocol::TStoredRow stored;
    stored.RowId = RowId ? *RowId : query.lastInsertId().toLongLong();
    query.finish();
    stored.Values = Row(stored.RowId, Action).value_or(Values);
    return stored;
}

void TSqliteStore::Delete(qint64 RowId, const QString& Action)
{
    Exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QuotedTable(), FRowIdName), {RowId}, Action);
}

std::optional<qint64> TSqliteStore::RowIdOfKey(const QVariant& Key, const QString& Action)
{
    if (FKeyColumn < 0)
        return std::nullopt;
    QSqlQuery query = Exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                               .arg(FRowIdName, QuotedTable(), QuotedSqlName(FColumns[FKeyColumn])),
                           {Key}, Action);
    if (!query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

std::optional<qint64> TSqliteStore::NextRowId(std::optional<qint64> Above, const QString& Action)
{
    QSqlQuery query = Above ? Exec(QStringLiteral("SELECT min(%1) FROM %2 WHERE %1 > ?").arg(FRowIdName, QuotedTable()),
                                   {*Above}, Action)
                            : Exec(QStringLiteral("SELECT min(%1) FROM %2").arg(FRowIdName, QuotedTable()), {}, Action);
    query.next();
    const QVariant value = query.value(0);
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

std::optional<qint64> TSqliteStore::LastRowId(const QString& Action)
{
    QSqlQuery query = Exec(QStringLiteral("SELECT max(%1) FROM %2").arg(FRowIdName, QuotedTable()), {}, Action);
    query.next();
    const QVariant value = query.value(0);
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

void TSqliteStore::MoveRow(qint64 From, qint64 To, const QString& Action)
{
    Exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(QuotedTable(), FRowIdName), {To, From}, Action);
}

void TSqliteStore::SetGeneration(qint64 Generation, const QString& Action)
{
    Exec(QStringLiteral("PRAGMA user_version = %1").arg(Generation), {}, Action);
}
