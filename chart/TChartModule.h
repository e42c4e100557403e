// Loads the chart module (chart/module) on first use and makes charts from it. The module
// brings Qt Charts and Qt SVG with it; until a chart is asked for, neither is loaded.
#pragma once

#include <QString>

class QWidget;
class TDesignChart;

class TChartModule {
public:
    // The module's file: set by SetFilePath, else in the libraries' folder of the
    // installation, found from the program's own folder.
    static QString FilePath();
    // Takes the module from FilePath for the rest of the run (tests and tools that run
    // from another folder of the build tree); no effect once the module is loaded.
    static void SetFilePath(const QString& FilePath);
    // True once the module has been loaded.
    static bool Loaded();
    // A new chart with Parent; loads the module first if needed. Throws std::runtime_error
    // naming the file and why it cannot be loaded.
    static TDesignChart* CreateChart(QWidget* Parent);
};
