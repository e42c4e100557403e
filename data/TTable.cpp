/*
 * Holds a table file's rows in memory as a dataset with a current row, a Browse, Edit or Insert
 * state and a user column order. Single-row changes are written back through TTableFile inside
 * transactions. Callers pass display positions, which FOrder maps to stored column indexes. Edits
 * and inserts change the in-memory row first. Post, called directly or through CheckBrowseMode
 * before a move, checks that the stored row is still as read, writes it, reads back what the file
 * holds, and commits. A generation number reveals renumbering by other programs, and
 * FollowRenumbering then matches rows by their values to learn their new row ids. Signals bracket
 * every change so that views can follow.
 */
#include "data/TTable.h"

#include "data/MessageText.h"
#include "data/NumberText.h"
#include "data/TAlias.h"
#include "data/TDatabaseError.h"
#include "data/TFieldError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <optional>

namespace {

// Nulls equal only nulls; otherwise the types must match too, so int 1 and double 1.0 differ even
// though QVariant's == would convert them.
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

// Full Unicode case folding as far as Qt offers it: simple folding misses "ß" = "ss",
// the upper-case special mappings supply the multi-character folds.
QString Folded(const QString& text)
{
    // NFC first, so composed and decomposed forms fold alike. For example, "ß" folds to "ß", the
    // upper-casing gives "SS", and the second folding gives "ss".
    return text.normalized(QString::NormalizationForm_C).toCaseFolded().toUpper().toCaseFolded();
}

}  // namespace

TTable::TTable(QObject* parent) : QObject(parent) {}

TTable::~TTable() = default;

// --- opening -------------------------------------------------------------------

void TTable::Open(const QString& DatabaseName, const QString& TableName)
{
    OpenNativeFile(TAlias::NativeDirectory(DatabaseName) + '/' + QFile::encodeName(TableName));
}

void TTable::OpenFile(const QString& FilePath)
{
    OpenNativeFile(QFile::encodeName(QFileInfo(FilePath).absoluteFilePath()));
}

// Contents are read before AboutToReset, and FActive is set only after they are taken. A failed
// open closes the file, rethrows and leaves the table inactive, without the StateChanged and
// CurrentRowChanged signals.
void TTable::OpenNativeFile(const QByteArray& NativePath)
{
    if (FActive)
        Close();
    try {
        FFile.Open(NativePath);
        TTableFile::TContents contents = FFile.Read();
        emit AboutToReset();
        TakeContents(contents);
        FTableName = FFile.Name();
        FOrder.clear();
        for (int i = 0; i < FColumnNames.size(); ++i)
            FOrder << i;
        FActive = true;
        FState = TDataSetState::Browse;
        FModified = false;
        // An opened table starts on its first row at Bof, or with no current row when empty.
        FCurrent = FRows.isEmpty() ? -1 : 0;
        FBof = true;
        FEof = FRows.isEmpty();
        emit Reset();
    } catch (...) {
        FFile.Close();
        FTableName.clear();
        FCanModify = false;
        throw;
    }
    emit StateChanged(FState);
    emit CurrentRowChanged(-1, FCurrent);
}

