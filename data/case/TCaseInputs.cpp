/*
 * Turns the typed text of a case's six numbers and two ticks into numbers, and turns a TCase's
 * numbers back into text. Text maps each field to its string, and ReadCaseInput parses one field
 * through ReadNumber with the given decimal separator. TCaseInputValues puts the inputs and the
 * picked table cells behind the TSlabValues interface, so ReadSlabInput pulls each number when its
 * own order asks for it. ReadCaseNumbers reads all six before writing any of them into the case,
 * and CaseInputsOf goes the other way through FormatFloatText.
 */
#include "data/case/TCaseInputs.h"

#include "calc/numtext.h"
#include "data/NumberText.h"
#include "data/case/TCase.h"
#include "data/tables/TTableSet.h"

// MoistureSupplement falls out of the switch to the return below it, so every path returns a
// reference to a field, including an enum value the switch does not list.
const QString& TCaseInputs::Text(TSlabInputField Field) const
{
    switch (Field) {
        case TSlabInputField::IndoorTemp:
            return IndoorTemp;
        case TSlabInputField::Width:
            return Width;
        case TSlabInputField::Length:
            return Length;
        case TSlabInputField::InsulationThickness:
            return InsulationThickness;
        case TSlabInputField::ConcreteThickness:
            return ConcreteThickness;
        case TSlabInputField::MoistureSupplement:
            break;
    }
    return MoistureSupplement;
}

// Reuses the const overload; the const_cast is sound because *this is non-const here, so the field
// it returns really may be modified.
QString& TCaseInputs::Text(TSlabInputField Field)
{
    return const_cast<QString&>(std::as_const(*this).Text(Field));
}

float ReadCaseInput(const TCaseInputs& Inputs, TSlabInputField Field, char Separator)
{
    return ReadNumber(Inputs.Text(Field).toStdString(), Separator);
}

TCaseInputValues::TCaseInputValues(const TCaseInputs& Inputs, const TSlabCells& Cells, char Separator)
    : FInputs(Inputs), FCells(Cells), FSeparator(Separator)
{
}

// Parses the text anew on each call, so a bad box throws only at the moment ReadSlabInput asks for
// that field.
float TCaseInputValues::Input(TSlabInputField Field) const
{
    return ReadCaseInput(FInputs, Field, FSeparator);
}

float TCaseInputValues::Cell(TTableKind Kind, int Position) const
{
    return FCells.Cell(Kind, Position);
}

TSlabInput SlabInputOf(const TCaseInputs& Inputs, const TTableSet& Tables, char Separator,
                       const std::function<void(TRangeWarning)>& Warn)
{
    // rows and values are locals that live through the whole ReadSlabInput call, which is as long
    // as values needs the references it holds.
    const TCurrentRowCells rows(Tables, Separator);
    const TCaseInputValues values(Inputs, rows, Separator);
    // An empty Warn is swapped for a lambda that drops every warning, so ReadSlabInput can call it
    // without checking.
    return ReadSlabInput(
        values, Inputs.HasFloorCovering, Inputs.HasVapourBarrier, Warn ? Warn : [](TRangeWarning) {});
}

void ReadCaseNumbers(const TCaseInputs& Inputs, char Separator, TCase& Case)
{
    using enum TSlabInputField;
    const auto read = [&](TSlabInputField Field) { return ReadCaseInput(Inputs, Field, Separator); };
    // Calculate's order, so that a save names the same first bad box.
    const float indoor = read(IndoorTemp);
    const float width = read(Width);
    const float length = read(Length);
    const float insulation = read(InsulationThickness);
    const float concrete = read(ConcreteThickness);
    const float moisture = read(MoistureSupplement);
    // Nothing is assigned until all six reads have succeeded, so a throw from any read leaves Case
    // with its old numbers and ticks.
    Case.IndoorTemp = indoor;
    Case.Width = width;
    Case.Length = length;
    Case.InsulationThickness = insulation;
    Case.ConcreteThickness = concrete;
    Case.MoistureSupplement = moisture;
    Case.HasFloorCovering = Inputs.HasFloorCovering;
    Case.HasVapourBarrier = Inputs.HasVapourBarrier;
}

TCaseInputs CaseInputsOf(const TCase& Case, char Separator)
{
    TCaseInputs inputs;
    // Each number is formatted with the same Separator that ReadCaseInput will later read it with,
    // so the text reads back to the same float.
    inputs.IndoorTemp = FormatFloatText(Case.IndoorTemp, Separator);
    inputs.Width = FormatFloatText(Case.Width, Separator);
    inputs.Length = FormatFloatText(Case.Length, Separator);
    inputs.InsulationThickness = FormatFloatText(Case.InsulationThickness, Separator);
    inputs.ConcreteThickness = FormatFloatText(Case.ConcreteThickness, Separator);
    inputs.MoistureSupplement = FormatFloatText(Case.MoistureSupplement, Separator);
    inputs.HasFloorCovering = Case.HasFloorCovering;
    inputs.HasVapourBarrier = Case.HasVapourBarrier;
    return inputs;
}
