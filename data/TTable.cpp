#include "data/TTable.h"

#include "data/MessageText.h"
#include "data/NumberText.h"
#include "data/TAlias.h"
#include "data/TDatabaseError.h"
#include "data/TFieldError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Long enough to ride out another program's short write, short enough to answer.
constexpr int kBusyTimeoutMs = 3000;
// Rows are stored this far apart in rowid, so that inserted rows fit between them.
constexpr qint64 kRowIdSpacing = 1024;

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

bool SameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.typeId() == b.typeId() && a == b;
}

bool SameValues(const QVector<QVariant>& a, const QVector<QVariant>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!SameValue(a[i], b[i]))
            return false;
    return true;
}

bool IsLockError(const QSqlError& error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 5 || code == 6 || error.databaseText().contains(QLatin1String("locked"));
}

bool IsReadOnlyError(const QSqlError& error)
{
    return (error.nativeErrorCode().toInt() & 0xff) == 8 || error.databaseText().contains(QLatin1String("readonly"));
}

QString ErrorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// Full Unicode case folding as far as Qt offers it: simple folding misses "ß" = "ss",
// the upper-case special mappings supply the multi-character folds.
QString Folded(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded().toUpper().toCaseFolded();
}

QString QuotedName(const QString& name)
{
    QString copy = name;
    return u'"' + copy.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// SQLite's names are equal when they differ only in ASCII letter case.
bool SameSqlName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y))
            return false;
    }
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

TTable::TTable(QObject* parent) : QObject(parent) {}

TTable::~TTable()
{
    ReleaseConnection();
}

// --- opening -------------------------------------------------------------------

void TTable::Open(const QString& DatabaseName, const QString& TableName)
{
    OpenNativeFile(TAlias::NativeDirectory(DatabaseName) + '/' + QFile::encodeName(TableName));
}

void TTable::OpenFile(const QString& FilePath)
{
    OpenNativeFile(QFile::encodeName(QFileInfo(FilePath).absoluteFilePath()));
}

void TTable::OpenNativeFile(const QByteArray& NativePath)
{
    if (FActive)
        Close();
    QByteArray path = NativePath;
    if (!path.startsWith('/')) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            path = QByteArray(cwd) + '/' + path;
    }
    const QByteArray nativeDirectory = ParentOf(path);
    const QString name = EscapedBytes(path.mid(path.lastIndexOf('/') + 1));
    const QString directory = EscapedBytes(nativeDirectory);
    const auto cannot = [&](const QString& why) {
        return TDatabaseError(
            QStringLiteral("Cannot open table '%1' in the directory '%2': %3").arg(name, directory, why));
    };

    // Qt's driver creates a missing file silently: a missing table must stay an error. A
    // FIFO would answer "disk I/O error", or hang a read-only open: each gets its reason.
    struct stat status {};
    if (path.contains('\0') || ::stat(path.constData(), &status) != 0) {
        const int error = path.contains('\0') ? ENOENT : errno;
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

    FConnectionName = QStringLiteral("vilo-table-%1").arg(++gConnectionCounter);
    FTableName = name;
    FNativePath = path;
    FWritable = writable;
    FSynchronousSet = false;
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnectionName);
        // mode=rw/ro: the engine itself refuses to create a file that vanished meanwhile.
        db.setDatabaseName(SqliteUri(path, writable));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1%2")
                                 .arg(kBusyTimeoutMs)
                                 .arg(writable ? QString() : QStringLiteral(";QSQLITE_OPEN_READONLY")));
        if (!db.open())
            throw cannot(EscapedText(ErrorText(db.lastError())));

        TSnapshot snapshot = ReadSnapshot();
        emit AboutToReset();
        TakeSnapshot(snapshot);
        FOrder.clear();
        for (int i = 0; i < FColumnNames.size(); ++i)
            FOrder << i;
        FActive = true;
        FState = TDataSetState::Browse;
        FModified = false;
        FCurrent = FRows.isEmpty() ? -1 : 0;
        FBof = true;
        FEof = FRows.isEmpty();
        emit Reset();
    } catch (...) {
        ReleaseConnection();
        FTableName.clear();
        FNativePath.clear();
        FWritable = FCanModify = false;
        throw;
    }
    emit StateChanged(FState);
    emit CurrentRowChanged(-1, FCurrent);
}

QString TTable::DirectoryText() const
{
    return EscapedBytes(ParentOf(FNativePath));
}

void TTable::TakeSnapshot(TSnapshot& snapshot)
{
    FSqlTableName = snapshot.SqlTable;
    FColumnNames = snapshot.Names;
    FColumnNumeric = snapshot.Numeric;
    FRowIdName = snapshot.RowIdName;
    FKeyColumn = snapshot.KeyColumn;
    FRows = std::move(snapshot.Rows);
    FGeneration = snapshot.Generation;
    FCanModify = FWritable && !FRowIdName.isEmpty();
}

