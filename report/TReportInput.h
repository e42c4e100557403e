// What a report copies from the windows at the moment it is made: plain texts and a tick.
#pragma once

#include <QString>
#include <QStringList>

#include "data/study/TResultTexts.h"

struct TReportInput {
    bool HasFloorStructure = false;   // the calculation window's CheckBox1
    QString InsulationThicknessText;  // Edit4, as typed
    QString ConcreteThicknessText;    // Edit5, as typed
    TResultTexts Results;             // the calculation window's result boxes
    bool ResultsDoNotBelong = false;  // changed since Calculate, or typed: the page says so
    QString Name;                     // the details dialog's Edit1
    QString Project;                  // Edit2
    QStringList ContactLines;         // Memo1's lines as the box shows them
};
