// The design chart's data for a study, in the design window's words: the window shows it,
// the report's design page and the office service's report draw it the same way.
#pragma once

#include <QString>

#include "calc/slab.h"
#include "chart/TDesignChart.h"

struct TDesignFindings;
struct TDesignTexts;

// The chart's axes and lines without a study (a case that cannot be read): no title, no curve.
TChartData EmptyDesignChartData(const TDesignTexts& Texts, int Variable);

// The chart of Findings for the case Input, swept over Variable: its title names the floor
// (FloorName, unescaped) or that there is none, and the city; the curves with their gaps, the
// critical RH line, the current input's point. Numbers use Separator.
TChartData DesignChartData(const TDesignTexts& Texts, const TDesignFindings& Findings, const TSlabInput& Input,
                           int Variable, const QString& FloorName, const QString& CityName, char Separator);
