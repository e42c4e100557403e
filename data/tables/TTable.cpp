/*
 * Holds the opening, the column, the navigation and the cell-text parts of TTable. Every way of
 * opening closes an active table, builds a store and hands it to OpenStore, which reads the rows,
 * makes the column order the store's own, connects the store's change signal and starts its watch.
 * FOrder maps a view's column position to the store's column, so every position-based accessor
 * goes through it. Every move of the current row ends in SetCurrent, which emits
 * CurrentRowChanged; refusals throw TDatabaseError through Fail.
 */
#include "data/tables/TTable.h"

#include "data/tables/CellText.h"
#include "data/MessageText.h"
#include "data/NumberText.h"
#include "data/tables/TAlias.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TFieldError.h"
#include "data/tables/TPostgresStore.h"
#include "data/tables/TSnapshotStore.h"
#include "data/tables/TSqliteStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cmath>
#include <optional>

using RowProtocol::SameValue;
using RowProtocol::SameValues;

TTable::TTable(QObject* parent) : QObject(parent) {}

TTable::~TTable() = default;

// --- opening -------------------------------------------------------------------

void TTable::Open(const QString& DatabaseName, const QString& TableName)
{
    // The alias names either a server or a directory. For a directory the native path is
    // directory, slash and the encoded file name, e.g. a directory "/data" and "City.db" give
    // "/data/City.db".
    const TAliasTarget target = TAlias::Target(DatabaseName);
    if (target.Server)
        OpenServer(*target.Server, TableName);
    else
        OpenNativeFile(target.Directory + '/' + QFile::encodeName(TableName));
}

void TTable::OpenFile(const QString& FilePath)
{
    // The absolute path is stored, so FilePath reports the full path even when FilePath was given
    // relative.
    OpenNativeFile(QFile::encodeName(QFileInfo(FilePath).absoluteFilePath()));
}

void TTable::OpenNativeFile(const QByteArray& NativePath)
{
    // The old table is closed before the new store is opened, so if store->Open throws, the table
    // is left closed rather than showing the old rows.
    if (FActive)
        Close();
    auto store = std::make_unique<TSqliteStore>();
    store->Open(NativePath);
    OpenStore(std::move(store));
}

void TTable::OpenServer(const TServerAddress& Address, const QString& TableName)
{
    if (FActive)
        Close();
    auto store = std::make_unique<TPostgresStore>();
    store->Open(Address, TableName);
    OpenStore(std::move(store));
}

void TTable::OpenContents(const QString& Name, TTableStore::TContents Contents)
{
    if (FActive)
        Close();
    OpenStore(std::make_unique<TSnapshotStore>(Name, std::move(Contents)));
}

TTableStore::TContents TTable::Contents() const
{
    TTableStore::TContents contents;
    contents.Names = FColumnNames;
    contents.Numeric = FColumnNumeric;
    contents.KeyColumn = FKeyColumn;
    contents.Generation = FGeneration;
    contents.Rows.reserve(FRows.size());
    for (int i = 0; i < FRows.size(); ++i) {
        const TRow& row = FRows[i];
        // Rows not yet stored (a pending inserted row) are left out.
        if (!row.Stored)
            continue;
        // For the row being edited the values as read are taken, so unposted changes never reach
        // the copy.
        const bool edited = i == FCurrent && FState == TDataSetState::Edit;
        contents.Rows.append({row.RowId, edited ? FEditOriginal : row.Values});
    }
    return contents;
}

void TTable::OpenStore(std::unique_ptr<TTableStore> Store)
{
    // Read runs before the store is kept and before any signal, so a read that throws leaves the
    // table closed, with no AboutToReset sent.
    TTableStore::TContents contents = Store->Read();
    FStore = std::move(Store);
    emit AboutToReset();
    // TakeContents asks FStore whether it is writable, so it must come after FStore is assigned.
    TakeContents(contents);
    FTableName = FStore->Name();
    FOrder.clear();
    // The column order starts as the store's order, e.g. [0, 1, 2] for three columns, dropping any
    // moves made before.
    for (int i = 0; i < FColumnNames.size(); ++i)
        FOrder << i;
    FActive = true;
    FState = TDataSetState::Browse;
    FModified = false;
    FRefreshPending = false;
    FCurrent = FRows.isEmpty() ? -1 : 0;
    FBof = true;
    FEof = FRows.isEmpty();
    emit Reset();
    // The store is connected and watched only once the rows are in place. The previous store was
    // destroyed in Close, which takes its connection with it.
    connect(FStore.get(), &TTableStore::ChangedElsewhere, this, &TTable::OnChangedElsewhere);
    FStore->WatchChanges();
    emit StateChanged(FState);
    // PreviousRow -1: no row was current before the opening.
    emit CurrentRowChanged(-1, FCurrent);
}

void TTable::TakeContents(TTableStore::TContents& contents)
{
    // contents is taken by non-const reference because each row's values are moved out of it.
    FColumnNames = contents.Names;
    FColumnNumeric = contents.Numeric;
    FKeyColumn = contents.KeyColumn;
    FGeneration = contents.Generation;
    FRows.clear();
    FRows.reserve(contents.Rows.size());
    for (RowProtocol::TStoredRow& stored : contents.Rows) {
        TRow row;
        row.RowId = stored.RowId;
        row.Stored = true;
        row.Values = std::move(stored.Values);
        FRows << row;
    }
    // Changes need both a writable store and row ids to find each row again when it is written.
    FCanModify = FStore->Writable() && FStore->HasRowIds();
}

