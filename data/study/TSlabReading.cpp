/*
 * Reads the numeric table cells and typed inputs that a slab calculation needs into a TSlabInput.
 * ReadCellNumber converts one cell and rewrites its conversion error when the raw text would show
 * badly. TCurrentRowCells reads from each table's current row. ReadSlabRecords pulls ten cells in
 * a fixed order through any TSlabCells. ReadSlabInput adds the typed values, the range warnings
 * and the floor covering's heat resistance.
 */
#include "data/study/TSlabReading.h"

#include "calc/numtext.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"

TCurrentRowCells::TCurrentRowCells(const TTableSet& Tables, char Separator) : FTables(Tables), FSeparator(Separator) {}

float ReadCellNumber(const TTable& Table, int Row, int Position, char Separator)
{
    const QString text = Table.CellText(Row, Position);
    try {
        return ReadNumber(text.toStdString(), Separator);
    } catch (const ConversionError&) {
        // A NUL would cut the message short and a blob shows as noise: the conversion
        // error then quotes the cell as a message shows it.
        const QString shown = Table.CellMessageText(Row, Position);
        if (shown == text)
            throw;
        throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(shown).toStdString());
    }
}

float TCurrentRowCells::Cell(TTableKind Kind, int Position) const
{
    const TTable& table = *FTables.Table(Kind);
    table.FieldText(Position);  // a position past the last column fails here, naming the table
    return ReadCellNumber(table, table.RecNo(), Position, FSeparator);
}

void ReadSlabRecords(const TSlabCells& Cells, TSlabInput& Input)
{
    using enum TTableKind;
    // This order decides which bad cell a user hears about first.
    TCityRecord city = Input.City;
    TConcreteRecord concrete = Input.Concrete;
    TInsulationRecord insulation = Input.Insulation;
    TSoilRecord soil = Input.Soil;
    TFloorRecord floor = Input.Floor;
    concrete.Conductivity = Cells.Cell(Concrete, 1);
    soil.Conductivity = Cells.Cell(Soil, 1);
    insulation.Conductivity = Cells.Cell(Insulation, 1);
    city.Temperature = Cells.Cell(City, 1);
    concrete.Permeability = Cells.Cell(Concrete, 2);
    insulation.Permeability = Cells.Cell(Insulation, 2);
    floor.VapourResistance = Cells.Cell(Floor, 1);
    city.VapourContent = Cells.Cell(City, 2);
    city.Column3 = Cells.Cell(City, 3);
    city.JulyVapourContent = Cells.Cell(City, 4);
    Input.City = std::move(city);
    Input.Concrete = std::move(concrete);
    Input.Insulation = std::move(insulation);
    Input.Soil = std::move(soil);
    Input.Floor = std::move(floor);
}

void ReadSlabRecords(const TTableSet& Tables, TSlabInput& Input, char Separator)
{
    ReadSlabRecords(TCurrentRowCells(Tables, Separator), Input);
}

float ReadFloorHeatResistance(const TTableSet& Tables, char Separator)
{
    return TCurrentRowCells(Tables, Separator).Cell(TTableKind::Floor, 2);
}

TSlabInput ReadSlabInput(const TSlabValues& Values, bool HasFloorCovering, bool HasVapourBarrier,
                         const std::function<void(TRangeWarning)>& Warn)
{
    using enum TSlabInputField;
    TSlabInput input;
    // Values serves both as the source of the typed inputs and, in ReadSlabRecords below, as the
    // TSlabCells that the records read from.
    input.IndoorTemp = Values.Input(IndoorTemp);
    input.Width = Values.Input(Width);
    input.Length = Values.Input(Length);
    input.InsulationThickness = Values.Input(InsulationThickness);
    input.ConcreteThickness = Values.Input(ConcreteThickness);
    ReadSlabRecords(Values, input);
    input.MoistureSupplement = Values.Input(MoistureSupplement);

    // Warnings only: the calculation goes on whatever they found.
    for (const TRangeWarning warning : RangeWarnings(input))
        Warn(warning);

    input.HasFloorCovering = HasFloorCovering;
    input.HasVapourBarrier = HasVapourBarrier;
    // Without a floor covering the heat resistance is 0 and floor cell 2 is not read at all, so an
    // unreadable cell there does not stop such a case.
    input.Floor.HeatResistance = HasFloorCovering ? Values.Cell(TTableKind::Floor, 2) : 0.0f;
    return input;
}
