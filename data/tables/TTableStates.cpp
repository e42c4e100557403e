// TTable's row states, writes and reads anew: edit, insert, post, cancel, delete and
// refresh, and the changes of other programs read in when the table is free.
#include "data/tables/TTable.h"

#include "data/MessageText.h"
#include "data/tables/TDatabaseError.h"

#include <QTimer>

#include <cmath>

using RowProtocol::SameValue;
using RowProtocol::SameValues;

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
    RefreshWhenFree();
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
    const qint64 generation = FGeneration;
    RowProtocol::TStoredRow stored;
    try {
        const TRow& row = FRows[FCurrent];
        if (FState == TDataSetState::Edit) {
            QVector<int> columns;
            for (int c = 0; c < FColumnNames.size(); ++c)
                if (!SameValue(row.Values[c], FEditOriginal.value(c)))
                    columns << c;
            stored = FStore->UpdateRow(Held(), FCurrent, columns, WriteAction());
        } else {
            // A key the user typed is the row's number; otherwise the row gets one between
            // its neighbours, so it keeps its place after a refresh or a restart.
            const bool keyTyped = FKeyColumn >= 0 && !row.Values[FKeyColumn].isNull();
            stored = FStore->InsertRow(Held(), FCurrent, keyTyped, WriteAction());
        }
    } catch (...) {
        // The rows may have been found again under new numbers: a key column shows them.
        if (FGeneration != generation && FKeyColumn >= 0)
            emit RowsChanged(0, FRows.size() - 1);
        throw;
    }
    TRow& row = FRows[FCurrent];
    row.RowId = stored.RowId;
    row.Stored = true;
    row.Lost = false;
    if (stored.Values.size() == row.Values.size())
        row.Values = stored.Values;
    FModified = false;
    if (FGeneration != generation && FKeyColumn >= 0)
        emit RowsChanged(0, FRows.size() - 1);
    else
        emit RowsChanged(FCurrent, FCurrent);
    SetState(TDataSetState::Browse);
}

TTableStore::THeld TTable::Held()
{
    return {FRows, FGeneration, FKeyColumn, FState == TDataSetState::Edit ? FCurrent : -1, FEditOriginal};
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
    const qint64 generation = FGeneration;
    try {
        FStore->DeleteRow(Held(), row, DeleteAction());
    } catch (...) {
        if (FGeneration != generation && FKeyColumn >= 0)
            emit RowsChanged(0, FRows.size() - 1);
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
    FRefreshPending = false;
    Reread();
}

void TTable::Reread()
{
    TTableStore::TContents contents;
    try {
        contents = FStore->Read();
    } catch (const TDatabaseError& error) {
        const QString why = QStringLiteral("Table '%1' could not be read again: %2").arg(FTableName, error.Message());
        emit RefreshFailed(why);
        Fail(why);
    }
    const bool hadCurrent = FCurrent >= 0;
    std::optional<qint64> currentId;
    if (hadCurrent && FRows[FCurrent].Stored && !FRows[FCurrent].Lost)
        currentId = FRows[FCurrent].RowId;
    // Rows numbered afresh by another program: the current row is found by its values.
    if (currentId && contents.Generation != FGeneration)
        currentId = RowProtocol::FollowRenumbering(FRows, -1, {}, contents.Rows, contents.KeyColumn)[FCurrent];
    // Nothing changed: nothing to show again (a change told twice, or undone meanwhile).
    bool same = contents.Names == FColumnNames && contents.Numeric == FColumnNumeric &&
                contents.Generation == FGeneration && contents.Rows.size() == FRows.size();
    for (int i = 0; same && i < FRows.size(); ++i)
        same = FRows[i].Stored && contents.Rows[i].RowId == FRows[i].RowId &&
               SameValues(contents.Rows[i].Values, FRows[i].Values);
    if (same && FCanModify == (FStore->Writable() && FStore->HasRowIds())) {
        emit Refreshed();
        return;
    }
    const int currentIndex = FCurrent;
    const QStringList orderNames = FieldNames();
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
    for (int i = 0; currentId && i < FRows.size(); ++i)
        if (FRows[i].RowId == *currentId)
            current = i;
    const bool sameRow = current >= 0;
    if (!sameRow && !FRows.isEmpty())
        current = qBound(0, currentIndex, int(FRows.size()) - 1);
    FCurrent = current;
    if (!sameRow)
        FBof = FEof = false;
    emit Reset();
    SetCurrent(current, FBof, FEof);
    emit Refreshed();
}

// --- other programs' changes -------------------------------------------------------------

void TTable::HoldRefresh()
{
    ++FRefreshHolds;
}

void TTable::ReleaseRefresh()
{
    if (FRefreshHolds > 0)
        --FRefreshHolds;
    RefreshWhenFree();
}

bool TTable::RefreshPending() const
{
    return FRefreshPending;
}

void TTable::OnChangedElsewhere()
{
    FRefreshPending = true;
    RefreshWhenFree();
}

void TTable::RefreshWhenFree()
{
    // Never under a pending row, an open cell or an open list: they wait until the user is done.
    if (!FRefreshPending || !FActive || FRefreshHolds > 0 || FState != TDataSetState::Browse || FRefreshQueued)
        return;
    FRefreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        FRefreshQueued = false;
        if (!FRefreshPending || !FActive || FRefreshHolds > 0 || FState != TDataSetState::Browse)
            return;
        FRefreshPending = false;
        try {
            Reread();
        } catch (const TDatabaseError&) {
            // Told by RefreshFailed; the next change told, or the user's own refresh, tries again.
        }
    });
}
