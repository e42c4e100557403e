// One case as the design window works on it: the calculation window's inputs read as
// Calculate reads them, the texts and rows a report prints to let someone recalculate it,
// and the critical RH of the picked floor construction, or why there is none.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "calc/slab.h"

class TCalcWindow;
struct TDesignTexts;

// A picked row: the lookup's caption, the row's name and every other column's name and text.
struct TDesignRow {
    QString Caption;
    QString Name;
    std::vector<std::pair<QString, QString>> Values;
};

struct TDesignCase {
    TSlabInput Input;
    // The six typed numbers as typed and the two ticks, with the window's captions.
    std::vector<std::pair<QString, QString>> Inputs;
    // City, concrete, insulation, soil, floor construction.
    std::vector<TDesignRow> Rows;
    QString FloorName, CityName;

    enum class TNoCritical { None, NoFloorStructure, NoColumn, EmptyCell, BadCell };
    std::optional<float> TableCriticalRH;  // the floor row's critical RH, when it has one
    TNoCritical WhyNone = TNoCritical::None;
    QString CellError;  // BadCell: the conversion error
};

// The names a floor table's critical RH column goes by, in either language.
const QStringList& CriticalRHColumnNames();

// Reads Window's case. The inputs are read by TCalcWindow::ReadSlabInput (no range messages
// are shown), so the same bad text fails first with the same error; that error is thrown.
// The critical RH column is found by name; its cell never throws (WhyNone tells).
TDesignCase ReadDesignCase(const TCalcWindow& Window, const TDesignTexts& Texts);
