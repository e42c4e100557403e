// The critical RH of a floor construction: the highest RH on the concrete the floor
// tolerates, kept in a column of the floor table that is found by its name in either
// language. The design window and vilo-calc judge a case by it alike.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TTable;

// The names the floor table's critical RH column goes by, in either language.
const QStringList& CriticalRHColumnNames();

// A critical RH means something above 0 % and up to 100 %.
bool IsCriticalRHInRange(float RH);

// One floor row's critical RH as read, or why it has none.
struct TFloorCriticalRH {
    enum class TNone { None, NoFloorStructure, NoColumn, EmptyCell, BadCell };
    std::optional<float> Value;  // as read, in range or not
    TNone WhyNone = TNone::None;
    QString CellError;  // BadCell: the conversion error
};

// The position of Floors' critical RH column; -1 when it has none.
int CriticalRHColumn(const TTable& Floors);

// Row Row's critical RH in Floors, its cell read with Separator as a typed number is; none
// without a floor structure. Never throws: WhyNone says why there is no value.
TFloorCriticalRH ReadFloorCriticalRH(const TTable& Floors, int Row, bool HasFloorStructure, char Separator);

// The critical RH a design judges by: the user's own value when one is typed, else the
// floor row's; or why there is none.
struct TCriticalRHChoice {
    enum class TNone {
        None,
        OwnOutOfRange,     // the own value is no RH (see IsCriticalRHInRange)
        OwnUnreadable,     // Error: the number rule's text
        FloorOutOfRange,   // the floor row's value is no RH
        NoFloorStructure,  // the rest as TFloorCriticalRH says
        NoColumn,
        EmptyCell,
        BadCell,  // Error: the cell's conversion error
    };
    bool Own = false;            // the own value was typed (whether or not it could be used)
    std::optional<float> Value;  // in range
    TNone WhyNone = TNone::None;
    QString Error;
};

// OwnText (spaces only: none typed) read by the number rule with Separator, else Floor.
TCriticalRHChoice ChooseCriticalRH(const QString& OwnText, const TFloorCriticalRH& Floor, char Separator);
