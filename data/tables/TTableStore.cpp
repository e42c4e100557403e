/*
 * Carries out row updates, inserts and deletes on a store under an optimistic check. Updates and
 * deletes first try a single-statement path when no key column is involved. Otherwise each write
 * opens a transaction, re-matches the caller's held rows if another program has renumbered them,
 * verifies that the stored row is still as read, writes, then commits or rolls back. Inserts take
 * a row number between their neighbours' numbers, renumbering the table once when no gap is left
 * and raising the generation so other programs look again.
 */
#include "data/tables/TTableStore.h"

#include "data/tables/TDatabaseError.h"

using RowProtocol::TRow;
using RowProtocol::TStoredRow;

TTableStore::TTableStore(QObject* parent) : QObject(parent) {}

TTableStore::~TTableStore() = default;

// Moves a held row to RowId, and also rewrites the shown key when there is a key column. The key
// is rewritten only when the number changes, so a row whose RowId was already set to a typed key
// keeps that key as typed.
void SetHeldRowId(TRow& Row, qint64 RowId, int KeyColumn)
{
    // A key column shows the row number itself: it follows every renumbering.
    if (KeyColumn >= 0 && Row.RowId != RowId && KeyColumn < Row.Values.size())
        Row.Values[KeyColumn] = QVariant(RowId);
    Row.RowId = RowId;
}

void TTableStore::Fail(const QString& What) const
{
    throw TDatabaseError(What);
}

// BeginWrite is given the held row's number only when the row is stored and not lost. When the
// generations match, the held rows are still valid and the row BeginWrite read is returned
// unchanged.
TTableStore::TWriteStart TTableStore::Start(THeld& Held, std::optional<int> Index, const QString& Action)
{
    const auto idOf = [&](int index) -> std::optional<qint64> {
        const TRow& row = Held.Rows[index];
        return row.Stored && !row.Lost ? std::optional<qint64>(row.RowId) : std::nullopt;
    };
    TWriteStart start = BeginWrite(Index ? idOf(*Index) : std::nullopt, Action);
    if (start.Generation == Held.Generation)
        return start;
    // Another program numbered the rows afresh: the rows cannot move while the write
    // transaction lasts, so they are matched now.
    const QVector<std::optional<qint64>> found =
        RowProtocol::FollowRenumbering(Held.Rows, Held.EditedIndex, Held.EditOriginal, Rows(Action), Held.KeyColumn);
    // A stored row with no match is marked Lost, so the later check reports it as deleted. Rows
    // never stored have no number to follow.
    for (int i = 0; i < Held.Rows.size(); ++i) {
        TRow& row = Held.Rows[i];
        if (!row.Stored || row.Lost)
            continue;
        if (!found[i]) {
            row.Lost = true;
            continue;
        }
        const qint64 id = *found[i];
        // For the edited row, EditOriginal's key moves to the new number, so the check compares
        // like with like. A typed key sets RowId first, which stops SetHeldRowId from overwriting
        // it.
        if (i == Held.EditedIndex && Held.KeyColumn >= 0) {
            // A key the user is changing stays as typed; the value it was read with follows.
            const bool keyTyped =
                !RowProtocol::SameValue(row.Values.value(Held.KeyColumn), Held.EditOriginal.value(Held.KeyColumn));
            Held.EditOriginal[Held.KeyColumn] = QVariant(id);
            if (keyTyped)
                row.RowId = id;
        }
        SetHeldRowId(row, id, Held.KeyColumn);
    }
    Held.Generation = start.Generation;
    // The row BeginWrite read was looked up under the old number. It is read again under the
    // matched number, or left empty when the row is lost.
    start.Row.reset();
    if (Index && idOf(*Index))
        start.Row = Row(*idOf(*Index), Action);
    return start;
}

// Throws through Fail when the row was deleted or differs from Expected, so the returns after Fail
// are never reached. Deletes pass Wanted empty.
void TTableStore::CheckRow(const THeld& Held, int Index, const std::optional<QVector<QVariant>>& Stored,
                           const QVector<QVariant>& Expected, const QVector<QVariant>& Wanted,
                           const QString& Action) const
{
    // The optimistic stand-in for a row lock: the row must still be as it was read.
    switch (RowProtocol::CheckRow(Stored, Expected, Wanted, Held.Rows[Index].Lost)) {
        case RowProtocol::TRowCheck::Unchanged:
            return;
        case RowProtocol::TRowCheck::Deleted:
            Fail(QStringLiteral("Table '%1': the row was deleted by another program after it was read; %2")
                     .arg(Name(), Action));
            return;
        case RowProtocol::TRowCheck::Changed:
            Fail(QStringLiteral("Table '%1': the row was changed by another program after it was read; %2. "
                                "Cancel and refresh to see the stored row")
                     .arg(Name(), Action));
            return;
    }
}

// Returning no row sends UpdateRow down the transaction path. DeleteIfUnchanged returning false
// does the same for deletes.
std::optional<QVector<QVariant>> TTableStore::UpdateIfUnchanged(qint64, qint64, const QVector<QVariant>&,
                                                                const QVector<int>&, const QVector<QVariant>&,
                                                                const QString&)
{
    return std::nullopt;
}

bool TTableStore::DeleteIfUnchanged(qint64, qint64, const QVector<QVariant>&, const QString&)
{
    return false;
}

