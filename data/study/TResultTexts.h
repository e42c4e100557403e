// The ten result texts of a calculation window, by meaning, in the report's order; what a
// report and a case copy from the window (texts, not numbers: the user may type into the
// boxes).
#pragma once

#include <QString>

struct TResultTexts {
    QString TotalResistance;
    QString EquivalentThickness;
    QString U0;
    QString GroundTemp;
    QString GroundVapourContent;
    QString ConcreteTopTemp;
    QString DeltaT;
    QString ConcreteTopVapourContent;
    QString ConcreteTopRH;
    QString JulyRH;

    friend bool operator==(const TResultTexts&, const TResultTexts&) = default;
};
