// Fills a QChart from TChartData: the curves (one series per run, so that a gap stays a
// gap), the critical RH line, the condensation line, the current input and the axes.
// Used by the window's live chart, which keeps its series from one update to the next,
// and by the stand-alone charts of snapshots and exports.
#pragma once

#include <QList>

#include "ui/TDesignChart.h"

class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QXYSeries;

class TChartBuilder {
public:
    // Builds onto Chart (not owned), which must stay alive as long as the builder.
    explicit TChartBuilder(QChart* Chart);

    // Shows Data; series made by earlier calls are reused (their points replaced) where
    // there are enough, hidden where there are too many.
    void Show(const TChartData& Data);

    // Every line series of the curves, in curve order and then run order (for hovering).
    const QList<QLineSeries*>& CurveSeries() const { return FRuns; }

    // The size at which the chart is laid out before it is scaled onto a page or file:
    // pixel fonts keep text in proportion at any scale.
    static constexpr int LogicalWidth = 960;
    static constexpr int LogicalHeight = 600;

private:
    QChart* FChart;
    QValueAxis* FXAxis;
    QValueAxis* FYAxis;
    QList<QLineSeries*> FRuns;  // pooled runs of every curve
    QList<int> FRunCurve;       // the curve each pooled run belongs to now (-1 unused)
    QLineSeries* FCritical;
    QLineSeries* FCondensation;
    QScatterSeries* FCurrent;

    QLineSeries* AddLine(const QString& Name, const QColor& Colour, Qt::PenStyle Style, qreal Width);
    void Attach(QXYSeries* Series);
};
