/*
 * Draws curves against a percentage axis on a chart that is set up once and then reused. The
 * constructor makes the axes, two pooled line series (one per curve), a critical line, a
 * condensation line at 100 and a scatter series for the current point. Show fills these from a
 * TChartData: each run of each curve takes a pooled series, and series left over are emptied and
 * hidden. It then shows or hides the reference lines and points and fits both axes to the data.
 * Series are never removed, so Show can be called again and again.
 */
#include "ui/chart/TChartBuilder.h"

#include <QChart>
#include <QFont>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The concrete top, then July.
const QColor CurveColours[] = {QColor(31, 119, 180), QColor(214, 95, 0)};
const QColor CriticalColour(200, 0, 0);
const QColor CondensationColour(0, 60, 140);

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
    // For example, a span of 37 in 8 parts gives raw 4.625 and magnitude 1, so the step is 5. A
    // span of 0.7 gives raw 0.0875 and magnitude 0.01, so the step is 0.1. The span must be
    // positive.
    const double raw = Span / Target;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    return (normal < 1.5 ? 1 : normal < 3 ? 2 : normal < 7 ? 5 : 10) * magnitude;
}

int DecimalsOf(double Step)
{
    // The decimals a step needs: 0.1 gives 1, and 5 gives 0. The small offset keeps a rounding
    // error in log10 of 0.1 from becoming 2 decimals, and the result stays within 0 to 6.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(Step) - 1e-9)), 0, 6);
}

void SetTicks(QValueAxis* Axis, double From, double To, int Target)
{
    Axis->setRange(From, To);
    const double step = NiceStep(To - From, Target);
    Axis->setTickType(QValueAxis::TicksDynamic);
    // Ticks start at the first multiple of the step at or above From. From 3 with step 5 starts at
    // 5, and the offset keeps From 10 at 10 instead of 15.
    Axis->setTickAnchor(std::ceil(From / step - 1e-9) * step);
    Axis->setTickInterval(step);
    // Gives a format such as "%.1f", so labels show as many decimals as the step has.
    Axis->setLabelFormat(QStringLiteral("%.%1f").arg(DecimalsOf(step)));
}

void ShowMarker(QChart* Chart, QXYSeries* Series, bool Visible)
{
    for (QLegendMarker* marker : Chart->legend()->markers(Series))
        marker->setVisible(Visible);
}

}  // namespace

TChartBuilder::TChartBuilder(QChart* Chart) : FChart(Chart)
{
    FChart->setAnimationOptions(QChart::NoAnimation);
    FChart->setBackgroundRoundness(0);
    // Axis labels follow the locale, for example with a decimal comma.
    FChart->setLocalizeNumbers(true);
    FChart->setTitleFont(PixelFont(15, true));
    FChart->legend()->setFont(PixelFont(12));
    FChart->legend()->setAlignment(Qt::AlignBottom);
    FXAxis = new QValueAxis(FChart);
    FYAxis = new QValueAxis(FChart);
    for (QValueAxis* axis : {FXAxis, FYAxis}) {
        axis->setLabelsFont(PixelFont(12));
        axis->setTitleFont(PixelFont(13));
    }
    FChart->addAxis(FXAxis, Qt::AlignBottom);
    FChart->addAxis(FYAxis, Qt::AlignLeft);
    // The legend lists series in the order they were added: a first run of each curve leads.
    for (int curve = 0; curve < 2; ++curve) {
        // FRuns[0] and FRuns[1] are the reserved first runs of curves 0 and 1. FRunCurve records
        // which curve's pen each pooled series carries.
        FRuns << AddLine(QString(), CurveColours[curve], Qt::SolidLine, 2);
        FRunCurve << curve;
    }
    FCritical = AddLine(QString(), CriticalColour, Qt::DashLine, 2);
    FCondensation = AddLine(QString(), CondensationColour, Qt::DotLine, 2);
    FCurrent = new QScatterSeries(FChart);
    FCurrent->setMarkerSize(10);
    FCurrent->setColor(Qt::black);
    FCurrent->setBorderColor(Qt::white);
    FChart->addSeries(FCurrent);
    Attach(FCurrent);
}

QLineSeries* TChartBuilder::AddLine(const QString& Name, const QColor& Colour, Qt::PenStyle Style, qreal Width)
{
    auto* series = new QLineSeries(FChart);
    series->setName(Name);
    QPen pen(Colour, Width, Style);
    series->setPen(pen);
    FChart->addSeries(series);
    Attach(series);
    return series;
}

void TChartBuilder::Attach(QXYSeries* Series)
{
    Series->attachAxis(FXAxis);
    Series->attachAxis(FYAxis);
}

