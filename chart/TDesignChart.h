// The design window's chart, as the window sees it: plain data in, a widget that shows it,
// painting and export out. The chart itself lives in the chart module (chart/module), which
// the program loads on first use (TChartModule), so that the charts library stays out of
// the start-up. Only Qt types cross this line.
#pragma once

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QRectF;

// One curve: runs of points with a gap (a point that faulted) between each two runs.
struct TChartCurve {
    QString Name;
    QList<QList<QPointF>> Runs;
};

struct TChartData {
    QString Title;
    QString XTitle, YTitle;  // with their units
    double XFrom = 0, XTo = 1;
    std::vector<TChartCurve> Curves;  // the concrete top, and July with a floor structure
    std::optional<double> CriticalRH;
    QString CriticalName;
    // The 100 % line and its name, drawn when a value reaches it.
    QString CondensationName;
    // The current input: its value and the curves' values there.
    std::optional<double> CurrentX;
    std::vector<std::optional<double>> CurrentY;  // one per curve
    QString CurrentName;
    int XDecimals = 3;  // for the hover text; RH values are shown with one decimal
    // How the axes write numbers: the program's default unless a caller names its own.
    QLocale NumberLocale;
};

// Paints a chart into a rectangle of any painter (vector on a vector device).
using TChartPainter = std::function<void(QPainter& Painter, const QRectF& Target)>;

enum class TChartFormat { Png, Svg, Pdf };

class TDesignChart : public QWidget {
public:
    using QWidget::QWidget;

    // Shows Data: the series and axes of the last call are replaced.
    virtual void SetData(const TChartData& Data) = 0;
    // The data shown.
    virtual const TChartData& Data() const = 0;
    // A painter of the chart as it is now, which later SetData calls do not change.
    virtual TChartPainter Snapshot() const = 0;
    // The chart as a whole file of Format, made in memory; the window writes it. Throws
    // std::runtime_error when the picture cannot be made.
    virtual QByteArray Exported(TChartFormat Format) const = 0;
    // What hovering at X shows: X and each curve's value at the nearest point.
    virtual QString HoverText(double X) const = 0;
};

// The module's one entry point.
extern "C" {
typedef TDesignChart* (*TCreateDesignChart)(QWidget* parent);
}
