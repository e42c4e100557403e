// Every visible text of the design window in one language, and the sentences it builds
// from them: the verdict, the least insulation thickness and why there is no verdict.
#pragma once

#include <QString>

#include <array>

#include "data/TLanguage.h"

struct TLeastThickness;
struct TVerdict;

struct TDesignTexts {
    TLanguage Language;
    QString ObjectName;  // of the window
    QString Caption;
    QString VariableLabel, FromLabel, ToLabel, CriticalLabel, CriticalHint, IncludeInReport, Export;
    // In TSweepVariable order: as listed (with the unit), and as named inside a sentence.
    std::array<QString, 5> Variables, VariableNames;
    std::array<QString, 5> Units;
    QString ChartTab, TableTab, VerdictHeading;
    // Chart: %1 the swept input's name, %2 the case (floor and city).
    QString ChartTitle, NoFloorStructure;
    QString YTitle, ConcreteTopCurve, JulyCurve, CriticalLine /* %1 value */, CondensationLine, CurrentPoint;
    // Table columns and words.
    QString ConcreteTopColumn, JulyColumn, VerdictColumn, NoteColumn, OkWord, NotOkWord, CondensationWord;
    // Verdict sentences: %1 which RH, %2 its value, %3 the critical RH, %4 where that came
    // from, %5 the margin in percentage points.
    QString ConcreteTopRH, JulyRH, FromFloor /* %1 floor */, OwnValue;
    QString VerdictOk, VerdictNotOk, VerdictCondensation;
    // Least thickness: %1 thickness in m, %2 in mm, %3 the range's start, %4 its end.
    QString LeastFrom, LeastAll, LeastNone, LeastNotAtTheTop, LeastNoMillimetre, LeastTooWide;
    // Why there is no verdict (after NoVerdict); %1 the floor tick's text or the floor's name.
    QString NoVerdict, NoFloorTicked, NoColumn, EmptyCell, BadCell /* %1 floor, %2 error */;
    QString BadOverride /* %1 error */, OverrideRange;
    QString InputsUnreadable /* %1 error */, CurrentFault /* %1 error */;
    QString BadRange /* %1 error */, EmptyRange, Gaps /* %1 count, %2 first fault */;
    // Export.
    QString ExportTitle, PngFilter, SvgFilter, PdfFilter, BadSuffix;
    // Report page two.
    QString ReportHeading, InputsHeading, RangeCaption, Yes, No;
};

// The English and Swedish texts.
const TDesignTexts& EnglishDesignTexts();
const TDesignTexts& SwedishDesignTexts();

// The verdict in one sentence; Source says where the critical RH came from (FromFloor or
// OwnValue). Numbers use DecimalSeparator.
QString VerdictSentence(const TDesignTexts& Texts, const TVerdict& Verdict, const QString& Source,
                        char DecimalSeparator);

// The least insulation thickness in one sentence; FromText and ToText are the range as shown.
QString LeastThicknessSentence(const TDesignTexts& Texts, const TLeastThickness& Least, const QString& FromText,
                               const QString& ToText, char DecimalSeparator);

// The shortest text with DecimalSeparator that reads back to exactly Value (at most six
// decimals): 85 gives "85", 0.123f "0.123".
QString ShortNumberText(float Value, char DecimalSeparator);
