// One case as a sheet shows it to someone who would calculate it again: the verdict, the
// inputs as typed with their captions, and every picked row with its column names and texts.
// The design window makes it, the report's second page prints it whole.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TTable;
class TTableSet;
struct TCaseCaptions;
struct TCaseInputs;
struct TDesignTexts;

// A picked row: the lookup's caption, the row's name and every other column's name and text.
struct TCaseSheetRow {
    QString Caption;
    QString Name;
    std::vector<std::pair<QString, QString>> Values;

    friend bool operator==(const TCaseSheetRow&, const TCaseSheetRow&) = default;
};

struct TCaseSheet {
    QStringList VerdictLines;                         // sentences, as the design window shows them
    std::vector<std::pair<QString, QString>> Inputs;  // caption, value as typed
    std::vector<TCaseSheetRow> Rows;                  // city, concrete, insulation, soil, floor

    friend bool operator==(const TCaseSheet&, const TCaseSheet&) = default;
};

// The current row of Table under Caption: its first column as the name, the others by name
// with their texts as a cell shows them.
TCaseSheetRow CurrentSheetRow(const TTable& Table, const QString& Caption);

// The sheet of a case without its verdict: the typed inputs and the ticks (Yes or No) under
// the calculation window's Captions, and the current row of each of Tables under its lookup's
// caption. Captions lose their colon and line breaks.
TCaseSheet CaseSheetOf(const TCaseCaptions& Captions, const TCaseInputs& Typed, const QString& Yes, const QString& No,
                       const TTableSet& Tables);

// Sheet as the report's design page prints it: with the verdict's Lines, the design's own
// settings added to the inputs (the swept variable, the range as typed, an own critical RH),
// and no number parted from its unit by a line's end.
TCaseSheet DesignSheet(TCaseSheet Sheet, const TDesignTexts& Texts, const QStringList& Lines, int Variable,
                       const QString& From, const QString& To, const QString& CriticalRH);