void TTable::TakeContents(TTableFile::TContents& contents)
{
    FColumnNames = contents.Names;
    FColumnNumeric = contents.Numeric;
    FKeyColumn = contents.KeyColumn;
    FGeneration = contents.Generation;
    FRows.clear();
    FRows.reserve(contents.Rows.size());
    for (TTableFile::TRow& stored : contents.Rows) {
        TRow row;
        row.RowId = stored.RowId;
        row.Stored = true;
        row.Values = std::move(stored.Values);
        FRows << row;
    }
    // Changes need both a writable file and row ids to address rows by.
    FCanModify = FFile.Writable() && FFile.HasRowIds();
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
    FCanModify = false;
    FKeyColumn = -1;
    FFile.Close();
    FTableName.clear();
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
    return QFile::decodeName(FFile.NativePath());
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

// Exact matches win over case-insensitive ones, so columns "Name" and "name" each remain reachable
// by their own spelling.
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
    // An empty table counts as both at Bof and at Eof.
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

// Returns the number of rows actually moved. For example, with 5 rows and the current row at 3,
// MoveBy(4) clamps the target 7 to 4, sets Eof and returns 1; a further MoveBy(1) at Eof returns
// 0.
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
    // Taken before CheckBrowseMode, which removes an unmodified pending row. For example, with a
    // pending insert at row 2, MoveTo(5) lands on index 4, where the old row 5 now is.
    const int dropped = FState == TDataSetState::Insert && !FModified ? FCurrent : -1;
    CheckBrowseMode();
    if (dropped >= 0 && Row > dropped)
        --Row;
    SetCurrent(Row, false, false);
}

// Compares display texts (numbers as formatted) from row 0 and stops at the first match. A pending
// edit is posted or cancelled before the search. When nothing matches it returns false and the
// current row stays.
bool TTable::Locate(const QString& FieldName, const QString& Value, TLocateOptions Options)
{
    RequireActive();
    const int position = FieldIndex(FieldName);
    if (position < 0)
        Fail(QStringLiteral("Table '%1': field '%2' not found").arg(FTableName, EscapedText(FieldName)));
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
            // Doubles go through the shared number formatting; integers keep their plain decimal
            // form.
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
    return FActive ? CellMessageText(FCurrent, Position) : QString();
}

QString TTable::CellMessageText(int Row, int Position) const
{
    if (Row < 0 || Row >= FRows.size() || Position < 0 || Position >= FOrder.size())
        return QString();
    const QVariant& value = FRows[Row].Values.value(FOrder[Position]);
    // Binary content is described by its byte count rather than shown.
    if (value.typeId() == QMetaType::QByteArray && !value.isNull())
        return BinaryDataText(value.toByteArray().size());
    return EscapedText(CellText(Row, Position));
}

QString TTable::CellText(int Row, int Position) const
{
    if (Row < 0 || Row >= FRows.size() || Position < 0 || Position >= FOrder.size())
        return QString();
    const QVector<QVariant>& values = FRows[Row].Values;
    const int column = FOrder[Position];
    // A stored row shorter than the column list shows its missing cells as empty.
    return column < values.size() ? CellTextOf(values[column]) : QString();
}

