// The design window of one language: one input of the calculation window's case swept
// over a range, RH on top of the concrete and under the floor in July drawn against it
// beside the verdict for the current inputs and, for the insulation, the least thickness
// that meets the floor's critical RH; the same points as a table; export of the chart.
// Made on first use; reads its calculation window's case when opened and after each
// Calculate, and recomputes on every change of its own controls.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "calc/design.h"
#include "ui/TDesignCase.h"
#include "chart/TDesignChart.h"
#include "ui/TDesignSettings.h"
#include "data/study/TDesignTexts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TCalcWindow;
class TPointsTable;

// What a report's second page shows of the design (the app hands it to the report): the
// case sheet, its headings and the chart.
struct TDesignSummary : TCaseSheet {
    QString Heading, InputsHeading;
    TChartPainter PaintChart;  // empty when there is no chart
};

class TDesignWindow : public QWidget {
    Q_OBJECT
public:
    // The window for Source's language; loads the chart module if it is not loaded yet
    // (throws std::runtime_error when it cannot be) and reads Source's case.
    TDesignWindow(const TDesignTexts& Texts, TCalcWindow* Source, QWidget* parent = nullptr);
    ~TDesignWindow() override;

    // Reads the calculation window's case again and recomputes (opening, Calculate).
    void ReadCase();
    // Recomputes sweep, verdict, least thickness, chart and table from the case read last.
    void Update();

    // What the user set: the swept input, its range, the own critical RH, the report tick.
    TDesignSettings Settings() const;
    // Shows Settings (a case's) and recomputes; every other input's range is back to its
    // default. SettingsChanged follows once.
    void SetSettings(const TDesignSettings& Settings);

    // The verdict panel's lines, as shown.
    QStringList VerdictLines() const;
    // Whether the report gets a second page with the design.
    bool IncludeInReport() const;
    // What that page shows, taken now; the chart does not follow later changes.
    TDesignSummary Summary() const;

    // Writes the chart to FileName, its format by the suffix (.png, .svg, .pdf); throws
    // std::runtime_error for another suffix or when the file cannot be written.
    void ExportChart(const QString& FileName) const;
    // Asks for the file to export to; empty to cancel. Replaceable for tests.
    std::function<QString(QWidget* parent)> ChooseExportFileName;

    // Controls, by their names.
    QComboBox* VariableBox;
    QLineEdit *FromEdit, *ToEdit, *CriticalEdit;
    QCheckBox* IncludeCheck;
    QPushButton* ExportButton;
    QTabWidget* Tabs;
    TDesignChart* Chart;
    TPointsTable* PointsTable;
    QLabel* VerdictLabel;

signals:
    // The user changed a setting (or SetSettings set them); Settings() tells them.
    void SettingsChanged();

private:
    TDesignTexts FTexts;
    TCalcWindow* FSource;
    std::optional<TDesignCase> FCase;
    QString FCaseError;
    std::array<std::pair<QString, QString>, 5> FRanges;  // each input's range texts
    int FVariable = 0;
    QStringList FVerdictLines;

    void BuildControls();
    void VariableChanged(int Index);
    QString AskExportFileName(QWidget* parent) const;
};
