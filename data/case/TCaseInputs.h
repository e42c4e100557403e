// A case's inputs as the user gave them: the six numbers as typed and the two ticks. Every
// front end keeps them as this value and turns them into numbers by the one rule below, so
// the same text fails with the same error, in the same order, wherever it was typed.
#pragma once

#include <QString>

#include <functional>

#include "calc/rangewarnings.h"
#include "calc/slab.h"
#include "data/study/TSlabReading.h"

struct TCase;
class TTableSet;

struct TCaseInputs {
    QString IndoorTemp;           // degrees C
    QString Width;                // m
    QString Length;               // m
    QString InsulationThickness;  // m
    QString ConcreteThickness;    // m
    QString MoistureSupplement;   // g/m3
    bool HasFloorCovering = false;
    bool HasVapourBarrier = false;

    // The text typed for Field.
    const QString& Text(TSlabInputField Field) const;
    QString& Text(TSlabInputField Field);

    friend bool operator==(const TCaseInputs&, const TCaseInputs&) = default;
};

// The six fields in the order Calculate reads them.
inline constexpr TSlabInputField AllSlabInputFields[] = {TSlabInputField::IndoorTemp,
                                                         TSlabInputField::Width,
                                                         TSlabInputField::Length,
                                                         TSlabInputField::InsulationThickness,
                                                         TSlabInputField::ConcreteThickness,
                                                         TSlabInputField::MoistureSupplement};

// The number typed for Field, read by the number rule with Separator. Throws
// ConversionError, or FloatingPointError beyond float.
float ReadCaseInput(const TCaseInputs& Inputs, TSlabInputField Field, char Separator);

// Inputs beside the picked rows Cells, as one TSlabValues for ReadSlabInput.
class TCaseInputValues : public TSlabValues {
public:
    // Keeps references: Inputs and Cells must outlive the value.
    TCaseInputValues(const TCaseInputs& Inputs, const TSlabCells& Cells, char Separator);
    float Input(TSlabInputField Field) const override;
    float Cell(TTableKind Kind, int Position) const override;

private:
    const TCaseInputs& FInputs;
    const TSlabCells& FCells;
    char FSeparator;
};

// Inputs with the current rows of Tables turned into a TSlabInput as Calculate does, in
// its order (see ReadSlabInput): Warn hears each range warning that applies. Throws what
// the first failing read throws (ConversionError, FloatingPointError, TDatabaseError).
TSlabInput SlabInputOf(const TCaseInputs& Inputs, const TTableSet& Tables, char Separator,
                       const std::function<void(TRangeWarning)>& Warn = {});

// The six numbers and the ticks of Inputs into Case, read in Calculate's order with
// Separator. Throws the first error; Case is unchanged then.
void ReadCaseNumbers(const TCaseInputs& Inputs, char Separator, TCase& Case);

// Case's six numbers and ticks as the boxes show them: each number as the shortest text
// that reads back to it with Separator.
TCaseInputs CaseInputsOf(const TCase& Case, char Separator);