// Names, declared types and rows in one read transaction: one consistent state.
TTable::TSnapshot TTable::ReadSnapshot()
{
    const QString directory = DirectoryText();
    // A file of random bytes opens without complaint; the first statement tells.
    const auto failure = [&](const QSqlError& error) {
        if (IsLockError(error))
            return TDatabaseError(
                QStringLiteral("Cannot open table '%1' in the directory '%2': the file is locked by another program")
                    .arg(FTableName, directory));
        return TDatabaseError(
            QStringLiteral("Cannot open table '%1' in the directory '%2': the file is not a readable table (%3)")
                .arg(FTableName, directory, EscapedText(ErrorText(error))));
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
    TSnapshot snapshot;
    const auto readColumns = [&](const QString& table) {
        // Plain pragmas: their table-valued forms cost more to prepare than the rows to read.
        run(QStringLiteral("PRAGMA table_xinfo(%1)").arg(QuotedName(table)));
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
            run(QStringLiteral("PRAGMA index_list(%1)").arg(QuotedName(table)));
            while (query.next())
                keyHasIndex = keyHasIndex || query.value(3).toString() == QLatin1String("pk");
        }
        run(QStringLiteral("PRAGMA user_version"));
        snapshot.Generation = query.next() ? query.value(0).toLongLong() : 0;
        return any;
    };
    // The table named after the file is the usual case; else the file's only table, or
    // the one whose name differs only in case.
    const QString wanted = FTableName.section(u'.', 0, 0);
    if (readColumns(wanted)) {
        snapshot.SqlTable = wanted;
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
            if (snapshot.SqlTable.isEmpty() && SameSqlName(candidate, wanted))
                snapshot.SqlTable = candidate;
        if (snapshot.SqlTable.isEmpty() && tables.size() == 1)
            snapshot.SqlTable = tables.first();
        if (snapshot.SqlTable.isEmpty()) {
            throw TDatabaseError(
                tables.isEmpty()
                    ? QStringLiteral("Cannot open table '%1' in the directory '%2': the file holds no table")
                          .arg(FTableName, directory)
                    : QStringLiteral("Cannot open table '%1' in the directory '%2': the file holds several tables "
                                     "and none is named '%3'")
                          .arg(FTableName, directory, EscapedText(wanted)));
        }
        readColumns(snapshot.SqlTable);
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
            snapshot.RowIdName = name;
            break;
        }
    }
    if (snapshot.RowIdName.isEmpty() && !keyName.isEmpty())
        snapshot.RowIdName = QuotedName(keyName);

    const QString table = QuotedName(snapshot.SqlTable);
    int offset = 1;
    if (snapshot.RowIdName.isEmpty() ||
        !query.prepare(QStringLiteral("SELECT %1, * FROM %2 ORDER BY %1").arg(snapshot.RowIdName, table))) {
        // A table without rowid: its rows can be read, but not told apart for a change.
        offset = 0;
        snapshot.RowIdName.clear();
        keyName.clear();
        if (!query.prepare(QStringLiteral("SELECT * FROM %1").arg(table)))
            throw failure(query.lastError());
    }
    if (!query.exec())
        throw failure(query.lastError());
    const QSqlRecord record = query.record();
    const int columns = record.count() - offset;
    for (int i = 0; i < columns; ++i) {
        const QString name = record.fieldName(i + offset);
        snapshot.Names << name;
        QString type;
        for (const TColumn& column : declared)
            if (column.Name == name)
                type = column.Type;
        snapshot.Numeric << IsNumericDeclaration(type);
        if (!keyName.isEmpty() && name == keyName)
            snapshot.KeyColumn = i;
    }
    qint64 sequence = 0;
    while (query.next()) {
        TRow row;
        row.RowId = offset ? query.value(0).toLongLong() : ++sequence;
        row.Stored = true;
        row.Values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.Values << query.value(i + offset);
        snapshot.Rows << row;
    }
    if (query.lastError().isValid())
        throw failure(query.lastError());
    return snapshot;
}

