/*
 * Drives a QChart for the design chart. The axes and the two reference lines are Qt Charts series,
 * while the curves and the current-input marks are plain graphics items that Trace places by hand.
 * Show takes a TChartData, updates titles, legend entries and series only where they differ, works
 * out both axis ranges, and stores the curve runs and current points. Trace maps those stored
 * values into plot-area pixels; it runs at the end of Show and again on every plotAreaChanged.
 * Legend entries are addressed by TLegendEntry, in the order the constructor makes them.
 */
#include "chart/module/TChartBuilder.h"

#include "chart/module/TChartLegend.h"

#include <QChart>
#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QPainterPath>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The concrete top, then July.
const QColor CurveColours[] = {QColor(31, 119, 180), QColor(214, 95, 0)};
// Above the grid and the lines of the critical RH, below the current input's points.
constexpr qreal CurveZ = 4;
// Diameter of a current-input mark. The ellipse is centred on the item's origin, so setPos in
// Trace places its centre on the point.
constexpr qreal CurrentMarkPx = 10;
const QColor CriticalColour(200, 0, 0);
const QColor CondensationColour(0, 60, 140);

// A curve's path item whose bounds come from its points: the default bounds of a path item
// with a pen trace the stroked outline, as costly as the line series it stands in for.
class TCurveItem : public QGraphicsPathItem {
public:
    using QGraphicsPathItem::QGraphicsPathItem;
    // Widening the control-point box by the full pen width covers the stroke without tracing its
    // outline.
    QRectF boundingRect() const override
    {
        const qreal margin = pen().widthF();
        return path().controlPointRect().adjusted(-margin, -margin, margin, margin);
    }
    // The shape is that box too, so hit tests never stroke the path either.
    QPainterPath shape() const override
    {
        QPainterPath bounds;
        bounds.addRect(boundingRect());
        return bounds;
    }
};

QFont PixelFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A step of 1, 2 or 5 times a power of ten that divides Span into about Target parts.
double NiceStep(double Span, int Target)
{
    // Worked example: span 10 with Target 8 gives raw 1.25, magnitude 1 and normal 1.25, which is
    // below 1.5, so the step is 1. Span 0.7 gives raw 0.0875, magnitude 0.01 and normal 8.75,
    // which is 7 or more, so the step is 10 × 0.01 = 0.1.
    const double raw = Span / Target;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    return (normal < 1.5 ? 1 : normal < 3 ? 2 : normal < 7 ? 5 : 10) * magnitude;
}

int DecimalsOf(double Step)
{
    // Worked example: step 0.05 gives -log10 of 1.301, which rounds up to 2 decimals. Step 0.1
    // gives exactly 1, and the 1e-9 keeps rounding noise from making it 2. Step 5 gives a negative
    // count, clamped to 0.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(Step) - 1e-9)), 0, 6);
}

void SetTicks(QValueAxis* Axis, double From, double To, int Target)
{
    if (Axis->min() != From || Axis->max() != To)
        Axis->setRange(From, To);
    // For example, 0.1..0.5 with Target 8 gives raw 0.05, normal 5 and so a step of 0.05, written
    // with 2 decimals.
    const double step = NiceStep(To - From, Target);
    // The anchor is the first multiple of the step at or above From: 0.23 with step 0.05 gives
    // 0.25. The 1e-9 keeps a From already on a multiple from moving to the next one.
    const double anchor = std::ceil(From / step - 1e-9) * step;
    const QString format = QStringLiteral("%.%1f").arg(DecimalsOf(step));
    if (Axis->tickType() != QValueAxis::TicksDynamic)
        Axis->setTickType(QValueAxis::TicksDynamic);
    if (Axis->tickAnchor() != anchor)
        Axis->setTickAnchor(anchor);
    if (Axis->tickInterval() != step)
        Axis->setTickInterval(step);
    if (Axis->labelFormat() != format)
        Axis->setLabelFormat(format);
}

void SetTitle(QAbstractAxis* Axis, const QString& Title)
{
    if (Axis->titleText() != Title)
        Axis->setTitleText(Title);
}

// Setters that lay the chart out again are called only for a real change: an update that
// only moves points must not pay for a new layout.
void ShowSeries(QXYSeries* Series, bool Visible, const QString& Name)
{
    if (Series->name() != Name)
        Series->setName(Name);
    if (Series->isVisible() != Visible)
        Series->setVisible(Visible);
}

// The legend's entries, in the order they are made.
enum TLegendEntry : std::size_t { ConcreteTopEntry, JulyEntry, CriticalEntry, CondensationEntry, CurrentEntry };

}  // namespace