QVariant TTable::CellValue(int Row, int Position) const
{
    if (Row < 0 || Row >= FRows.size() || Position < 0 || Position >= FOrder.size())
        return QVariant();
    const QVector<QVariant>& values = FRows[Row].Values;
    const int column = FOrder[Position];
    return column < values.size() ? values[column] : QVariant();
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

// Empty text stores null. Numeric columns parse with the locale's decimal separator (with ',' as
// separator, "1,5" gives 1.5), and unparsable text throws TFieldError. In Browse, an unchanged
// value does nothing, and any other value starts Edit first; Edit on an empty table inserts a row,
// so FCurrent is valid below.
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

// The original values are kept for Cancel, for CheckUnchanged, and for telling which columns Post
// must update.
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

// FRowBeforeInsert lets a cancelled insert return to where it started. The fresh row has null
// values and is not Stored until Post gives it a row id.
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

// FRowBeforeInsert was the index the row was inserted at, so once it is removed that index again
// names the original row; it is clamped for appended rows.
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
    // Set so that CurrentRowChanged names the removed row as the one left.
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

// A modified row is posted (which may throw and leave the state as it was); an unmodified one is
// cancelled, which drops a pending insert.
void TTable::CheckBrowseMode()
{
    if (FState == TDataSetState::Browse)
        return;
    if (FModified)
        Post();
    else
        Cancel();
}

// Nothing is written for Browse or for an Edit with no change. Key values are checked here so the
// error can name the column: a changed key must be whole and below 2^63 in size, so 2.5 is
// refused, and an edited key may not be empty.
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
    // Filled with old-to-new row ids when making room for an insert renumbers stored rows.
    QHash<qint64, qint64> renumbered;
    qint64 rowId = 0;
    std::optional<QVector<QVariant>> stored;
    // Every file step runs in one transaction; any throw rolls it back and leaves the in-memory
    // row and state as they were, so the user can correct the row or cancel.
    try {
        FFile.Begin(WriteAction());
        FollowRenumbering();
        const TRow& row = FRows[FCurrent];
        rowId = row.RowId;
        if (FState == TDataSetState::Edit) {
            CheckUnchanged(row, FEditOriginal, false);
            QVector<int> columns;
            QVector<QVariant> values;
            for (int c = 0; c < FColumnNames.size(); ++c) {
                // Only columns that differ from the values read are written.
                if (!SameValue(row.Values[c], FEditOriginal.value(c))) {
                    columns << c;
                    values << row.Values[c];
                }
            }
            FFile.Update(rowId, columns, values, WriteAction());
            // A changed key column moves the row to the number it now holds.
            if (FKeyColumn >= 0 && columns.contains(FKeyColumn))
                rowId = FFile.RowIdOfKey(row.Values[FKeyColumn], WriteAction()).value_or(rowId);
        } else {
            // A key the user typed is the row's number; otherwise the row gets one between
            // its neighbours, so it keeps its place after a refresh or a restart.
            const bool keyTyped = FKeyColumn >= 0 && !row.Values[FKeyColumn].isNull();
            rowId =
                FFile.Insert(keyTyped ? std::nullopt : std::optional<qint64>(RowIdForInsertAt(FCurrent, renumbered)),
                             row.Values, WriteAction());
        }
        // What the file holds (its column types may have converted a value), read before
        // the commit: once committed, nothing may fail and report the post as refused.
        stored = FFile.Row(rowId, WriteAction());
        FFile.Commit(WriteAction());
    } catch (...) {
        FFile.Rollback();
        throw;
    }
    // After the commit, the renumbering is applied to every stored row and the local generation
    // advances past it.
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
    // The row read back replaces the typed values only when it has the same number of columns.
    if (stored && stored->size() == row.Values.size())
        row.Values = *stored;
    FModified = false;
    // With a key column, every shown key may have changed, so all rows are reported.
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
    // In Edit, the stored row is compared with the values read, since the in-memory ones hold the
    // user's edits.
    const int row = FCurrent;
    try {
        FFile.Begin(DeleteAction());
        FollowRenumbering();
        CheckUnchanged(FRows[row], FState == TDataSetState::Edit ? FEditOriginal : FRows[row].Values, true);
        FFile.Delete(FRows[row].RowId, DeleteAction());
        FFile.Commit(DeleteAction());
    } catch (...) {
        FFile.Rollback();
        throw;
    }
    emit RowsAboutToBeRemoved(row, row);
    FRows.remove(row);
    emit RowsRemoved(row, row);
    FModified = false;
    SetState(TDataSetState::Browse);
    FCurrent = row;  // reported as the row left
    // The following row takes the deleted one's index; deleting the last row moves to the new last
    // row.
    const int next = row < FRows.size() ? row : FRows.size() - 1;
    SetCurrent(next, FRows.isEmpty(), FRows.isEmpty());
}