void TTable::Close()
{
    // Closing a closed table is a no-op and emits nothing.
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
    FRefreshPending = false;
    FStore.reset();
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
    // The native path bytes are decoded back into Qt text; a closed table has no store and gives
    // empty text.
    return FStore ? QFile::decodeName(FStore->NativePath()) : QString();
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
    // The exact pass runs first, so with columns "Name" and "NAME" a lookup of "NAME" finds its
    // own column; otherwise the first case-insensitive match wins.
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
    // QVector::move shifts the columns in between, e.g. FOrder [0, 1, 2] with move(0, 2) becomes
    // [1, 2, 0].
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
    // An empty table reports Bof whatever the flag says; Eof below does the same.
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
    // On an empty table the current row becomes -1, with both Bof and Eof set.
    SetCurrent(FRows.isEmpty() ? -1 : 0, true, FRows.isEmpty());
}

void TTable::Last()
{
    RequireActive();
    CheckBrowseMode();
    // On an empty table size() - 1 gives -1 and Bof is set, matching First.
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
    // An empty table still gets a SetCurrent, so views hear of the move; it reports 0 rows moved.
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
        // Clamped at the last row, e.g. 5 rows, current 3, MoveBy(4): the target 7 becomes 4, Eof
        // is set and 1 is returned.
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
    // CheckBrowseMode drops an unchanged new row, which moves every later row up by one. Row is
    // corrected for this: a new row at 2 and a click on row 5 make the row now at 4 current.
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
        Fail(QStringLiteral("Table '%1': field '%2' not found").arg(FTableName, EscapedText(FieldName)));
    // The column is checked before a pending row is ended, so an unknown field name changes
    // nothing.
    CheckBrowseMode();
    const bool noCase = Options.testFlag(TLocateOption::CaseInsensitive);
    const bool partial = Options.testFlag(TLocateOption::PartialKey);
    const QString wanted = noCase ? FoldedText(Value) : Value;
    for (int row = 0; row < FRows.size(); ++row) {
        // The match runs on the edit text in the table's number style, so a number is found as it
        // is shown, e.g. "3,5" with a comma separator.
        QString cell = CellText(row, position);
        if (noCase)
            cell = FoldedText(cell);
        if (partial ? cell.startsWith(wanted) : cell == wanted) {
            SetCurrent(row, false, false);
            return true;
        }
    }
    return false;
}

// --- cell texts ----------------------------------------------------------------

TNumberStyle TTable::NumberStyle() const
{
    return FNumberStyle;
}

void TTable::SetNumberStyle(TNumberStyle Style)
{
    FNumberStyle = Style;
}

QString TTable::FieldText(int Position) const
{
    RequireActive();
    if (Position < 0 || Position >= FOrder.size()) {
        // E.g. three columns and position 5 give "its columns are at positions 0 to 2".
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
    return ::CellMessageText(FRows[Row].Values.value(FOrder[Position]), FNumberStyle.DecimalSeparator);
}

QString TTable::CellText(int Row, int Position) const
{
    if (Row < 0 || Row >= FRows.size() || Position < 0 || Position >= FOrder.size())
        return QString();
    const QVector<QVariant>& values = FRows[Row].Values;
    const int column = FOrder[Position];
    // A row may hold fewer values than there are columns; a missing value reads as empty text.
    return column < values.size() ? ::CellText(values[column], FNumberStyle.DecimalSeparator) : QString();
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

void TTable::SetFieldText(int Position, const QString& Text)
{
    RequireActive();
    if (Position < 0 || Position >= FOrder.size())
        FieldText(Position);  // throws the message for a missing position
    RequireModifiable();
    const int column = FOrder[Position];
    QVariant value;
    // Empty text leaves value an invalid QVariant, which stores NULL.
    if (!Text.isEmpty()) {
        if (FColumnNumeric[column]) {
            const std::optional<double> number = ParseNumberCellText(Text, FNumberStyle.DecimalSeparator);
            // The number is refused before any state change, so the row and its state stay as they
            // were.
            if (!number)
                throw TFieldError(Text, FColumnNames[column]);
            value = *number;
        } else {
            value = Text;
        }
    }
    if (FState == TDataSetState::Browse) {
        // Setting a browsing cell to the value it already holds returns without entering Edit,
        // e.g. retyping the same text.
        if (FCurrent >= 0 && SameValue(FRows[FCurrent].Values.value(column), value))
            return;
        // Edit on an empty table starts a new row, so FCurrent is a valid row for the store below.
        Edit();
    }
    FRows[FCurrent].Values[column] = value;
    FModified = true;
    emit RowsChanged(FCurrent, FCurrent);
}

// --- engine helpers ----------------------------------------------------------------

void TTable::RequireActive() const
{
    // A table that never opened has no table name, so the owner's objectName names it instead.
    if (!FActive)
        Fail(QStringLiteral("Table '%1' is not open").arg(FTableName.isEmpty() ? objectName() : FTableName));
}

void TTable::RequireModifiable() const
{
    if (FCanModify)
        return;
    // A writable store without row ids gets its own message with the store's reason; anything else
    // is plainly read-only.
    if (FStore && FStore->Writable())
        Fail(QStringLiteral("Table '%1' cannot be changed: its rows have no row numbers to tell them apart by (%2)")
                 .arg(FTableName, FStore->NoRowIdsReason()));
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