void TTable::ReleaseConnection()
{
    if (FConnectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
    FConnectionName.clear();
}

void TTable::Close()
{
    if (!FActive)
        return;
    emit AboutToReset();
    FActive = false;
    FRows.clear();
    FColumnNames.clear();
    FColumnNumeric.clear();
    FOrder.clear();
    FCurrent = -1;
    FBof = FEof = true;
    FState = TDataSetState::Browse;
    FModified = false;
    FWritable = FCanModify = false;
    FRowIdName.clear();
    FKeyColumn = -1;
    ReleaseConnection();
    FTableName.clear();
    FNativePath.clear();
    emit Reset();
    emit StateChanged(FState);
}

bool TTable::Active() const
{
    return FActive;
}

QString TTable::TableName() const
{
    return FTableName;
}

QString TTable::FilePath() const
{
    return QFile::decodeName(FNativePath);
}

// --- columns -------------------------------------------------------------------

int TTable::FieldCount() const
{
    return FOrder.size();
}

QStringList TTable::FieldNames() const
{
    QStringList names;
    for (int column : FOrder)
        names << FColumnNames[column];
    return names;
}

QString TTable::FieldName(int Position) const
{
    return Position >= 0 && Position < FOrder.size() ? FColumnNames[FOrder[Position]] : QString();
}

int TTable::FieldIndex(const QString& FieldName) const
{
    for (int p = 0; p < FOrder.size(); ++p)
        if (FColumnNames[FOrder[p]] == FieldName)
            return p;
    for (int p = 0; p < FOrder.size(); ++p)
        if (FColumnNames[FOrder[p]].compare(FieldName, Qt::CaseInsensitive) == 0)
            return p;
    return -1;
}

bool TTable::FieldIsNumeric(int Position) const
{
    return Position >= 0 && Position < FOrder.size() && FColumnNumeric[FOrder[Position]];
}

void TTable::MoveField(int From, int To)
{
    if (From < 0 || From >= FOrder.size() || To < 0 || To >= FOrder.size() || From == To)
        return;
    emit FieldAboutToMove(From, To);
    FOrder.move(From, To);
    emit FieldMoved(From, To);
    emit LayoutChanged();
}

void TTable::NotifyLayoutChanged()
{
    emit LayoutChanged();
}

// --- rows and the current row ------------------------------------------------------

int TTable::RecordCount() const
{
    return FRows.size();
}

int TTable::RecNo() const
{
    return FCurrent;
}

bool TTable::IsEmpty() const
{
    return FRows.isEmpty();
}

bool TTable::Bof() const
{
    return FRows.isEmpty() || FBof;
}

bool TTable::Eof() const
{
    return FRows.isEmpty() || FEof;
}

void TTable::SetCurrent(int row, bool bof, bool eof)
{
    const int previous = FCurrent;
    FCurrent = row;
    FBof = bof;
    FEof = eof;
    emit CurrentRowChanged(previous, row);
}

void TTable::First()
{
    RequireActive();
    CheckBrowseMode();
    SetCurrent(FRows.isEmpty() ? -1 : 0, true, FRows.isEmpty());
}

void TTable::Last()
{
    RequireActive();
    CheckBrowseMode();
    SetCurrent(FRows.size() - 1, FRows.isEmpty(), true);
}

void TTable::Prior()
{
    MoveBy(-1);
}

void TTable::Next()
{
    MoveBy(1);
}

int TTable::MoveBy(int Distance)
{
    RequireActive();
    CheckBrowseMode();
    if (FRows.isEmpty()) {
        SetCurrent(-1, true, true);
        return 0;
    }
    int target = FCurrent;
    bool bof = FBof;
    bool eof = FEof;
    // A step in a direction where the table already stands at its edge changes nothing.
    if ((Distance > 0 && !FEof) || (Distance < 0 && !FBof)) {
        bof = eof = false;
        target = FCurrent + Distance;
        if (target > FRows.size() - 1) {
            target = FRows.size() - 1;
            eof = true;
        }
        if (target < 0) {
            target = 0;
            bof = true;
        }
    }
    const int moved = target - FCurrent;
    SetCurrent(target, bof, eof);
    return moved;
}

void TTable::MoveTo(int Row)
{
    RequireActive();
    if (Row == FCurrent || Row < 0 || Row >= FRows.size())
        return;
    const int dropped = FState == TDataSetState::Insert && !FModified ? FCurrent : -1;
    CheckBrowseMode();
    if (dropped >= 0 && Row > dropped)
        --Row;
    SetCurrent(Row, false, false);
}

bool TTable::Locate(const QString& FieldName, const QString& Value, TLocateOptions Options)
{
    RequireActive();
    const int position = FieldIndex(FieldName);
    if (position < 0)
        Fail(QStringLiteral("Table '%1': field '%2' not found").arg(FTableName, FieldName));
    CheckBrowseMode();
    const bool noCase = Options.testFlag(TLocateOption::CaseInsensitive);
    const bool partial = Options.testFlag(TLocateOption::PartialKey);
    const QString wanted = noCase ? Folded(Value) : Value;
    for (int row = 0; row < FRows.size(); ++row) {
        QString cell = CellText(row, position);
        if (noCase)
            cell = Folded(cell);
        if (partial ? cell.startsWith(wanted) : cell == wanted) {
            SetCurrent(row, false, false);
            return true;
        }
    }
    return false;
}

// --- cell texts ----------------------------------------------------------------

QString TTable::CellTextOf(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return FormatNumberText(value.toDouble());
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            return value.toString();
        case QMetaType::QByteArray:
            return QString::fromUtf8(value.toByteArray());
        default:
            return value.toString();
    }
}

