// The picked rows of a case against the tables: taking them from the current rows when a
// case is saved, and finding how the tables have changed since when it is opened.
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

#include "data/case/TCase.h"

class TTable;
class TTableSet;

// The current row of Table as a pick, its name taken from column NameField; none when the
// table has no row.
std::optional<TCasePick> CurrentPick(const TTable& Table, const QString& NameField);

// The current rows of the five tables into Case.Picks.
void ReadCurrentPicks(const TTableSet& Tables, TCase& Case);

// One way a saved pick differs from its table now.
struct TCaseDifference {
    enum class TKind {
        MissingRow,     // no row of that name: Current is the current row's name (the row a case
                        // then uses; empty when the table has none), Column and Saved are empty
        ChangedValue,   // Saved and Current are the column's two values
        MissingColumn,  // the saved column is gone: Current is empty
        NewColumn,      // a column the saved row did not have: Saved is empty
        MovedColumn,    // Saved and Current are the column's two positions (int)
    };
    TKind Kind = TKind::ChangedValue;
    TTableKind Table = TTableKind::City;
    QString Row;     // the pick's name
    QString Column;  // the column's name
    QVariant Saved;
    QVariant Current;
};

// Every difference between Case's picks and the first row of each pick's name in Tables,
// table by table in component order, columns in saved position order then new columns.
// Empty when the tables still hold every picked row as it was saved.
QVector<TCaseDifference> ComparePicks(const TCase& Case, const TTableSet& Tables);
