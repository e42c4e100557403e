#include "data/tables/TRowProtocol.h"

#include <limits>
#include <numeric>

namespace RowProtocol {

bool SameValue(const QVariant& A, const QVariant& B)
{
    if (A.isNull() || B.isNull())
        return A.isNull() && B.isNull();
    return A.typeId() == B.typeId() && A == B;
}

bool SameValues(const QVector<QVariant>& A, const QVector<QVariant>& B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (!SameValue(A[i], B[i]))
            return false;
    return true;
}

QVector<QVariant> WithoutKey(const QVector<QVariant>& Values, int KeyColumn)
{
    QVector<QVariant> rest = Values;
    if (KeyColumn >= 0 && KeyColumn < rest.size())
        rest.remove(KeyColumn);
    return rest;
}

std::optional<qint64> FreeRowId(std::optional<qint64> Lower, std::optional<qint64> Upper)
{
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    if (!Upper) {
        if (!Lower)
            return kRowSpacing;
        if (*Lower <= highest - kRowSpacing)
            return *Lower + kRowSpacing;
        return std::nullopt;
    }
    if (!Lower) {
        // Halfway to zero keeps room below for the next row put first.
        if (*Upper >= 2)
            return *Upper / 2;
        return std::nullopt;
    }
    if (*Upper > *Lower + 1)
        return std::midpoint(*Lower, *Upper);
    return std::nullopt;
}

TNeighbours NeighboursOf(const QVector<TRow>& Rows, int Index)
{
    TNeighbours neighbours;
    for (int k = Index - 1; k >= 0 && !neighbours.Lower; --k)
        if (Rows[k].Stored && !Rows[k].Lost)
            neighbours.Lower = Rows[k].RowId;
    for (int k = Index + 1; k < Rows.size() && !neighbours.HasUpper; ++k)
        neighbours.HasUpper = Rows[k].Stored && !Rows[k].Lost;
    // With no known row before it, a row added at the end still goes after every stored row.
    neighbours.AtEnd = !neighbours.Lower && !neighbours.HasUpper && Index == Rows.size() - 1;
    return neighbours;
}

std::optional<QVector<QPair<qint64, qint64>>> RenumberSteps(const QVector<qint64>& Ids)
{
    QVector<QPair<qint64, qint64>> steps;
    if (Ids.isEmpty())
        return steps;
    const qint64 count = Ids.size();
    if (Ids.first() < std::numeric_limits<qint64>::min() + count + 1 ||
        count > std::numeric_limits<qint64>::max() / kRowSpacing)
        return std::nullopt;
    const qint64 base = std::min<qint64>(Ids.first(), 0) - 1;
    for (qint64 i = 0; i < count; ++i)
        steps.append({Ids[i], base - i});
    for (qint64 i = 0; i < count; ++i)
        steps.append({base - i, (i + 1) * kRowSpacing});
    return steps;
}

QVector<std::optional<qint64>> FollowRenumbering(const QVector<TRow>& Held, int EditedIndex,
                                                 const QVector<QVariant>& EditOriginal,
                                                 const QVector<TStoredRow>& Stored, int KeyColumn)
{
    // Renumbering keeps the rows' order and values (a key column aside: it is the
    // number), so each row as read is found again in order; one that another program
    // changed or removed meanwhile is lost.
    QVector<QVector<QVariant>> stored;
    stored.reserve(Stored.size());
    for (const TStoredRow& row : Stored)
        stored << WithoutKey(row.Values, KeyColumn);
    QVector<std::optional<qint64>> found(Held.size());
    int next = 0;
    for (int i = 0; i < Held.size(); ++i) {
        const TRow& row = Held[i];
        if (!row.Stored || row.Lost)
            continue;
        const QVector<QVariant> values = WithoutKey(i == EditedIndex ? EditOriginal : row.Values, KeyColumn);
        for (int k = next; k < stored.size(); ++k) {
            if (!SameValues(stored[k], values))
                continue;
            found[i] = Stored[k].RowId;
            next = k + 1;
            break;
        }
    }
    return found;
}

TRowCheck CheckRow(const std::optional<QVector<QVariant>>& Stored, const QVector<QVariant>& Expected,
                   const QVector<QVariant>& Wanted, bool Lost)
{
    if (!Stored)
        return Lost ? TRowCheck::Changed : TRowCheck::Deleted;
    if (SameValues(*Stored, Expected))
        return TRowCheck::Unchanged;
    // A write that reached the store before its answer was lost holds what is wanted.
    if (!Wanted.isEmpty() && SameValues(*Stored, Wanted))
        return TRowCheck::Unchanged;
    return TRowCheck::Changed;
}

}  // namespace RowProtocol
