// The texts of cases in a calculation window, one table per language: file dialogs, the
// question about unsaved changes, stale results and the differences of an opened case.
#pragma once

#include <QString>

#include "data/TLanguage.h"

struct TCaseDifference;

struct TCaseTexts {
    QString OpenTitle;   // the file dialog of Open
    QString SaveTitle;   // the file dialog of Save As
    QString FileFilter;  // the dialogs' filter of case files
    // Save / Discard / Cancel before unsaved changes are lost; %1 is the file name.
    QString UnsavedQuestion;
    QString SaveButton, DiscardButton, CancelButton;
    QString StaleResults;  // the tooltip of results that no longer belong to the inputs
    // The box of an opened case whose picks differ from the tables: %1 the file name.
    QString DifferencesIntro;
    // One line per difference: RowLine's %1 the table, %2 the row, %3 what differs; in the
    // others %1 is the column, then the saved value and the value now (positions from 1).
    // MissingRow's %1 is the row the case uses now; MissingRowNone when the table has none.
    QString RowLine, MissingRow, MissingRowNone, ChangedValue, MissingColumn, NewColumn, MovedColumn;
    QString MoreDifferences;  // after the listed ones: %1 differences not listed
    QString Empty;            // an empty cell's value
    QString NoFileOpen;       // Open Recent when no file has been opened yet
    // Before a report whose results do not belong to the inputs: Calculate now / Report
    // anyway / Cancel (CancelButton).
    QString ReportQuestion, CalculateNowButton, ReportAnywayButton;
    // A design window's box that holds no number when the case is saved: %1 the error.
    QString DesignSettingError;
};

// The texts of Language.
const TCaseTexts& CaseTexts(TLanguage Language);

// One line of the differences box: the table (its lookup caption and file), the row and
// what differs, names and values quoted as messages quote them, numbers with Separator.
QString CaseDifferenceLine(const TCaseTexts& Texts, TLanguage Language, const QString& TableCaption,
                           const TCaseDifference& Difference, char Separator);
