// What a design study says in words: the verdict panel's sentences and the points table, as
// the design window shows them and the office service sends them. One place for both, so
// that a browser reads what the window shows, word for word.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "calc/design.h"
#include "data/study/TDesignTexts.h"
#include "data/study/TFloorCriticalRH.h"

// The question: a case read as Calculate reads it, and the design's settings as typed.
struct TDesignQuestion {
    TSlabInput Input;
    QString FloorName;                 // the floor row's name, unescaped
    TFloorCriticalRH FloorCriticalRH;  // the floor row's critical RH as read
    QString OwnCriticalRH;             // as typed; spaces only: the floor row's
    QString FloorCheckText;            // the calculation window's floor tick, named when it is off
    TSweepVariable Variable = TSweepVariable::InsulationThickness;
    QString From, To;  // the range as typed
    char Separator = '.';
};

struct TDesignFindings {
    TDesignStudy Study;                                      // its Points moved to Points below
    std::shared_ptr<const std::vector<TSweepPoint>> Points;  // none unless the range was read
    std::optional<float> CriticalRH;                         // the one judged by
    bool Floor = false;                                      // a floor structure: the July RH counts
    QStringList Lines;                                       // the verdict panel's sentences, in order
    QString LeastLine;    // the least thickness sentence (also among Lines); empty when none
    QStringList Headers;  // the points table's columns
};

// The study of Question with its sentences and table columns in Texts' language.
TDesignFindings FindDesign(const TDesignTexts& Texts, const TDesignQuestion& Question);

// The points table's cell at Row, Column of Findings (the input, the RH on the concrete, the
// July RH with a floor structure, the verdict with a critical RH, and a note: the fault, or
// condensation).
QString PointCellText(const TDesignFindings& Findings, int Row, int Column, char Separator, const TDesignTexts& Texts);
