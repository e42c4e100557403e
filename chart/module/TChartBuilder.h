// Fills a QChart from TChartData: the two curves, the critical RH line, the condensation
// line, the current input, the axes and the legend (TChartLegend). Used by the window's live
// chart and by the stand-alone charts of snapshots and exports.
//
// The curves are path items in the chart's plot area, traced from the axes' ranges: a line
// series of hundreds of points makes Qt Charts
// trace the line's outline for hovering every time its points change, which cost several
// times the painting of the whole chart. A gap (a point that faulted) starts a new subpath.
// The current input's marks are items of the same kind, so that an update that moves only
// points leaves Qt Charts' own layout alone.
#pragma once

#include <QList>
#include <QMetaObject>

#include <array>
#include <memory>

#include "chart/TDesignChart.h"

class QChart;
class QGraphicsEllipseItem;
class QGraphicsPathItem;
class QLineSeries;
class QValueAxis;
class QXYSeries;
class TChartLegend;

class TChartBuilder {
public:
    // Builds onto Chart (not owned), which must outlive the builder.
    explicit TChartBuilder(QChart* Chart);
    ~TChartBuilder();
    TChartBuilder(const TChartBuilder&) = delete;
    TChartBuilder& operator=(const TChartBuilder&) = delete;

    // Shows Data; only what differs from the last call is set again.
    void Show(const TChartData& Data);

    // The axes' value at a point of the chart (for hovering).
    QPointF ValueAt(const QPointF& ChartPoint) const;
    // True when ChartPoint lies inside the plot area.
    bool InPlotArea(const QPointF& ChartPoint) const;

    // The size at which the chart is laid out before it is scaled onto a page or file:
    // pixel fonts keep text in proportion at any scale.
    static constexpr int LogicalWidth = 960;
    static constexpr int LogicalHeight = 600;

private:
    QChart* FChart;
    QValueAxis* FXAxis;
    QValueAxis* FYAxis;
    std::array<QGraphicsPathItem*, 2> FCurves{};
    std::vector<TChartCurve> FCurveData;
    QLineSeries* FCritical;
    QLineSeries* FCondensation;
    std::array<QGraphicsEllipseItem*, 2> FCurrentMarks{};
    std::vector<QPointF> FCurrentPoints;
    std::unique_ptr<TChartLegend> FLegend;
    QMetaObject::Connection FPlotAreaChanged, FResized;

    QLineSeries* AddLine(const QColor& Colour, Qt::PenStyle Style);
    void Trace();
};
