// What the user set in a design window, as its boxes show it: the swept input, the range,
// an own critical RH and whether the report gets the design page. A case keeps them.
#pragma once

#include <QString>

#include <utility>

#include "data/case/TCase.h"
#include "data/TNumberStyle.h"

struct TDesignSettings {
    int Variable = 0;    // in TSweepVariable order
    QString From, To;    // the range as typed
    QString CriticalRH;  // the own critical RH as typed; empty for the floor's
    bool IncludeInReport = true;
    bool operator==(const TDesignSettings&) const = default;
};

// Input Variable's range when a window opens, numbers written in Style.
std::pair<QString, QString> DefaultDesignRange(int Variable, TNumberStyle Style);

// A new window's settings: the insulation from 0 to 0.4 m, the floor's critical RH, the
// design page in the report; numbers written in Style.
TDesignSettings DefaultDesignSettings(TNumberStyle Style);

// Settings as a case keeps them, each box read by the number rule with Separator. Throws
// the error of the first box that holds no number (From, To, then the own critical RH).
TCaseDesign CaseDesignOf(const TDesignSettings& Settings, char Separator);

// A case's settings as the boxes show them: numbers written with Separator, the shortest
// text that reads back to the same value.
TDesignSettings DesignSettingsOf(const TCaseDesign& Design, char Separator);
