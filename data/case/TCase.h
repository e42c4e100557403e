// One calculation case as the user keeps it in a file: what the calculation window holds,
// the rows it had picked, the report details and the last results.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <array>
#include <optional>

#include "calc/design.h"
#include "data/TLanguage.h"
#include "data/study/TResultTexts.h"
#include "data/tables/TTableKind.h"

// One cell of a picked row: its column's name and its value, as an invalid QVariant for an
// empty cell, a number (double, or qlonglong for an integer) or a text (QString).
struct TCaseCell {
    QString Column;
    QVariant Value;
};

// A table cell's stored value as a case keeps it: invalid for an empty cell, a finite double
// or a qlonglong, or a QString (bytes as UTF-8; an infinite or undefined number as the
// cell shows it: "INF", "-INF", "NAN").
QVariant CaseValueOf(const QVariant& Stored);

// True when two case values are the same: both empty, equal numbers, or equal texts.
bool SameCaseValue(const QVariant& a, const QVariant& b);

// A case value as a cell would show it: numbers with Separator, texts as they are, "" empty.
QString CaseValueText(const QVariant& Value, char Separator);

// The row a table's pick stood on: its name and every cell in position order.
struct TCasePick {
    QString Name;
    QVector<TCaseCell> Cells;
};

// The results of a case: the window's ten result texts as the boxes showed them, whether
// there was a July value, and whether the texts belonged to the case's inputs.
struct TCaseResults {
    TResultTexts Texts;
    bool HasJulyRH = true;  // false without a floor structure: Texts.JulyRH is then empty
    bool Current = true;    // the texts belong to the inputs, ticks and picks of this case
};

// The report details dialog's fields.
struct TCaseDetails {
    QString Name;
    QString Project;
    QStringList ContactLines;
};

// The design window's settings: the input it sweeps, the range (as the number rule read the
// boxes), the user's own critical RH (none: the floor's) and whether the report gets the
// design page. The defaults are the window's own when it first opens.
struct TCaseDesign {
    TSweepVariable Sweep = TSweepVariable::InsulationThickness;
    float From = 0;
    float To = 0.4f;
    std::optional<float> CriticalRH;
    bool IncludeInReport = true;
};

struct TCase {
    TLanguage Language = TLanguage::English;
    // The six inputs as the number rule read them from the boxes.
    float IndoorTemp = 0;           // degrees C
    float MoistureSupplement = 0;   // g/m3
    float Length = 0;               // m
    float Width = 0;                // m
    float ConcreteThickness = 0;    // m
    float InsulationThickness = 0;  // m
    bool HasFloorCovering = false;
    bool HasVapourBarrier = false;
    // By TableNumber(kind) - 1; none for a table that had no row.
    std::array<std::optional<TCasePick>, 5> Picks;
    TCaseDetails Details;
    std::optional<TCaseResults> Results;  // none before the first Calculate
    std::optional<TCaseDesign> Design;    // none in files written before the design was kept

    // The pick of Kind.
    std::optional<TCasePick>& Pick(TTableKind Kind) { return Picks[static_cast<std::size_t>(TableNumber(Kind) - 1)]; }
    const std::optional<TCasePick>& Pick(TTableKind Kind) const
    {
        return Picks[static_cast<std::size_t>(TableNumber(Kind) - 1)];
    }
};

// Two cases hold the same things: numbers compared by value, each float bit for bit but
// for the sign of zero (a case file keeps -0 as 0, which calculates alike).
bool operator==(const TCaseCell& a, const TCaseCell& b);
bool operator==(const TCasePick& a, const TCasePick& b);
bool operator==(const TCaseResults& a, const TCaseResults& b);
bool operator==(const TCaseDetails& a, const TCaseDetails& b);
bool operator==(const TCaseDesign& a, const TCaseDesign& b);
bool operator==(const TCase& a, const TCase& b);
