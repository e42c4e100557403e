/*
 * Records the current row of each table as a saved pick, which is the row's name plus every
 * column's value in column order. When a case is opened, it compares each saved pick with the
 * table as it is now. CurrentPick and ReadCurrentPicks build the picks. ComparePicks walks
 * AllTableKinds and hands each present pick to Compare, which appends TCaseDifference records to
 * one shared vector.
 */
#include "data/case/TCasePicks.h"

#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"

namespace {

// Compares one saved pick with the first row of its name in Table.
void Compare(const TCasePick& saved, TTableKind kind, const TTable& table, const QString& nameField,
             QVector<TCaseDifference>& out)
{
    auto add = [&](TCaseDifference::TKind what, const QString& column, const QVariant& before, const QVariant& now) {
        out.push_back({what, kind, saved.Name, column, before, now});
    };

    // When the table has no name column, FieldIndex is negative, no row can match, and the pick is
    // reported as MissingRow.
    const int namePosition = table.FieldIndex(nameField);
    int row = -1;
    // The loop stops at the first match because row is then no longer negative, so with duplicate
    // names the first row wins.
    if (namePosition >= 0) {
        for (int r = 0; r < table.RecordCount() && row < 0; ++r)
            if (table.CellText(r, namePosition) == saved.Name)
                row = r;
    }
    if (row < 0) {
        // The case stays on the table's current row: name it.
        const int current = table.RecNo();
        // Current stays invalid when the table has no current row or no name column;
        // CaseDifferenceLine then shows the no-rows text.
        add(TCaseDifference::TKind::MissingRow, QString(), QVariant(),
            current >= 0 && namePosition >= 0 ? QVariant(table.CellText(current, namePosition)) : QVariant());
        return;
    }

    // seen marks each table column that some saved cell matched; the columns left unmarked are
    // reported afterwards as NewColumn.
    const QStringList columns = table.FieldNames();
    QVector<bool> seen(columns.size(), false);
    for (int p = 0; p < saved.Cells.size(); ++p) {
        const TCaseCell& cell = saved.Cells[p];
        const int position = columns.indexOf(cell.Column);
        if (position < 0) {
            add(TCaseDifference::TKind::MissingColumn, cell.Column, cell.Value, QVariant());
            continue;
        }
        seen[position] = true;
        const QVariant now = CaseValueOf(table.CellValue(row, position));
        // Both sides go through CaseValueOf, the same conversion used when the pick was saved,
        // before SameCaseValue compares them.
        if (!SameCaseValue(cell.Value, now))
            add(TCaseDifference::TKind::ChangedValue, cell.Column, cell.Value, now);
        // Example: saved columns A,B,C against table A→1, B→0, C→2 gives MovedColumn(0,1) for A
        // and (1,0) for B. A column that both moved and changed value yields two differences.
        if (position != p)
            add(TCaseDifference::TKind::MovedColumn, cell.Column, p, position);
    }
    for (int position = 0; position < columns.size(); ++position)
        if (!seen[position])
            add(TCaseDifference::TKind::NewColumn, columns[position], QVariant(),
                CaseValueOf(table.CellValue(row, position)));
}

}  // namespace

std::optional<TCasePick> CurrentPick(const TTable& Table, const QString& NameField)
{
    // A negative RecNo means the table has no current row, so the case stores no pick for it.
    const int row = Table.RecNo();
    if (row < 0)
        return std::nullopt;
    TCasePick pick;
    const int namePosition = Table.FieldIndex(NameField);
    // With no name column the name is empty, and a later Compare then finds no row of that name.
    pick.Name = namePosition < 0 ? QString() : Table.CellText(row, namePosition);
    const QStringList columns = Table.FieldNames();
    for (int position = 0; position < columns.size(); ++position)
        pick.Cells.push_back({columns[position], CaseValueOf(Table.CellValue(row, position))});
    return pick;
}

void ReadCurrentPicks(const TTableSet& Tables, TCase& Case)
{
    // Every kind is assigned, so a table with no current row clears any pick the case held before.
    for (TTableKind kind : AllTableKinds)
        Case.Pick(kind) = CurrentPick(*Tables.Table(kind), NameFieldName(Tables.Language(), kind));
}

QVector<TCaseDifference> ComparePicks(const TCase& Case, const TTableSet& Tables)
{
    QVector<TCaseDifference> differences;
    // A kind whose saved pick is empty is skipped rather than reported.
    for (TTableKind kind : AllTableKinds)
        if (const std::optional<TCasePick>& pick = Case.Pick(kind))
            Compare(*pick, kind, *Tables.Table(kind), NameFieldName(Tables.Language(), kind), differences);
    return differences;
}
