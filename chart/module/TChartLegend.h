// The chart's legend: each entry (a line or a point and its name) whole, in as many rows
// below the plot as the chart's width needs, a name wider than the chart wrapped at its
// spaces. Qt Charts' own legend keeps one row and elides what does not fit, which cut the
// longer names ("RF på betongens överyta (årsmedel)") in a window of ordinary size.
#pragma once

#include <QColor>
#include <QString>

#include <vector>

class QChart;
class QGraphicsItem;
class QGraphicsTextItem;

class TChartLegend {
public:
    enum class TMark { Line, Point };
    struct TEntry {
        TMark Mark = TMark::Line;
        QColor Colour;
        Qt::PenStyle Style = Qt::SolidLine;
    };

    // Entries of Chart (not owned, outliving the legend) in this order, all hidden at first;
    // Qt Charts' own legend is hidden.
    TChartLegend(QChart* Chart, const std::vector<TEntry>& Entries);

    // Shows entry Index under Name, or hides it; lays the legend out when that changes.
    void Show(std::size_t Index, bool Visible, const QString& Name);
    // Lays the entries out for the chart's present width and keeps room for them below the
    // plot; called when the chart is resized.
    void LayOut();

private:
    struct TItem {
        QGraphicsItem* Mark;
        QGraphicsTextItem* Text;
        bool Visible = false;
    };
    QChart* FChart;
    std::vector<TItem> FItems;
    int FBottomMargin;   // the chart's own margin below the legend
    qreal FHeight = -1;  // of the last layout
};
