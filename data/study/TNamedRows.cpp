/*
 * Reads each table of one language once into TParsedRow values, so that many cases can be computed
 * from copies. Load opens the five tables from a folder or a server and hands them to Read. Read
 * parses positions 1 to 4 of every row, the floor rows' critical RH and a row read with no current
 * record, and indexes the rows by name. Find and First then answer from these copies alone.
 */
#include "data/study/TNamedRows.h"

#include "calc/numtext.h"
#include "calc/slab.h"
#include "data/tables/TDatabaseError.h"
#include "data/study/TFloorCriticalRH.h"
#include "data/study/TSlabReading.h"
#include "data/tables/TTable.h"

namespace {

// Positions 1..4 as FieldText and ReadNumber give them for one row's texts.
TParsedRow ParseRow(const TTable& table, int row, const std::array<std::string, 5>& pastEnd, char separator)
{
    TParsedRow parsed;
    for (int position = 1; position <= 4; ++position) {
        TParsedCell& cell = parsed.Cells[static_cast<std::size_t>(position)];
        // A column missing from the table gets the same error text on every row. That text is
        // taken once in Read rather than raised cell by cell.
        if (!pastEnd[static_cast<std::size_t>(position)].empty()) {
            cell.Error = pastEnd[static_cast<std::size_t>(position)];
            continue;
        }
        try {
            cell.Value = ReadCellNumber(table, row, position, separator);
        } catch (const std::exception& e) {
            cell.Error = e.what();
        }
    }
    return parsed;
}

}  // namespace

TNamedRows TNamedRows::Load(const QByteArray& NativeDirectory, TLanguage Language, char Separator)
{
    return Load(TAliasTarget{NativeDirectory, std::nullopt}, Language, Separator);
}

TNamedRows TNamedRows::Load(const TAliasTarget& Tables, TLanguage Language, char Separator)
{
    // These tables exist only during this call. Read copies all it needs into the result, so
    // nothing returned refers to them.
    std::array<TTable, 5> tables;
    std::array<const TTable*, 5> open{};
    for (TTableKind kind : AllTableKinds) {
        // TableNumber counts from 1, so each kind sits at index TableNumber(kind) - 1 here, in
        // Read and in Find.
        TTable& table = tables[static_cast<std::size_t>(TableNumber(kind) - 1)];
        // Each table gets Separator as its number style, the same separator that ParseRow reads
        // with.
        table.SetNumberStyle(TNumberStyle{Separator});
        const QString fileName = TableFileName(Language, kind);
        if (Tables.Server)
            table.OpenServer(*Tables.Server, fileName);
        else
            table.OpenNativeFile(Tables.Directory + '/' + fileName.toLatin1());
        open[static_cast<std::size_t>(TableNumber(kind) - 1)] = &table;
    }
    return Read(open, Language, Separator);
}

TNamedRows TNamedRows::Read(const std::array<const TTable*, 5>& Tables, TLanguage Language, char Separator)
{
    TNamedRows rows;
    rows.FLanguage = Language;
    for (TTableKind kind : AllTableKinds) {
        const TTable& table = *Tables[static_cast<std::size_t>(TableNumber(kind) - 1)];
        const QString nameField = NameFieldName(Language, kind);
        const int namePosition = table.FieldIndex(nameField);
        if (namePosition < 0)
            throw TDatabaseError(QStringLiteral("Table '%1': field '%2' not found").arg(table.TableName(), nameField));

        // A position past the last column fails the same way on every row.
        std::array<std::string, 5> pastEnd;
        // Position 0 holds the name, so only positions 1 to 4 are probed.
        for (int position = 1; position <= 4; ++position) {
            try {
                table.FieldText(position);
            } catch (const TDatabaseError& e) {
                pastEnd[static_cast<std::size_t>(position)] = e.what();
            }
        }

        TTableRows& target = rows.FTables[static_cast<std::size_t>(TableNumber(kind) - 1)];
        const int count = table.RecordCount();
        target.Rows.reserve(static_cast<std::size_t>(count));
        for (int row = 0; row < count; ++row) {
            target.Rows.push_back(ParseRow(table, row, pastEnd, Separator));
            if (kind == TTableKind::Floor) {
                const TFloorCriticalRH critical = ReadFloorCriticalRH(table, row, true, Separator);
                if (critical.Value && IsCriticalRHInRange(*critical.Value))
                    target.Rows.back().CriticalRH = critical.Value;
            }
            // try_emplace keeps the first row of a repeated name, which gives Find its
            // first-in-table-order rule.
            target.FirstByName.try_emplace(table.CellText(row, namePosition).toStdString(), target.Rows.size() - 1);
        }
        // Row -1 gives the cells as read with no current row; First returns this row for a table
        // with no records.
        target.Empty = ParseRow(table, -1, pastEnd, Separator);
    }
    return rows;
}

const TParsedRow* TNamedRows::Find(TTableKind Kind, std::string_view Name) const
{
    const TTableRows& table = FTables[static_cast<std::size_t>(TableNumber(Kind) - 1)];
    // THash and std::equal_to<> are transparent, so Name is looked up as a string_view without
    // building a std::string.
    const auto found = table.FirstByName.find(Name);
    return found == table.FirstByName.end() ? nullptr : &table.Rows[found->second];
}

const TParsedRow& TNamedRows::First(TTableKind Kind) const
{
    const TTableRows& table = FTables[static_cast<std::size_t>(TableNumber(Kind) - 1)];
    return table.Rows.empty() ? table.Empty : table.Rows.front();
}