TStoredRow TTableStore::UpdateRow(THeld Held, int Index, const QVector<int>& Columns, const QString& Action)
{
    // The usual case in one statement where the store can; anything unusual takes the full road.
    if (const TRow& row = Held.Rows[Index]; row.Stored && !row.Lost && Held.KeyColumn < 0) {
        QVector<QVariant> values;
        for (int column : Columns)
            values << row.Values[column];
        if (auto stored = UpdateIfUnchanged(row.RowId, Held.Generation, Held.EditOriginal, Columns, values, Action))
            return {row.RowId, *stored};
    }
    try {
        const TWriteStart start = Start(Held, Index, Action);
        // Taken after Start, which may have given the row a new number.
        const TRow& row = Held.Rows[Index];
        CheckRow(Held, Index, start.Row, Held.EditOriginal, row.Values, Action);
        QVector<QVariant> values;
        for (int column : Columns)
            values << row.Values[column];
        TStoredRow stored{row.RowId, Update(row.RowId, Columns, values, Action)};
        // A changed key column moves the row to the number it now holds.
        if (Held.KeyColumn >= 0 && Columns.contains(Held.KeyColumn)) {
            // If the key went from 7 to 12, the row is looked up under 12 and read back from
            // there. If a lookup finds nothing, the earlier number or values stay.
            stored.RowId = RowIdOfKey(row.Values[Held.KeyColumn], Action).value_or(stored.RowId);
            stored.Values = Row(stored.RowId, Action).value_or(stored.Values);
        }
        // Read before the commit: once committed, nothing may fail and report the post as refused.
        Commit(Action);
        return stored;
    } catch (...) {
        Rollback();
        throw;
    }
}

TStoredRow TTableStore::InsertRow(THeld Held, int Index, bool KeyTyped, const QString& Action)
{
    QHash<qint64, qint64> renumbered;
    TStoredRow stored;
    try {
        Start(Held, std::nullopt, Action);
        // A typed key passes no number, leaving the row's key value to place it. Otherwise a free
        // number between the neighbours is chosen, possibly after renumbering.
        const std::optional<qint64> id =
            KeyTyped ? std::nullopt : std::optional<qint64>(FreeRowId(Held, Index, renumbered, Action));
        stored = Insert(id, Held.Rows[Index].Values, Action);
        Commit(Action);
    } catch (...) {
        Rollback();
        throw;
    }
    // New numbers reach the held rows only after the commit, so a rolled-back insert leaves them
    // as read. The increment matches what Renumber stored: held 3 becomes 4, like the store.
    if (!renumbered.isEmpty()) {
        for (int i = 0; i < Held.Rows.size(); ++i)
            if (i != Index && Held.Rows[i].Stored)
                SetHeldRowId(Held.Rows[i], renumbered.value(Held.Rows[i].RowId, Held.Rows[i].RowId), Held.KeyColumn);
        ++Held.Generation;
    }
    return stored;
}

void TTableStore::DeleteRow(THeld Held, int Index, const QString& Action)
{
    if (const TRow& row = Held.Rows[Index]; row.Stored && !row.Lost && Held.KeyColumn < 0) {
        // A row in edit is checked against the values it was read with, not the ones being typed.
        const QVector<QVariant>& expected = Index == Held.EditedIndex ? Held.EditOriginal : row.Values;
        if (DeleteIfUnchanged(row.RowId, Held.Generation, expected, Action))
            return;
    }
    try {
        const TWriteStart start = Start(Held, Index, Action);
        // Taken after Start: a key column may have followed a renumbering.
        const QVector<QVariant>& expected = Index == Held.EditedIndex ? Held.EditOriginal : Held.Rows[Index].Values;
        CheckRow(Held, Index, start.Row, expected, {}, Action);
        Delete(Held.Rows[Index].RowId, Action);
        Commit(Action);
    } catch (...) {
        Rollback();
        throw;
    }
}

qint64 TTableStore::FreeRowId(THeld& Held, int Index, QHash<qint64, qint64>& Renumbered, const QString& Action)
{
    // Stored between its neighbours, so the row keeps its place after a refresh or a restart.
    const RowProtocol::TNeighbours neighbours = RowProtocol::NeighboursOf(Held.Rows, Index);
    std::optional<qint64> lower = neighbours.Lower;
    // The first attempt looks for a gap as the rows stand. The second renumbers to even spacing
    // and maps the lower neighbour to its new number first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            Renumber(Held.Generation, Renumbered, Action);
            if (lower)
                lower = Renumbered.value(*lower, *lower);
        }
        const std::optional<qint64> id = neighbours.AtEnd ? RowProtocol::FreeRowId(LastRowId(Action), std::nullopt)
                                                          : RowProtocol::FreeRowId(lower, NextRowId(lower, Action));
        if (id)
            return *id;
    }
    Fail(QStringLiteral("Table '%1': no place for the new row; %2").arg(Name(), Action));
    return 0;
}

void TTableStore::Renumber(qint64 Generation, QHash<qint64, qint64>& Renumbered, const QString& Action)
{
    QVector<qint64> ids;
    for (const TStoredRow& row : Rows(Action))
        ids << row.RowId;
    // No steps means the table cannot be renumbered, which fails the insert.
    const auto steps = RowProtocol::RenumberSteps(ids);
    if (!steps)
        Fail(QStringLiteral("Table '%1': no place for the new row; %2").arg(Name(), Action));
    for (const auto& [from, to] : *steps)
        MoveRow(from, to, Action);
    // The i-th row read maps to (i + 1) × kRowSpacing, so the third row maps to three spacings.
    for (int i = 0; i < ids.size(); ++i)
        Renumbered.insert(ids[i], (qint64(i) + 1) * RowProtocol::kRowSpacing);
    // Other programs still hold the old numbers: the generation tells them to look again.
    SetGeneration(Generation + 1, Action);
}
