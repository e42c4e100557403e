/*
 * Keeps five tables, each with a data source made on it, both owned by the set as QObject children
 * and created in the constructor. Open resolves the default alias once and opens every table
 * either on the alias's server or as a file in its directory, named for the set's language and the
 * table's kind. Lookups by kind index through TableNumber; lookups by number check the range 1..5
 * first. ReadCell turns a table's field text into a float, and ReadSlabRecords and
 * ReadFloorHeatResistance use it to fill the slab calculation's inputs.
 */
#include "data/TTableSet.h"

#include "calc/numtext.h"
#include "calc/slab.h"
#include "data/TAlias.h"
#include "data/TDataSource.h"
#include "data/TTable.h"

#include <stdexcept>

TTableSet::TTableSet(TLanguage Language, QObject* parent) : QObject(parent), FLanguage(Language)
{
    // Slot i holds table number i + 1 (objects Table1..Table5, DataSource1..DataSource5), which is
    // why the lookups subtract one from the number.
    for (int i = 0; i < 5; ++i) {
        FTables[i] = new TTable(this);
        FTables[i]->setObjectName(QStringLiteral("Table%1").arg(i + 1));
        FDataSources[i] = new TDataSource(FTables[i], this);
        FDataSources[i]->setObjectName(QStringLiteral("DataSource%1").arg(i + 1));
    }
}

TLanguage TTableSet::Language() const
{
    return FLanguage;
}

void TTableSet::Open()
{
    // The alias is resolved once for the five tables.
    const TAliasTarget target = TAlias::Target(QString::fromLatin1(TAlias::DefaultAliasName));
    // Number n is opened through Table(n) as kind TTableKind(n), with the file name that kind and
    // the set's language give.
    for (int number = 1; number <= 5; ++number) {
        const QString name = TableFileName(FLanguage, TTableKind(number));
        if (target.Server)
            Table(number)->OpenServer(*target.Server, name);
        else
            Table(number)->OpenNativeFile(target.Directory + '/' + name.toLatin1());
    }
}

TTable* TTableSet::Table(TTableKind Kind) const
{
    return FTables[TableNumber(Kind) - 1];
}

TDataSource* TTableSet::DataSource(TTableKind Kind) const
{
    return FDataSources[TableNumber(Kind) - 1];
}

TTable* TTableSet::Table(int Number) const
{
    // A number outside 1..5 throws std::out_of_range instead of indexing past the five slots.
    if (Number < 1 || Number > 5)
        throw std::out_of_range("table number outside 1..5");
    return FTables[Number - 1];
}

TDataSource* TTableSet::DataSource(int Number) const
{
    if (Number < 1 || Number > 5)
        throw std::out_of_range("data source number outside 1..5");
    return FDataSources[Number - 1];
}

float TTableSet::ReadCell(TTableKind Kind, int Position, char decimalSeparator) const
{
    const TTable* table = Table(Kind);
    try {
        return ReadNumber(table->FieldText(Position).toStdString(), decimalSeparator);
    } catch (const ConversionError&) {
        // A NUL would cut the message short and a blob shows as noise: the calculation's
        // conversion error then quotes the cell as a message shows it.
        const QString shown = table->FieldMessageText(Position);
        // When the message form equals the field text, the original error is rethrown unchanged;
        // only a differing form gets a new ConversionError quoting it.
        if (shown == table->FieldText(Position))
            throw;
        throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(shown).toStdString());
    }
}

void TTableSet::ReadSlabRecords(TSlabInput& Input, char decimalSeparator) const
{
    using enum TTableKind;
    // This order decides which bad cell a user hears about first.
    TCityRecord city = Input.City;
    TConcreteRecord concrete = Input.Concrete;
    TInsulationRecord insulation = Input.Insulation;
    TSoilRecord soil = Input.Soil;
    TFloorRecord floor = Input.Floor;
    concrete.Conductivity = ReadCell(Concrete, 1, decimalSeparator);
    soil.Conductivity = ReadCell(Soil, 1, decimalSeparator);
    insulation.Conductivity = ReadCell(Insulation, 1, decimalSeparator);
    city.Temperature = ReadCell(City, 1, decimalSeparator);
    concrete.Permeability = ReadCell(Concrete, 2, decimalSeparator);
    insulation.Permeability = ReadCell(Insulation, 2, decimalSeparator);
    floor.VapourResistance = ReadCell(Floor, 1, decimalSeparator);
    city.VapourContent = ReadCell(City, 2, decimalSeparator);
    city.Column3 = ReadCell(City, 3, decimalSeparator);
    city.JulyVapourContent = ReadCell(City, 4, decimalSeparator);
    // Written back only after all ten cells have been read, so a ConversionError from any ReadCell
    // leaves every record of Input as it was.
    Input.City = city;
    Input.Concrete = concrete;
    Input.Insulation = insulation;
    Input.Soil = soil;
    Input.Floor = floor;
}

float TTableSet::ReadFloorHeatResistance(char decimalSeparator) const
{
    // Read apart from ReadSlabRecords, from position 2 of the floor table, with the same error
    // quoting.
    return ReadCell(TTableKind::Floor, 2, decimalSeparator);
}