TChartBuilder::TChartBuilder(QChart* Chart) : FChart(Chart)
{
    FChart->setAnimationOptions(QChart::NoAnimation);
    FChart->setBackgroundRoundness(0);
    // Axis labels follow the chart's locale, which Show sets from Data.NumberLocale.
    FChart->setLocalizeNumbers(true);
    FChart->setTitleFont(PixelFont(15, true));
    FXAxis = new QValueAxis(FChart);
    FYAxis = new QValueAxis(FChart);
    for (QValueAxis* axis : {FXAxis, FYAxis}) {
        axis->setLabelsFont(PixelFont(12));
        axis->setTitleFont(PixelFont(13));
    }
    // The axes join the chart here, before AddLine attaches any series to them.
    FChart->addAxis(FXAxis, Qt::AlignBottom);
    FChart->addAxis(FYAxis, Qt::AlignLeft);
    // Curve c is drawn in CurveColours[c]. These are child items, not series, so the axes do not
    // place them; Trace does.
    for (std::size_t curve = 0; curve < FCurves.size(); ++curve) {
        FCurves[curve] = new TCurveItem(FChart);
        FCurves[curve]->setPen(QPen(CurveColours[curve], 2));
        // Taking no mouse buttons lets presses pass through to the chart beneath.
        FCurves[curve]->setAcceptedMouseButtons(Qt::NoButton);
        FCurves[curve]->setZValue(CurveZ);
    }
    FCritical = AddLine(CriticalColour, Qt::DashLine);
    FCondensation = AddLine(CondensationColour, Qt::DotLine);
    // Each mark stays hidden until Trace has a current point for it.
    for (QGraphicsEllipseItem*& mark : FCurrentMarks) {
        mark = new QGraphicsEllipseItem(-CurrentMarkPx / 2, -CurrentMarkPx / 2, CurrentMarkPx, CurrentMarkPx, FChart);
        mark->setBrush(Qt::black);
        mark->setPen(QPen(Qt::white, 1));
        mark->setZValue(CurveZ + 1);
        mark->setAcceptedMouseButtons(Qt::NoButton);
        mark->setVisible(false);
    }
    using TMark = TChartLegend::TMark;
    // The entries must follow TLegendEntry's order, because Show addresses them by those indices.
    FLegend = std::make_unique<TChartLegend>(
        FChart, std::vector<TChartLegend::TEntry>{{TMark::Line, CurveColours[0], Qt::SolidLine},
                                                  {TMark::Line, CurveColours[1], Qt::SolidLine},
                                                  {TMark::Line, CriticalColour, Qt::DashLine},
                                                  {TMark::Line, CondensationColour, Qt::DotLine},
                                                  {TMark::Point, Qt::black, Qt::SolidLine}});
    // Laid out anew (a window resized, a longer axis label), the plot area moves the curves.
    FPlotAreaChanged = QObject::connect(FChart, &QChart::plotAreaChanged, FChart, [this] { Trace(); });
    // A new width may take the legend more or fewer rows.
    FResized = QObject::connect(FChart, &QGraphicsWidget::geometryChanged, FChart, [this] { FLegend->LayOut(); });
}

TChartBuilder::~TChartBuilder()
{
    // Both lambdas capture this. Disconnecting here stops a chart that outlives the builder from
    // calling into it.
    QObject::disconnect(FPlotAreaChanged);
    QObject::disconnect(FResized);
}

QLineSeries* TChartBuilder::AddLine(const QColor& Colour, Qt::PenStyle Style)
{
    // The series is added to the chart before it attaches the axes, which the chart already holds.
    auto* series = new QLineSeries(FChart);
    series->setPen(QPen(Colour, 2, Style));
    FChart->addSeries(series);
    series->attachAxis(FXAxis);
    series->attachAxis(FYAxis);
    return series;
}

QPointF TChartBuilder::ValueAt(const QPointF& ChartPoint) const
{
    const QRectF area = FChart->plotArea();
    // This inverts Trace's mapping: linear between the plot-area edges and the axis range, with y
    // flipped. With left 50, width 400 and an x axis of 0..8, pixel 150 gives 100/400 × 8 = 2.
    return QPointF(FXAxis->min() + (ChartPoint.x() - area.left()) / area.width() * (FXAxis->max() - FXAxis->min()),
                   FYAxis->min() + (area.bottom() - ChartPoint.y()) / area.height() * (FYAxis->max() - FYAxis->min()));
}

bool TChartBuilder::InPlotArea(const QPointF& ChartPoint) const
{
    return FChart->plotArea().contains(ChartPoint);
}