QString TTable::FieldText(int Position) const
{
    RequireActive();
    if (Position < 0 || Position >= FOrder.size()) {
        Fail(QStringLiteral("Table '%1' has no column at position %2 (its columns are at positions 0 to %3)")
                 .arg(FTableName)
                 .arg(Position)
                 .arg(FOrder.size() - 1));
    }
    return FCurrent < 0 ? QString() : CellText(FCurrent, Position);
}

QString TTable::FieldMessageText(int Position) const
{
    if (!FActive || FCurrent < 0 || Position < 0 || Position >= FOrder.size())
        return QString();
    const QVariant& value = FRows[FCurrent].Values.value(FOrder[Position]);
    if (value.typeId() == QMetaType::QByteArray && !value.isNull())
        return BinaryDataText(value.toByteArray().size());
    return EscapedText(CellText(FCurrent, Position));
}

QString TTable::CellText(int Row, int Position) const
{
    if (Row < 0 || Row >= FRows.size() || Position < 0 || Position >= FOrder.size())
        return QString();
    const QVector<QVariant>& values = FRows[Row].Values;
    const int column = FOrder[Position];
    return column < values.size() ? CellTextOf(values[column]) : QString();
}

QString TTable::DisplayText(const QString& FieldName) const
{
    const int position = FieldIndex(FieldName);
    return position < 0 || FCurrent < 0 ? QString() : CellText(FCurrent, position);
}

QStringList TTable::ColumnValues(const QString& FieldName) const
{
    QStringList values;
    const int position = FieldIndex(FieldName);
    if (position < 0)
        return values;
    for (int row = 0; row < FRows.size(); ++row)
        values << CellText(row, position);
    return values;
}

void TTable::SetFieldText(int Position, const QString& Text)
{
    RequireActive();
    if (Position < 0 || Position >= FOrder.size())
        FieldText(Position);  // throws the message for a missing position
    RequireModifiable();
    const int column = FOrder[Position];
    QVariant value;
    if (!Text.isEmpty()) {
        if (FColumnNumeric[column]) {
            const std::optional<double> number = ParseNumberCellText(Text, LocaleDecimalSeparator());
            if (!number)
                throw TFieldError(Text, FColumnNames[column]);
            value = *number;
        } else {
            value = Text;
        }
    }
    if (FState == TDataSetState::Browse) {
        if (FCurrent >= 0 && SameValue(FRows[FCurrent].Values.value(column), value))
            return;
        Edit();
    }
    FRows[FCurrent].Values[column] = value;
    FModified = true;
    emit RowsChanged(FCurrent, FCurrent);
}

// --- row states ------------------------------------------------------------------

TDataSetState TTable::State() const
{
    return FState;
}

bool TTable::Modified() const
{
    return FModified;
}

bool TTable::CanModify() const
{
    return FActive && FCanModify;
}

void TTable::SetState(TDataSetState state)
{
    if (FState == state)
        return;
    FState = state;
    emit StateChanged(state);
}

void TTable::Edit()
{
    RequireActive();
    if (FState != TDataSetState::Browse)
        return;
    RequireModifiable();
    if (FRows.isEmpty()) {
        Insert();
        return;
    }
    FEditOriginal = FRows[FCurrent].Values;
    FModified = false;
    SetState(TDataSetState::Edit);
}

void TTable::Insert()
{
    RequireActive();
    RequireModifiable();
    CheckBrowseMode();
    BeginInsert(FCurrent < 0 ? 0 : FCurrent, false);
}

void TTable::Append()
{
    RequireActive();
    RequireModifiable();
    CheckBrowseMode();
    BeginInsert(FRows.size(), true);
}

void TTable::BeginInsert(int row, bool atEnd)
{
    FRowBeforeInsert = FCurrent;
    emit RowsAboutToBeInserted(row, row);
    TRow fresh;
    fresh.Values = QVector<QVariant>(FColumnNames.size());
    FRows.insert(row, fresh);
    emit RowsInserted(row, row);
    FModified = false;
    SetState(TDataSetState::Insert);
    SetCurrent(row, false, atEnd);
}

