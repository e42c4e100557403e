// The five kinds of reference table and the one list of their file names.
#pragma once

#include <QString>

#include <array>

#include "data/TLanguage.h"

// Numbered as the tables' components are (Table1 .. Table5).
enum class TTableKind { City = 1, Concrete, Insulation, Soil, Floor };

inline constexpr std::array<TTableKind, 5> AllTableKinds = {
    TTableKind::City, TTableKind::Concrete, TTableKind::Insulation, TTableKind::Soil, TTableKind::Floor};

// The file name of Kind's table in Language ("City.db", "CityEng.DB", ...), letter case included.
QString TableFileName(TLanguage Language, TTableKind Kind);

// The name column of Kind's table in Language, as the lookup boxes and the report name it
// ("City", "Stad", "Floor construction", ...).
QString NameFieldName(TLanguage Language, TTableKind Kind);

// The component number of Kind (1..5).
inline int TableNumber(TTableKind Kind)
{
    return static_cast<int>(Kind);
}