void TChartBuilder::Show(const TChartData& Data)
{
    FChart->setTitle(Data.Title);
    FXAxis->setTitleText(Data.XTitle);
    FYAxis->setTitleText(Data.YTitle);

    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto span = [&](double y) {
        low = std::min(low, y);
        high = std::max(high, y);
    };

    // Runs are pooled: an update replaces points and reuses the series it had. Each curve's
    // first run is the pooled one made for it, so the legend keeps its order.
    QList<bool> taken(FRuns.size(), false);
    const auto nextRun = [&](int curve, bool first) {
        // Only the first run of curve 0 or 1 uses its reserved series. Any other run takes the
        // first free series from index 2 on, or a new one. For example, curves with 2 runs and 1
        // run use series 0, a new series 2, and series 1.
        int used = first && curve < 2 ? curve : -1;
        for (int i = 2; used < 0 && i < FRuns.size(); ++i)
            if (!taken[i])
                used = i;
        if (used < 0) {
            // A new series is recorded with curve -1, so the check below always gives it the
            // curve's pen.
            FRuns << AddLine(QString(), Qt::black, Qt::SolidLine, 2);
            FRunCurve << -1;
            taken << false;
            used = FRuns.size() - 1;
        }
        taken[used] = true;
        QLineSeries* run = FRuns[used];
        // The pen is reset only when a series moves to another curve. Colours alternate by curve %
        // 2, so curve 2 shares curve 0's colour.
        if (FRunCurve[used] != curve) {
            FRunCurve[used] = curve;
            run->setPen(QPen(CurveColours[curve % 2], 2));
        }
        return run;
    };
    for (int c = 0; c < static_cast<int>(Data.Curves.size()); ++c) {
        const TChartCurve& curve = Data.Curves[static_cast<std::size_t>(c)];
        // A curve with no point at all still names itself in the legend.
        const QList<QList<QPointF>> runs = curve.Runs.isEmpty() ? QList<QList<QPointF>>{{}} : curve.Runs;
        for (int r = 0; r < runs.size(); ++r) {
            QLineSeries* run = nextRun(c, r == 0);
            if (run->name() != curve.Name)
                run->setName(curve.Name);
            run->replace(runs[r]);
            run->setVisible(true);
            // Only a curve's first run gets a legend marker, so a curve split into runs is listed
            // once.
            ShowMarker(FChart, run, r == 0);
            for (const QPointF& p : runs[r])
                span(p.y());
        }
    }
    // Unused series, reserved ones included when fewer curves come, are emptied, hidden and left
    // out of the legend.
    for (int i = 0; i < FRuns.size(); ++i) {
        if (taken[i])
            continue;
        FRuns[i]->clear();
        FRuns[i]->setVisible(false);
        ShowMarker(FChart, FRuns[i], false);
    }

    // Decided before the critical value joins the span, so only a curve point at 100 or above
    // shows the condensation line.
    const bool condensation = high >= 100;
    if (Data.CriticalRH) {
        span(*Data.CriticalRH);
        FCritical->setName(Data.CriticalName);
        FCritical->replace({QPointF(Data.XFrom, *Data.CriticalRH), QPointF(Data.XTo, *Data.CriticalRH)});
    }
    FCritical->setVisible(Data.CriticalRH.has_value());
    ShowMarker(FChart, FCritical, Data.CriticalRH.has_value());
    FCondensation->setName(Data.CondensationName);
    FCondensation->replace({QPointF(Data.XFrom, 100), QPointF(Data.XTo, 100)});
    FCondensation->setVisible(condensation);
    ShowMarker(FChart, FCondensation, condensation);

    QList<QPointF> current;
    // The current points show only when their x lies within the axis range; a curve with no value
    // there adds no point.
    if (Data.CurrentX && *Data.CurrentX >= Data.XFrom && *Data.CurrentX <= Data.XTo)
        for (const std::optional<double>& y : Data.CurrentY)
            if (y)
                current << QPointF(*Data.CurrentX, *y);
    FCurrent->setName(Data.CurrentName);
    FCurrent->replace(current);
    FCurrent->setVisible(!current.isEmpty());
    ShowMarker(FChart, FCurrent, !current.isEmpty());

    SetTicks(FXAxis, Data.XFrom, Data.XTo, 8);
    // True only when no value came in (low still infinite); the y axis then spans 0 to 100.
    if (!(low <= high)) {
        low = 0;
        high = 100;
    }
    // Room around the curves in whole fives, not below 0 % unless a value is.
    const double yLow = low >= 0 ? std::max(0.0, std::floor((low - 2) / 5) * 5) : std::floor((low - 2) / 5) * 5;
    // Keeps the range at least 5 wide: low and high both 50 give 45 to 55, and equal ends would
    // leave NiceStep no span.
    const double yHigh = std::max(yLow + 5, std::ceil((high + 2) / 5) * 5);
    SetTicks(FYAxis, yLow, yHigh, 8);
}