void TTable::RemovePendingRow()
{
    const int row = FCurrent;
    emit RowsAboutToBeRemoved(row, row);
    FRows.remove(row);
    emit RowsRemoved(row, row);
    FModified = false;
    SetState(TDataSetState::Browse);
    // Back to the row that was current before the insert.
    int back = FRowBeforeInsert;
    if (back >= FRows.size())
        back = FRows.size() - 1;
    if (FRows.isEmpty())
        back = -1;
    FCurrent = row;  // reported as the row left
    SetCurrent(back, FRows.isEmpty(), FRows.isEmpty());
}

void TTable::Cancel()
{
    RequireActive();
    if (FState == TDataSetState::Insert) {
        RemovePendingRow();
    } else if (FState == TDataSetState::Edit) {
        FRows[FCurrent].Values = FEditOriginal;
        FModified = false;
        SetState(TDataSetState::Browse);
        emit RowsChanged(FCurrent, FCurrent);
    }
}

void TTable::CheckBrowseMode()
{
    if (FState == TDataSetState::Browse)
        return;
    if (FModified)
        Post();
    else
        Cancel();
}

void TTable::Post()
{
    RequireActive();
    if (FState == TDataSetState::Browse)
        return;
    RequireModifiable();
    if (FState == TDataSetState::Edit && !FModified) {
        SetState(TDataSetState::Browse);
        return;
    }
    if (FKeyColumn >= 0) {
        // The key column is the row number: SQLite's own "datatype mismatch" names no column.
        const QVariant key = FRows[FCurrent].Values[FKeyColumn];
        const bool changed = FState == TDataSetState::Insert || !SameValue(key, FEditOriginal.value(FKeyColumn));
        const double number = key.toDouble();
        if (changed && key.isNull() && FState == TDataSetState::Edit)
            Fail(QStringLiteral("Table '%1': %2 (the key column '%3' cannot be empty)")
                     .arg(FTableName, WriteAction(), EscapedText(FColumnNames[FKeyColumn])));
        if (changed && !key.isNull() && (number != std::trunc(number) || std::fabs(number) >= 0x1p63))
            Fail(QStringLiteral("Table '%1': %2 (the key column '%3' takes whole numbers only)")
                     .arg(FTableName, WriteAction(), EscapedText(FColumnNames[FKeyColumn])));
    }
    QHash<qint64, qint64> renumbered;
    qint64 rowId = 0;
    QVector<QVariant> stored;
    bool found = false;
    try {
        MakeWritesDurable();
        Exec(QStringLiteral("BEGIN IMMEDIATE"), {}, WriteAction());
        FollowRenumbering();
        const TRow& row = FRows[FCurrent];
        rowId = row.RowId;
        if (FState == TDataSetState::Edit) {
            CheckUnchanged(row, FEditOriginal, false);
            QStringList sets;
            QVector<QVariant> values;
            for (int c = 0; c < FColumnNames.size(); ++c) {
                if (!SameValue(row.Values[c], FEditOriginal.value(c))) {
                    sets << QuotedColumn(c) + QStringLiteral(" = ?");
                    values << row.Values[c];
                }
            }
            if (!sets.isEmpty()) {
                values << rowId;
                Exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                         .arg(QuotedTable(), sets.join(QStringLiteral(", ")), RowIdName()),
                     values, WriteAction());
            }
            // A changed key column moves the row to the number it now holds.
            if (FKeyColumn >= 0 && !SameValue(row.Values[FKeyColumn], FEditOriginal.value(FKeyColumn))) {
                QSqlQuery key = Exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                         .arg(RowIdName(), QuotedTable(), QuotedColumn(FKeyColumn)),
                                     {row.Values[FKeyColumn]}, WriteAction());
                if (key.next())
                    rowId = key.value(0).toLongLong();
            }
        } else {
            // A key the user typed is the row's number; otherwise the row gets one between
            // its neighbours, so it keeps its place after a refresh or a restart.
            const bool keyTyped = FKeyColumn >= 0 && !row.Values[FKeyColumn].isNull();
            if (!keyTyped)
                rowId = RowIdForInsertAt(FCurrent, renumbered);
            QStringList columns;
            QStringList marks;
            QVector<QVariant> values;
            if (FKeyColumn < 0) {
                columns << RowIdName();
                marks << QStringLiteral("?");
                values << rowId;
            }
            for (int c = 0; c < FColumnNames.size(); ++c) {
                columns << QuotedColumn(c);
                marks << QStringLiteral("?");
                values << (c == FKeyColumn && !keyTyped ? QVariant(rowId) : row.Values[c]);
            }
            QSqlQuery insert =
                Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(QuotedTable(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                     values, WriteAction());
            if (keyTyped)
                rowId = insert.lastInsertId().toLongLong();
        }
        // What the file holds (its column types may have converted a value), read before
        // the commit: once committed, nothing may fail and report the post as refused.
        stored = ReadStoredRow(rowId, found);
        Exec(QStringLiteral("COMMIT"), {}, WriteAction());
    } catch (...) {
        Rollback();
        throw;
    }
    if (!renumbered.isEmpty()) {
        for (TRow& other : FRows)
            if (other.Stored)
                SetRowId(other, renumbered.value(other.RowId, other.RowId));
        ++FGeneration;
    }
    TRow& row = FRows[FCurrent];
    row.RowId = rowId;
    row.Stored = true;
    row.Lost = false;
    if (found && stored.size() == row.Values.size())
        row.Values = stored;
    FModified = false;
    if (!renumbered.isEmpty() && FKeyColumn >= 0)
        emit RowsChanged(0, FRows.size() - 1);
    else
        emit RowsChanged(FCurrent, FCurrent);
    SetState(TDataSetState::Browse);
}

