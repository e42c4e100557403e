/*
 * Builds the plain TChartData that a TDesignChart shows from a study's findings. Both entry points
 * start from Axes for the shared axis titles and line names, and both end with Kept, so every
 * caption passes through KeepUnitsTogether. DesignChartData adds the title, the curves split into
 * runs at faulted points, the critical RH line and the current input's point.
 */
#include "chart/TDesignChartData.h"

#include <algorithm>

#include "calc/design.h"
#include "data/MessageText.h"
#include "data/study/TDesignFindings.h"
#include "data/study/TDesignTexts.h"
#include "data/UnitText.h"

namespace {

// The runs of one curve: a point without a value ends a run.
QList<QList<QPointF>> Runs(const std::vector<TSweepPoint>& points, bool July)
{
    QList<QList<QPointF>> runs;
    QList<QPointF> run;
    for (const TSweepPoint& p : points) {
        const std::optional<float>& value = July ? p.JulyRH : p.ConcreteTopRH;
        // A value extends the open run. A missing value closes the run only if it holds points, so
        // two faults in a row add no empty run. For example, 1, 2, none, none, 4 gives [1,2] and
        // [4].
        if (value) {
            run << QPointF(p.X, *value);
        } else if (!run.isEmpty()) {
            runs << run;
            run.clear();
        }
    }
    // The last run has no gap after it to close it.
    if (!run.isEmpty())
        runs << run;
    return runs;
}

// A number and its unit, and a caption and its unit, are never parted by a line's end.
TChartData Kept(TChartData data)
{
    for (QString* text : {&data.Title, &data.XTitle, &data.YTitle, &data.CriticalName, &data.CondensationName})
        *text = KeepUnitsTogether(*text);
    for (TChartCurve& curve : data.Curves)
        curve.Name = KeepUnitsTogether(curve.Name);
    return data;
}

TChartData Axes(const TDesignTexts& texts, int variable)
{
    TChartData data;
    // at() throws std::out_of_range for a Variable beyond the texts' list. The same index selects
    // the sweep variable below.
    data.XTitle = texts.Variables.at(static_cast<std::size_t>(variable));
    data.YTitle = texts.YTitle;
    data.CurrentName = texts.CurrentPoint;
    data.CondensationName = texts.CondensationLine;
    return data;
}

}  // namespace

TChartData EmptyDesignChartData(const TDesignTexts& Texts, int Variable)
{
    return Kept(Axes(Texts, Variable));
}

TChartData DesignChartData(const TDesignTexts& Texts, const TDesignFindings& Findings, const TSlabInput& Input,
                           int Variable, const QString& FloorName, const QString& CityName, char Separator)
{
    TChartData data = Axes(Texts, Variable);
    const bool floor = Input.HasFloorCovering;
    const auto index = static_cast<std::size_t>(Variable);
    // Row names from the tables are quoted in sentences: escaped, so none can break or reverse one.
    data.Title = Texts.ChartTitle.arg(Texts.VariableNames.at(index), (floor ? EscapedText(FloorName) : Texts.NoFloorStructure) +
                                                                         QStringLiteral(", ") + EscapedText(CityName));
    // The sweep's first and last X become the axis range that the critical line and the current
    // point are checked against.
    if (const auto& points = Findings.Points) {
        data.XFrom = points->front().X;
        data.XTo = points->back().X;
        // The step's decimals are clamped to 0..6 for the hover text, so 8 becomes 6.
        data.XDecimals = std::clamp(Findings.Study.Step.Decimals(), 0, 6);
        data.Curves.push_back({Texts.ConcreteTopCurve, Runs(*points, false)});
        // The July curve exists only with a floor covering. The same test adds the second CurrentY
        // below, so Curves[i] and CurrentY[i] belong together.
        if (floor)
            data.Curves.push_back({Texts.JulyCurve, Runs(*points, true)});
    }
    if (Findings.CriticalRH) {
        data.CriticalRH = *Findings.CriticalRH;
        data.CriticalName = Texts.CriticalLine.arg(ShortNumberText(*Findings.CriticalRH, Separator));
    }
    if (const std::optional<TSlabResult>& current = Findings.Study.Current) {
        // Variable is the same int that indexed the texts, cast to the sweep enum to read the
        // input's own value.
        data.CurrentX = SweepValue(Input, static_cast<TSweepVariable>(Variable));
        data.CurrentY.push_back(current->ConcreteTopRH);
        if (floor)
            data.CurrentY.push_back(current->JulyRH);
    }
    // Kept runs last, so the title built here is also kept whole.
    return Kept(data);
}
