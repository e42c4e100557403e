// Calculate's reads in their one fixed order, shared by the window and vilo-calc so that
// both report the same first bad text for the same inputs.
#pragma once

#include <functional>

#include "calc/rangewarnings.h"
#include "calc/slab.h"
#include "data/tables/TTableKind.h"

class TTable;
class TTableSet;

// The six typed inputs.
enum class TSlabInputField { IndoorTemp, Width, Length, InsulationThickness, ConcreteThickness, MoistureSupplement };

// Numbers in the picked rows: each read converts one cell, or throws the error a user sees
// (ConversionError, or TDatabaseError for a position past the last column).
class TSlabCells {
public:
    virtual ~TSlabCells() = default;
    // The number in Kind's picked row at Position (1..4).
    virtual float Cell(TTableKind Kind, int Position) const = 0;
};

// The typed inputs beside the picked rows.
class TSlabValues : public TSlabCells {
public:
    // The number typed for Field; throws ConversionError or FloatingPointError (overflow).
    virtual float Input(TSlabInputField Field) const = 0;
};

// Row Row's cell at Position of Table as Calculate reads it (the row need not be current):
// its number, or ConversionError quoting the cell as a message shows it (control
// characters escaped, a blob described), or FloatingPointError beyond float.
float ReadCellNumber(const TTable& Table, int Row, int Position, char Separator);

// The current rows of a table set, read through their cell texts with Separator.
class TCurrentRowCells : public TSlabCells {
public:
    TCurrentRowCells(const TTableSet& Tables, char Separator);
    float Cell(TTableKind Kind, int Position) const override;

private:
    const TTableSet& FTables;
    char FSeparator;
};

// The ten table reads into Input's records (HeatResistance excepted), in this order:
// concrete 1, soil 1, insulation 1, city 1, concrete 2, insulation 2, floor 1, city 2,
// city 3, city 4. The first failing read throws and leaves Input unchanged.
void ReadSlabRecords(const TSlabCells& Cells, TSlabInput& Input);

// The same reads from the current rows of Tables, through their cell texts with Separator.
// Stops at the first cell that is not a number with ConversionError (from calc), or
// TDatabaseError for a position past the last column.
void ReadSlabRecords(const TTableSet& Tables, TSlabInput& Input, char Separator);

// The floor construction's HeatResistance (floor column 2) of Tables' current floor row,
// read the same way.
float ReadFloorHeatResistance(const TTableSet& Tables, char Separator);

// A whole Calculate up to CalculateSlab: the five boxes Edit1, Edit2, Edit3, Edit4, Edit5,
// the ten table reads, Edit16; then Warn for each range warning that applies, in order;
// then the floor's HeatResistance (position 2) only with a floor structure. Throws at the
// first failing read.
TSlabInput ReadSlabInput(const TSlabValues& Values, bool HasFloorCovering, bool HasVapourBarrier,
                         const std::function<void(TRangeWarning)>& Warn);