void TChartBuilder::Trace()
{
    const QRectF area = FChart->plotArea();
    const double xSpan = FXAxis->max() - FXAxis->min();
    const double ySpan = FYAxis->max() - FYAxis->min();
    for (std::size_t c = 0; c < FCurves.size(); ++c) {
        QPainterPath path;
        // With no data for the curve, an invalid plot area or a zero span, the path stays empty.
        // This clears the old line and avoids dividing by the span.
        if (c < FCurveData.size() && area.isValid() && xSpan > 0 && ySpan > 0)
            for (const QList<QPointF>& run : FCurveData[c].Runs)
                for (int i = 0; i < run.size(); ++i) {
                    const QPointF at(area.left() + (run[i].x() - FXAxis->min()) / xSpan * area.width(),
                                     area.bottom() - (run[i].y() - FYAxis->min()) / ySpan * area.height());
                    // Every run starts with moveTo, so the gap between two runs is left undrawn.
                    if (i == 0)
                        path.moveTo(at);
                    else
                        path.lineTo(at);
                }
        FCurves[c]->setPath(path);
    }
    for (std::size_t m = 0; m < FCurrentMarks.size(); ++m) {
        // A mark without a stored point, or with nothing to map onto, is hidden.
        const bool shown = m < FCurrentPoints.size() && area.isValid() && xSpan > 0 && ySpan > 0;
        if (shown)
            FCurrentMarks[m]->setPos(area.left() + (FCurrentPoints[m].x() - FXAxis->min()) / xSpan * area.width(),
                                     area.bottom() - (FCurrentPoints[m].y() - FYAxis->min()) / ySpan * area.height());
        FCurrentMarks[m]->setVisible(shown);
    }
}

void TChartBuilder::Show(const TChartData& Data)
{
    // Every setter here is guarded by a comparison, because each change lays the chart out again.
    if (FChart->locale() != Data.NumberLocale)
        FChart->setLocale(Data.NumberLocale);
    if (FChart->title() != Data.Title)
        FChart->setTitle(Data.Title);
    SetTitle(FXAxis, Data.XTitle);
    SetTitle(FYAxis, Data.YTitle);

    // The bounds start crossed at +inf and -inf, so any value narrows them; with no values they
    // stay crossed, which is caught below.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto span = [&](double y) {
        low = std::min(low, y);
        high = std::max(high, y);
    };

    // Kept for Trace. The curves are not series, so the y range is worked out here from their
    // points.
    FCurveData = Data.Curves;
    for (std::size_t c = 0; c < FCurves.size(); ++c) {
        const bool shown = c < Data.Curves.size();
        // Entry ConcreteTopEntry + c works only because the July entry directly follows the
        // concrete-top entry.
        FLegend->Show(ConcreteTopEntry + c, shown, shown ? Data.Curves[c].Name : QString());
        FCurves[c]->setVisible(shown);
        if (shown)
            for (const QList<QPointF>& run : Data.Curves[c].Runs)
                for (const QPointF& p : run)
                    span(p.y());
    }
    // Only the curves decide the 100 % line. CriticalRH joins the span after this test, so a
    // critical value of 100 alone does not show it.
    const bool condensation = high >= 100;
    const auto replace = [](QXYSeries* series, const QList<QPointF>& points) {
        if (series->points() != points)
            series->replace(points);
    };
    if (Data.CriticalRH) {
        span(*Data.CriticalRH);
        replace(FCritical, {QPointF(Data.XFrom, *Data.CriticalRH), QPointF(Data.XTo, *Data.CriticalRH)});
    }
    ShowSeries(FCritical, Data.CriticalRH.has_value(), Data.CriticalName);
    FLegend->Show(CriticalEntry, Data.CriticalRH.has_value(), Data.CriticalName);
    // The endpoints are set even while the line is hidden, so showing it later needs only the
    // visibility change.
    replace(FCondensation, {QPointF(Data.XFrom, 100), QPointF(Data.XTo, 100)});
    ShowSeries(FCondensation, condensation, Data.CondensationName);
    FLegend->Show(CondensationEntry, condensation, Data.CondensationName);

    FCurrentPoints.clear();
    // Points are kept only when CurrentX lies in the axis range, and at most one per mark. A
    // missing y is skipped, so the later values take the earlier marks: {none, 40} puts 40 on mark
    // 0.
    if (Data.CurrentX && *Data.CurrentX >= Data.XFrom && *Data.CurrentX <= Data.XTo)
        for (const std::optional<double>& y : Data.CurrentY)
            if (y && FCurrentPoints.size() < FCurrentMarks.size())
                FCurrentPoints.emplace_back(*Data.CurrentX, *y);
    FLegend->Show(CurrentEntry, !FCurrentPoints.empty(), Data.CurrentName);

    SetTicks(FXAxis, Data.XFrom, Data.XTo, 8);
    // This also catches a NaN. With no values at all, the y axis falls back to 0..100.
    if (!(low <= high)) {
        low = 0;
        high = 100;
    }
    // Room around the curves in whole fives, not below 0 % unless a value is.
    const double yLow = low >= 0 ? std::max(0.0, std::floor((low - 2) / 5) * 5) : std::floor((low - 2) / 5) * 5;
    // The high end works the same way upward: 97 gives ceil(99/5) × 5 = 100. Keeping at least yLow
    // + 5 gives a flat curve a span.
    const double yHigh = std::max(yLow + 5, std::ceil((high + 2) / 5) * 5);
    // Once both axes are set, the curves are traced. A plot area that the new labels move traces
    // them again when the chart is laid out.
    SetTicks(FYAxis, yLow, yHigh, 8);
    // With the axes set the curves are traced; a plot area that the new labels move traces
    // them again when the chart is laid out.
    Trace();
}
