// The rules that keep the rows of programs sharing one table apart, as plain functions:
// rows are told apart and kept in order by a row number, spaced out so that a new row
// fits between two others; when there is no room, the rows are numbered afresh and the
// table's generation goes up, which tells every other program to find its rows again
// by their values; and a row is written or deleted only while it is still as it was read.
#pragma once

#include <QHash>
#include <QPair>
#include <QVariant>
#include <QVector>

#include <optional>

namespace RowProtocol {

// Stored rows stand this far apart in row number.
inline constexpr qint64 kRowSpacing = 1024;

// One row as a program holds it.
struct TRow {
    qint64 RowId = 0;          // the stored row number, once Stored
    bool Stored = false;       // false for a new row not yet written
    bool Lost = false;         // not found again after another program renumbered the rows
    QVector<QVariant> Values;  // in the table's column order
};

// One row as the store holds it.
struct TStoredRow {
    qint64 RowId = 0;
    QVector<QVariant> Values;
};

// Two cells are the same: both empty, or of one type and equal.
bool SameValue(const QVariant& A, const QVariant& B);
// Two rows of cells are the same, cell by cell.
bool SameValues(const QVector<QVariant>& A, const QVector<QVariant>& B);

// Values without the cell at KeyColumn (-1: all of them): a key column that is the row
// number itself changes with every renumbering.
QVector<QVariant> WithoutKey(const QVector<QVariant>& Values, int KeyColumn);

// A free row number strictly between Lower and Upper (a missing bound is open: none
// below means before every row, none above means after Lower). No value when there is
// no room: the rows must be numbered afresh first.
std::optional<qint64> FreeRowId(std::optional<qint64> Lower, std::optional<qint64> Upper);

// The neighbours a new row at index Index of Rows goes between: the nearest stored rows
// before and after it that are not lost. AtEnd tells that nothing stored follows and
// the new row is the last one shown, which puts it after every stored row.
struct TNeighbours {
    std::optional<qint64> Lower;
    bool HasUpper = false;
    bool AtEnd = false;
};
TNeighbours NeighboursOf(const QVector<TRow>& Rows, int Index);

// The steps that give Ids (ascending) the numbers Spacing, 2 * Spacing, ... in order:
// first through numbers below every stored one, so no step meets a number still in use.
// No value when the numbers below run out.
std::optional<QVector<QPair<qint64, qint64>>> RenumberSteps(const QVector<qint64>& Ids);

// After another program renumbered: each held row that is stored and not lost is found
// again among Stored (in order) by its values without the key column; the edited row
// (EditedIndex, -1 for none) by the values it was read with (EditOriginal). Returns the
// new number of each held row, or no value for one that is lost.
QVector<std::optional<qint64>> FollowRenumbering(const QVector<TRow>& Held, int EditedIndex,
                                                 const QVector<QVariant>& EditOriginal,
                                                 const QVector<TStoredRow>& Stored, int KeyColumn);

// Whether a held row may be written or deleted.
enum class TRowCheck { Unchanged, Changed, Deleted };

// Stored is the row as the store holds it now (no value: gone); Expected the values it
// was read with; Wanted the values about to be written (empty for a delete): a row that
// already holds them is as good as unchanged. A lost row is Changed when it is not found.
TRowCheck CheckRow(const std::optional<QVector<QVariant>>& Stored, const QVector<QVariant>& Expected,
                   const QVector<QVariant>& Wanted, bool Lost);

}  // namespace RowProtocol