void TTable::Delete()
{
    RequireActive();
    RequireModifiable();
    if (FRows.isEmpty())
        Fail(QStringLiteral("Table '%1' is empty: there is no row to delete").arg(FTableName));
    if (FState == TDataSetState::Insert) {
        RemovePendingRow();
        return;
    }
    const int row = FCurrent;
    try {
        MakeWritesDurable();
        Exec(QStringLiteral("BEGIN IMMEDIATE"), {}, DeleteAction());
        FollowRenumbering();
        CheckUnchanged(FRows[row], FState == TDataSetState::Edit ? FEditOriginal : FRows[row].Values, true);
        Exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QuotedTable(), RowIdName()), {FRows[row].RowId},
             DeleteAction());
        Exec(QStringLiteral("COMMIT"), {}, DeleteAction());
    } catch (...) {
        Rollback();
        throw;
    }
    emit RowsAboutToBeRemoved(row, row);
    FRows.remove(row);
    emit RowsRemoved(row, row);
    FModified = false;
    SetState(TDataSetState::Browse);
    FCurrent = row;  // reported as the row left
    const int next = row < FRows.size() ? row : FRows.size() - 1;
    SetCurrent(next, FRows.isEmpty(), FRows.isEmpty());
}

void TTable::Refresh()
{
    RequireActive();
    CheckBrowseMode();
    const bool hadCurrent = FCurrent >= 0;
    const qint64 currentId = hadCurrent ? FRows[FCurrent].RowId : 0;
    const int currentIndex = FCurrent;
    const QStringList orderNames = FieldNames();
    TSnapshot snapshot;
    try {
        snapshot = ReadSnapshot();
    } catch (const TDatabaseError& error) {
        Fail(QStringLiteral("Table '%1' could not be read again: %2").arg(FTableName, error.Message()));
    }
    emit AboutToReset();
    TakeSnapshot(snapshot);
    // The user's column order survives for the columns that are still there.
    QVector<int> order;
    for (const QString& name : orderNames) {
        const int column = FColumnNames.indexOf(name);
        if (column >= 0 && !order.contains(column))
            order << column;
    }
    for (int column = 0; column < FColumnNames.size(); ++column)
        if (!order.contains(column))
            order << column;
    FOrder = order;
    int current = -1;
    for (int i = 0; hadCurrent && i < FRows.size(); ++i)
        if (FRows[i].RowId == currentId)
            current = i;
    const bool sameRow = current >= 0;
    if (!sameRow && !FRows.isEmpty())
        current = qBound(0, currentIndex, int(FRows.size()) - 1);
    FCurrent = current;
    if (!sameRow)
        FBof = FEof = false;
    emit Reset();
    SetCurrent(current, FBof, FEof);
}

// --- engine helpers ----------------------------------------------------------------

void TTable::RequireActive() const
{
    if (!FActive)
        Fail(QStringLiteral("Table '%1' is not open").arg(FTableName.isEmpty() ? objectName() : FTableName));
}

void TTable::RequireModifiable() const
{
    if (FCanModify)
        return;
    if (FWritable)
        Fail(QStringLiteral("Table '%1' cannot be changed: its rows have no row numbers to tell them apart by (a "
                            "table without rowid, or columns named rowid, _rowid_ and oid)")
                 .arg(FTableName));
    Fail(QStringLiteral("Table '%1' is read-only: it cannot be changed").arg(FTableName));
}

void TTable::Fail(const QString& what) const
{
    throw TDatabaseError(what);
}

QString TTable::WriteAction() const
{
    return QStringLiteral("the row was not written");
}

