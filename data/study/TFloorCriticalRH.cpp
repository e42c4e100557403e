/*
 * Finds a floor row's critical RH in the floor table and decides which critical RH a design judges
 * by. ReadFloorCriticalRH reports the cell's value or why there is none. ChooseCriticalRH weighs
 * that result against a typed own value and turns each failure into a reason code rather than an
 * exception.
 */
#include "data/study/TFloorCriticalRH.h"

#include "calc/numtext.h"
#include "data/tables/TTable.h"

const QStringList& CriticalRHColumnNames()
{
    static const QStringList names = {QStringLiteral("Critical RH (%)"), QStringLiteral("Kritisk RF (%)")};
    return names;
}

bool IsCriticalRHInRange(float RH)
{
    return RH > 0 && RH <= 100;
}

int CriticalRHColumn(const TTable& Floors)
{
    // The English name is tried first, so a table holding both columns uses the English one.
    for (const QString& name : CriticalRHColumnNames())
        if (const int position = Floors.FieldIndex(name); position >= 0)
            return position;
    return -1;
}

TFloorCriticalRH ReadFloorCriticalRH(const TTable& Floors, int Row, bool HasFloorStructure, char Separator)
{
    using enum TFloorCriticalRH::TNone;
    TFloorCriticalRH critical;
    // The checks run in this order so that the first failing step names the reason: no floor
    // structure, no column, blank cell, then an unreadable number.
    if (!HasFloorStructure) {
        critical.WhyNone = NoFloorStructure;
        return critical;
    }
    const int position = CriticalRHColumn(Floors);
    if (position < 0) {
        critical.WhyNone = NoColumn;
        return critical;
    }
    const QString text = Floors.CellText(Row, position);
    if (text.trimmed().isEmpty()) {
        critical.WhyNone = EmptyCell;
        return critical;
    }
    try {
        // An out-of-range number is still stored here; ChooseCriticalRH rejects it as
        // FloorOutOfRange.
        critical.Value = ReadNumber(text.toStdString(), Separator);
    } catch (const std::exception& error) {
        critical.WhyNone = BadCell;
        critical.CellError = QString::fromStdString(error.what());
    }
    return critical;
}

TCriticalRHChoice ChooseCriticalRH(const QString& OwnText, const TFloorCriticalRH& Floor, char Separator)
{
    using enum TCriticalRHChoice::TNone;
    TCriticalRHChoice choice;
    // Any non-blank own text decides on its own. For example, "120" gives Own true and
    // OwnOutOfRange, and the floor's value is not consulted even when it is valid.
    if (!OwnText.trimmed().isEmpty()) {
        choice.Own = true;
        try {
            const float own = ReadNumber(OwnText.toStdString(), Separator);
            if (IsCriticalRHInRange(own))
                choice.Value = own;
            else
                choice.WhyNone = OwnOutOfRange;
        } catch (const std::exception& error) {
            choice.WhyNone = OwnUnreadable;
            choice.Error = QString::fromStdString(error.what());
        }
        return choice;
    }
    if (Floor.Value && IsCriticalRHInRange(*Floor.Value)) {
        choice.Value = Floor.Value;
        return choice;
    }
    if (Floor.Value) {
        choice.WhyNone = FloorOutOfRange;
        return choice;
    }
    switch (Floor.WhyNone) {
        case TFloorCriticalRH::TNone::NoFloorStructure:
            choice.WhyNone = NoFloorStructure;
            break;
        case TFloorCriticalRH::TNone::NoColumn:
            choice.WhyNone = NoColumn;
            break;
        case TFloorCriticalRH::TNone::EmptyCell:
            choice.WhyNone = EmptyCell;
            break;
        case TFloorCriticalRH::TNone::None:
        case TFloorCriticalRH::TNone::BadCell:
            choice.WhyNone = BadCell;
            choice.Error = Floor.CellError;
            break;
    }
    return choice;
}
