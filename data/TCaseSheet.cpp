/*
 * Builds a sheet row from the table's current record: column 0 as name, later columns as name and
 * text pairs.
 */
#include "data/TCaseSheet.h"

#include "data/TTable.h"

TCaseSheetRow CurrentSheetRow(const TTable& Table, const QString& Caption)
{
    TCaseSheetRow row;
    row.Caption = Caption;
    row.Name = Table.FieldText(0);
    for (int i = 1; i < Table.FieldCount(); ++i)
        row.Values.emplace_back(Table.FieldName(i), Table.FieldText(i));
    return row;
}