QString TTable::DeleteAction() const
{
    return QStringLiteral("the row was not deleted");
}

QString TTable::QuotedTable() const
{
    return QuotedName(FSqlTableName);
}

QString TTable::QuotedColumn(int column) const
{
    return QuotedName(FColumnNames[column]);
}

QString TTable::RowIdName() const
{
    return FRowIdName;
}

void TTable::SetRowId(TRow& row, qint64 rowId)
{
    // A key column shows the row number itself: it follows every renumbering.
    if (FKeyColumn >= 0 && row.RowId != rowId && FKeyColumn < row.Values.size())
        row.Values[FKeyColumn] = QVariant(rowId);
    row.RowId = rowId;
}

QVector<QVariant> TTable::WithoutKey(const QVector<QVariant>& values) const
{
    QVector<QVariant> rest = values;
    if (FKeyColumn >= 0 && FKeyColumn < rest.size())
        rest.remove(FKeyColumn);
    return rest;
}

QSqlQuery TTable::Exec(const QString& sql, const QVector<QVariant>& values, const QString& action)
{
    QSqlQuery query(QSqlDatabase::database(FConnectionName, false));
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    ok = ok && query.exec();
    if (!ok) {
        const QSqlError error = query.lastError();
        if (IsLockError(error))
            Fail(QStringLiteral("Table '%1' is locked by another program; %2").arg(FTableName, action));
        if (IsReadOnlyError(error))
            Fail(QStringLiteral("Table '%1' is read-only; %2").arg(FTableName, action));
        Fail(QStringLiteral("Table '%1': %2 (%3)").arg(FTableName, action, EscapedText(ErrorText(error))));
    }
    return query;
}

void TTable::MakeWritesDurable()
{
    // A post that has returned must survive a power cut; set once, before the first write.
    if (FSynchronousSet)
        return;
    Exec(QStringLiteral("PRAGMA synchronous=FULL"), {}, WriteAction());
    FSynchronousSet = true;
}

void TTable::Rollback()
{
    QSqlQuery query(QSqlDatabase::database(FConnectionName, false));
    query.exec(QStringLiteral("ROLLBACK"));
}

QVector<QVariant> TTable::ReadStoredRow(qint64 rowId, bool& found)
{
    QSqlQuery query = Exec(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(QuotedTable(), RowIdName()), {rowId},
                           QStringLiteral("the stored row could not be read"));
    QVector<QVariant> values;
    found = query.next();
    if (found) {
        const int count = query.record().count();
        for (int i = 0; i < count; ++i)
            values << query.value(i);
    }
    return values;
}

void TTable::CheckUnchanged(const TRow& row, const QVector<QVariant>& expected, bool deleting)
{
    // The optimistic stand-in for a row lock: the row must still be as it was read.
    const QString action = deleting ? DeleteAction() : WriteAction();
    bool found = false;
    const QVector<QVariant> stored = row.Lost ? QVector<QVariant>() : ReadStoredRow(row.RowId, found);
    if (!found && !row.Lost)
        Fail(QStringLiteral("Table '%1': the row was deleted by another program after it was read; %2")
                 .arg(FTableName, action));
    if (!found || !SameValues(stored, expected)) {
        Fail(QStringLiteral("Table '%1': the row was changed by another program after it was read; %2. "
                            "Cancel and refresh to see the stored row")
                 .arg(FTableName, action));
    }
}

qint64 TTable::RowIdForInsertAt(int row, QHash<qint64, qint64>& renumbered)
{
    // Stored between its neighbours, so the row keeps its place after a refresh or a restart.
    qint64 lower = 0;
    bool hasLower = false;
    for (int k = row - 1; k >= 0; --k) {
        if (FRows[k].Stored && !FRows[k].Lost) {
            lower = FRows[k].RowId;
            hasLower = true;
            break;
        }
    }
    bool hasUpper = false;
    for (int k = row + 1; k < FRows.size() && !hasUpper; ++k)
        hasUpper = FRows[k].Stored && !FRows[k].Lost;
    // With no known row before it, a row added at the end still goes after every stored row.
    const bool last = !hasLower && !hasUpper && row == FRows.size() - 1;
    constexpr qint64 highestId = std::numeric_limits<qint64>::max();
    const QString id = RowIdName();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            Renumber(renumbered);
            if (hasLower)
                lower = renumbered.value(lower, lower);
        }
        if (last) {
            QSqlQuery query = Exec(QStringLiteral("SELECT max(%1) FROM %2").arg(id, QuotedTable()), {}, WriteAction());
            query.next();
            const QVariant highest = query.value(0);
            query.finish();
            if (highest.isNull())
                return kRowIdSpacing;
            if (highest.toLongLong() <= highestId - kRowIdSpacing)
                return highest.toLongLong() + kRowIdSpacing;
            continue;
        }
        QSqlQuery query =
            hasLower ? Exec(QStringLiteral("SELECT min(%1) FROM %2 WHERE %1 > ?").arg(id, QuotedTable()), {lower},
                            WriteAction())
                     : Exec(QStringLiteral("SELECT min(%1) FROM %2").arg(id, QuotedTable()), {}, WriteAction());
        query.next();
        const QVariant upperValue = query.value(0);
        query.finish();
        if (upperValue.isNull()) {
            if (!hasLower)
                return kRowIdSpacing;
            if (lower <= highestId - kRowIdSpacing)
                return lower + kRowIdSpacing;
            continue;
        }
        const qint64 upper = upperValue.toLongLong();
        if (!hasLower) {
            if (upper >= 2)
                return upper / 2;
            continue;
        }
        if (upper > lower + 1)
            return std::midpoint(lower, upper);
    }
    Fail(QStringLiteral("Table '%1': no place for the new row; %2").arg(FTableName, WriteAction()));
}

