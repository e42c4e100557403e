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
#include "data/case/TCaseSheet.h"
#include "data/study/TFloorCriticalRH.h"

class TCalcWindow;
struct TDesignTexts;

// A picked row, as the case sheet keeps it.
using TDesignRow = TCaseSheetRow;

struct TDesignCase {
    TSlabInput Input;
    // The six typed numbers as typed and the two ticks, with the window's captions; the rows
    // of the city, concrete, insulation, soil and floor construction. No verdict yet.
    TCaseSheet Sheet;
    QString FloorName, CityName;

    TFloorCriticalRH TableCriticalRH;  // the floor row's critical RH, or why it has none
};

// Reads Window's case. The inputs are read by TCalcWindow::ReadSlabInput (no range messages
// are shown), so the same bad text fails first with the same error; that error is thrown.
// The floor row's critical RH never throws (WhyNone tells).
TDesignCase ReadDesignCase(const TCalcWindow& Window, const TDesignTexts& Texts);
