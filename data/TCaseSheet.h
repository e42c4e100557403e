// One case as a sheet shows it to someone who would calculate it again: the verdict, the
// inputs as typed with their captions, and every picked row with its column names and texts.
// The design window makes it, the report's second page prints it whole.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TTable;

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