void TTable::Renumber(QHash<qint64, qint64>& renumbered)
{
    const QString id = RowIdName();
    QVector<qint64> ids;
    {
        QSqlQuery query =
            Exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(id, QuotedTable()), {}, WriteAction());
        while (query.next())
            ids << query.value(0).toLongLong();
    }
    if (ids.isEmpty())
        return;
    // Two passes through values below every existing row number, so no step collides.
    if (ids.first() < std::numeric_limits<qint64>::min() + ids.size() + 1)
        Fail(QStringLiteral("Table '%1': no place for the new row; %2").arg(FTableName, WriteAction()));
    const qint64 base = std::min<qint64>(ids.first(), 0) - 1;
    const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(QuotedTable(), id);
    for (int i = 0; i < ids.size(); ++i)
        Exec(update, {base - i, ids[i]}, WriteAction());
    for (int i = 0; i < ids.size(); ++i) {
        const qint64 fresh = (static_cast<qint64>(i) + 1) * kRowIdSpacing;
        Exec(update, {fresh, base - i}, WriteAction());
        renumbered.insert(ids[i], fresh);
    }
    // Other programs still hold the old numbers: the count tells them to look again.
    Exec(QStringLiteral("PRAGMA user_version = %1").arg(FGeneration + 1), {}, WriteAction());
}

void TTable::FollowRenumbering()
{
    // Called inside a write transaction, so the rows cannot move while they are matched.
    QSqlQuery generation = Exec(QStringLiteral("PRAGMA user_version"), {}, WriteAction());
    if (!generation.next() || generation.value(0).toLongLong() == FGeneration)
        return;
    const qint64 current = generation.value(0).toLongLong();
    generation.finish();
    // Renumbering keeps the rows' order and values (a key column aside: it is the
    // number), so each row as read is found again in order; one that another program
    // changed or removed is lost, and refused as changed.
    QVector<TRow> stored;
    {
        QSqlQuery query =
            Exec(QStringLiteral("SELECT %1, * FROM %2 ORDER BY %1").arg(RowIdName(), QuotedTable()), {}, WriteAction());
        const int count = query.record().count();
        while (query.next()) {
            TRow row;
            row.RowId = query.value(0).toLongLong();
            for (int i = 1; i < count; ++i)
                row.Values << query.value(i);
            row.Values = WithoutKey(row.Values);
            stored << row;
        }
    }
    const bool editing = FState == TDataSetState::Edit;
    int next = 0;
    for (int i = 0; i < FRows.size(); ++i) {
        TRow& row = FRows[i];
        if (!row.Stored || row.Lost)
            continue;
        row.Lost = true;
        const QVector<QVariant> values = WithoutKey(i == FCurrent && editing ? FEditOriginal : row.Values);
        for (int k = next; k < stored.size(); ++k) {
            if (!SameValues(stored[k].Values, values))
                continue;
            const qint64 id = stored[k].RowId;
            row.Lost = false;
            next = k + 1;
            if (i == FCurrent && editing && FKeyColumn >= 0) {
                // A key the user is changing stays as typed; the value it was read with follows.
                const bool keyTyped = !SameValue(row.Values[FKeyColumn], FEditOriginal[FKeyColumn]);
                FEditOriginal[FKeyColumn] = QVariant(id);
                if (keyTyped)
                    row.RowId = id;
            }
            SetRowId(row, id);
            break;
        }
    }
    FGeneration = current;
    if (FKeyColumn >= 0 && !FRows.isEmpty())
        emit RowsChanged(0, FRows.size() - 1);
}