// Posts or cancels first, then rereads. A read failure is rethrown with the table's name before
// any reset signal. The column order is restored by name, and the current row by row id, or else
// by the same index clamped. Bof and Eof are kept only when the same row is found.
void TTable::Refresh()
{
    RequireActive();
    CheckBrowseMode();
    const bool hadCurrent = FCurrent >= 0;
    const qint64 currentId = hadCurrent ? FRows[FCurrent].RowId : 0;
    const int currentIndex = FCurrent;
    const QStringList orderNames = FieldNames();
    TTableFile::TContents contents;
    try {
        contents = FFile.Read();
    } catch (const TDatabaseError& error) {
        Fail(QStringLiteral("Table '%1' could not be read again: %2").arg(FTableName, error.Message()));
    }
    emit AboutToReset();
    TakeContents(contents);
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

// The two messages separate a writable file whose rows lack row ids from a read-only one.
void TTable::RequireModifiable() const
{
    if (FCanModify)
        return;
    if (FFile.Writable())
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

// The key value is rewritten only when the id really changes, so a key the user typed survives
// when the id is already set to match.
void TTable::SetRowId(TRow& row, qint64 rowId)
{
    // A key column shows the row number itself: it follows every renumbering.
    if (FKeyColumn >= 0 && row.RowId != rowId && FKeyColumn < row.Values.size())
        row.Values[FKeyColumn] = QVariant(rowId);
    row.RowId = rowId;
}

// Key values change with renumbering, so row matching leaves them out.
QVector<QVariant> TTable::WithoutKey(const QVector<QVariant>& values) const
{
    QVector<QVariant> rest = values;
    if (FKeyColumn >= 0 && FKeyColumn < rest.size())
        rest.remove(FKeyColumn);
    return rest;
}

void TTable::CheckUnchanged(const TRow& row, const QVector<QVariant>& expected, bool deleting)
{
    // The optimistic stand-in for a row lock: the row must still be as it was read.
    const QString action = deleting ? DeleteAction() : WriteAction();
    // A row already marked Lost is refused as changed without reading the file.
    const std::optional<QVector<QVariant>> stored = row.Lost ? std::nullopt : FFile.Row(row.RowId, action);
    if (!stored && !row.Lost)
        Fail(QStringLiteral("Table '%1': the row was deleted by another program after it was read; %2")
                 .arg(FTableName, action));
    if (!stored || !SameValues(*stored, expected)) {
        Fail(QStringLiteral("Table '%1': the row was changed by another program after it was read; %2. "
                            "Cancel and refresh to see the stored row")
                 .arg(FTableName, action));
    }
}

// The lower bound is the nearest stored, not lost row above. last holds only when no such row
// exists on either side and the row is the final one.
qint64 TTable::RowIdForInsertAt(int row, QHash<qint64, qint64>& renumbered)
{
    // Stored between its neighbours, so the row keeps its place after a refresh or a restart.
    std::optional<qint64> lower;
    for (int k = row - 1; k >= 0 && !lower; --k)
        if (FRows[k].Stored && !FRows[k].Lost)
            lower = FRows[k].RowId;
    bool hasUpper = false;
    for (int k = row + 1; k < FRows.size() && !hasUpper; ++k)
        hasUpper = FRows[k].Stored && !FRows[k].Lost;
    // With no known row before it, a row added at the end still goes after every stored row.
    const bool last = !lower && !hasUpper && row == FRows.size() - 1;
    return FFile.FreeRowId(lower, last, FGeneration, renumbered, WriteAction());
}

// Matches in order: next only advances, so identical rows keep their order. For example, two equal
// rows read as ids 5 and 6 take stored ids 10 and 20 in that order. Rows left unmatched stay Lost.
void TTable::FollowRenumbering()
{
    // Called inside a write transaction, so the rows cannot move while they are matched.
    const qint64 current = FFile.Generation(WriteAction());
    if (current == FGeneration)
        return;
    // Renumbering keeps the rows' order and values (a key column aside: it is the
    // number), so each row as read is found again in order; one that another program
    // changed or removed is lost, and refused as changed.
    QVector<TTableFile::TRow> stored = FFile.Rows(WriteAction());
    for (TTableFile::TRow& row : stored)
        row.Values = WithoutKey(row.Values);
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
                // The original key follows the new id so that CheckUnchanged compares like with
                // like. Setting RowId directly when the user typed a key makes SetRowId leave the
                // typed value alone.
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
