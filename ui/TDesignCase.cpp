/*
 * Builds a TDesignCase from the calculation window. The slab input is read first, so bad text
 * throws before anything else is read. Rows 0 and 4 of the case sheet give the city and floor
 * names. The critical RH comes from the floor table's current record.
 */
#include "ui/TDesignCase.h"

#include "data/study/TDesignTexts.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "ui/TCalcWindow.h"

TDesignCase ReadDesignCase(const TCalcWindow& Window, const TDesignTexts& Texts)
{
    TDesignCase c;
    c.Input = Window.ReadSlabInput();
    const TTableSet* tables = Window.Tables();
    c.Sheet = CaseSheetOf(Window.WindowTexts(), Window.Inputs(), Texts.Yes, Texts.No, *tables);
    c.CityName = c.Sheet.Rows[0].Name;
    c.FloorName = c.Sheet.Rows[4].Name;
    const TTable* floors = tables->Table(TTableKind::Floor);
    c.TableCriticalRH =
        ReadFloorCriticalRH(*floors, floors->RecNo(), c.Input.HasFloorCovering, Window.NumberStyle().DecimalSeparator);
    return c;
}
