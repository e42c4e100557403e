// The calculation window's words for a case, in one language: the captions of its inputs,
// ticks, lookups and results, and its range warnings. The window shows them; the case sheet,
// the report's second page and the office service say a case in the same words.
#pragma once

#include <QString>

#include <array>

#include "calc/rangewarnings.h"
#include "data/TLanguage.h"

struct TCaseCaptions {
    QString City, IndoorTemp, MoistureSupplement, Length, Width, ConcreteThickness, InsulationThickness;
    QString FloorCheck, FloorConfig, BarrierCheck, Concrete, Insulation, Soil;
    // Result rows 1..9; a '\n' splits a caption over two labels.
    std::array<QString, 9> ResultCaptions;
    QString RangeCaption, WidthMessage, WidthLengthMessage, ConcreteMessage, InsulationMessage;
    // Name columns the lookup boxes list and key on.
    QString CityField, FloorField, ConcreteField, InsulationField, SoilField;
};

// The English and Swedish window's words.
const TCaseCaptions& CaseCaptions(TLanguage Language);

// The message of a range warning.
const QString& RangeWarningText(const TCaseCaptions& Captions, TRangeWarning Warning);
