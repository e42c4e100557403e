/*
 * Runs one slab input through many values of a single field and judges the results against a
 * critical relative humidity. Field picks the float that a TSweepVariable names, and the sweep
 * sets it value by value on a copy of the input and calls CalculateSlab. A FloatingPointError
 * becomes that point's fault text instead of ending the sweep. StudyDesign calls the parts in
 * order: the current result and its verdict, a round step, its values, the sweep, a count of
 * failed points and, for insulation thickness, the least thickness in whole millimetres.
 */
#include "calc/design.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "calc/extended.h"
#include "calc/numtext.h"

namespace {

using vilo::calc::Ext;
using vilo::calc::Round;

// The field of Input that Variable names (const when Input is).
template <typename Input>
auto Field(Input& In, TSweepVariable Variable) -> decltype(&In.Width)
{
    // The returned pointer aims into In itself, so writing through it changes that object.
    switch (Variable) {
        case TSweepVariable::InsulationThickness:
            return &In.InsulationThickness;
        case TSweepVariable::ConcreteThickness:
            return &In.ConcreteThickness;
        case TSweepVariable::Width:
            return &In.Width;
        case TSweepVariable::IndoorTemp:
            return &In.IndoorTemp;
        case TSweepVariable::MoistureSupplement:
            return &In.MoistureSupplement;
    }
    throw std::invalid_argument("unknown sweep variable");
}

// 10 to the power Exponent (0 or more); exact in extended precision up to 10^27.
Ext PowerOfTen(int Exponent)
{
    // Plain repeated multiplication: 3 gives 1000, and an Exponent of 0 or below gives 1.
    Ext power = 1;
    for (int i = 0; i < Exponent; ++i)
        power *= 10;
    return power;
}

// Units times 10 to the power Exponent: one correctly rounded division for a negative
// power, as reading "0.0125" is, a product otherwise.
Ext Scaled(Ext Units, int Exponent)
{
    // Scaled(125, -4) is 125 / 10000 = 0.0125, rounded once; 125 × 10^-4 would round the power
    // first.
    return Exponent < 0 ? Units / PowerOfTen(-Exponent) : Units * PowerOfTen(Exponent);
}

// A calculation that throws FloatingPointError counts as not meeting the limit; other exceptions
// pass through.
bool Meets(const TSlabInput& Input, float CriticalRH)
{
    try {
        return Judge(CalculateSlab(Input), CriticalRH).Ok;
    } catch (const FloatingPointError&) {
        return false;
    }
}

}  // namespace

float SweepValue(const TSlabInput& Input, TSweepVariable Variable)
{
    return *Field(Input, Variable);
}

TSlabInput WithSweepValue(TSlabInput Input, TSweepVariable Variable, float Value)
{
    *Field(Input, Variable) = Value;
    return Input;
}

std::vector<TSweepPoint> Sweep(const TSlabInput& Base, TSweepVariable Variable, long double From, long double To,
                               int Count)
{
    // Fewer than two points would make the divisor Count - 1 zero or negative.
    if (Count < 2)
        throw std::invalid_argument("a sweep needs at least two points");
    if (!std::isfinite(From) || !std::isfinite(To))
        throw std::invalid_argument("a sweep's bounds must be finite");
    // From 0 to 1 with Count 5 this gives 0, 0.25, 0.5, 0.75 and 1, each computed from the bounds
    // and rounded to float once.
    std::vector<float> values(static_cast<std::size_t>(Count));
    // Spaced in extended precision from the bounds, so no step error accumulates.
    for (int i = 0; i < Count; ++i)
        values[static_cast<std::size_t>(i)] = Round(From + (To - From) * i / (Count - 1));
    return Sweep(Base, Variable, values);
}

long double TSweepStep::Value() const
{
    return Scaled(static_cast<Ext>(Mantissa), Exponent);
}

// {25, -3} is 0.025 and needs 3 decimals; a positive exponent needs none.
int TSweepStep::Decimals() const
{
    return std::max(0, -Exponent);
}

TSweepStep RoundSweepStep(long double From, long double To, int MinimumSteps)
{
    if (!std::isfinite(From) || !std::isfinite(To) || !(From < To))
        throw std::invalid_argument("a sweep's bounds must be finite and rising");
    if (MinimumSteps < 1)
        throw std::invalid_argument("a sweep needs at least one step");
    // From 0 to 0.4 with at least 10 steps, the largest step is 0.04 and the decade 10^-2. Then 5
    // × 10^-2 is too large, so 25 × 10^-3 = 0.025 is returned.
    const Ext most = (To - From) / MinimumSteps;
    if (!std::isfinite(most))
        throw std::invalid_argument("a sweep's range is too wide");
    // A decade at or below the largest step, then the largest of its four that still fits;
    // the powers are checked, since the logarithm can miss by one at a decade's edge.
    int exponent = static_cast<int>(std::floor(std::log10(most)));
    while (Scaled(1, exponent) > most)
        --exponent;
    while (Scaled(1, exponent + 1) <= most)
        ++exponent;
    // 25 stands a decade lower: 2.5 × 10^n is 25 × 10^(n-1).
    for (const TSweepStep step : {TSweepStep{5, exponent}, TSweepStep{25, exponent - 1}, TSweepStep{2, exponent}})
        if (step.Value() <= most)
            return step;
    // Once the loops have run, 1 × 10^exponent never exceeds the largest step, so it is the last
    // resort.
    return {1, exponent};
}

// Gives From, then each multiple of the step strictly between the bounds, then To. From 0.03 to
// 0.1 by 0.025, the multiples 0.025 and 0.1 are skipped, giving 0.03, 0.05, 0.075 and 0.1.
std::vector<float> SweepValues(long double From, long double To, TSweepStep Step)
{
    if (!std::isfinite(From) || !std::isfinite(To) || !(From < To))
        throw std::invalid_argument("a sweep's bounds must be finite and rising");
    if (Step.Mantissa <= 0)
        throw std::invalid_argument("a sweep's step must be positive");
    const Ext step = Step.Value();
    const Ext first = std::floor(From / step);
    const Ext last = std::ceil(To / step);
    // The count of multiples is capped before any value is made, so a tiny step over a wide range
    // is refused rather than looped over.
    if (last - first > MaxSweepSteps)
        throw std::invalid_argument("a sweep's step is too small for its range");
    std::vector<float> values{Round(From)};
    // Multiples counted beyond 10^18 lie closer together than floats there: the ends alone.
    const bool countable = std::fabs(first) < 1e18L && std::fabs(last) < 1e18L;
    for (auto k = static_cast<long long>(first); countable && k <= static_cast<long long>(last); ++k) {
        const Ext x = Scaled(static_cast<Ext>(k) * Step.Mantissa, Step.Exponent);
        if (x <= From || x >= To)
            continue;
        const float value = Round(x);
        // Keeps the values strictly rising: a multiple that rounds to the same float as the last
        // one kept is dropped.
        if (value > values.back())
            values.push_back(value);
    }
    const float end = Round(To);
    if (values.size() > 1 && end <= values.back())
        values.back() = end;  // a multiple that rounds onto the end gives way to it
    else
        values.push_back(end);
    return values;
}

std::vector<TSweepPoint> Sweep(const TSlabInput& Base, TSweepVariable Variable, const std::vector<float>& Values)
{
    std::vector<TSweepPoint> points(Values.size());
    TSlabInput input = Base;
    float* field = Field(input, Variable);
    for (std::size_t i = 0; i < Values.size(); ++i) {
        TSweepPoint& point = points[i];
        point.X = Values[i];
        *field = point.X;
        try {
            const TSlabResult result = CalculateSlab(input);
            point.ConcreteTopRH = result.ConcreteTopRH;
            point.JulyRH = result.JulyRH;
        } catch (const FloatingPointError& fault) {
            // A point that faults keeps its X and the message, with its RH fields left as
            // constructed.
            point.Fault = fault.what();
        }
    }
    return points;
}

TVerdict Judge(const TSlabResult& Result, float CriticalRH)
{
    TVerdict verdict;
    verdict.CriticalRH = CriticalRH;
    verdict.RH = Result.ConcreteTopRH;
    // The July value decides when it is present and at least the concrete top's, so a tie goes to
    // July.
    if (Result.JulyRH && *Result.JulyRH >= Result.ConcreteTopRH) {
        verdict.Decisive = TDecisiveRH::July;
        verdict.RH = *Result.JulyRH;
    }
    verdict.Condensation = verdict.RH >= CondensationRH;
    verdict.Ok = verdict.RH <= CriticalRH && !verdict.Condensation;
    // A critical value of 85 with an RH of 82.3 gives a margin of about 2.7 points; an RH above
    // the critical value gives a negative margin.
    verdict.MarginPoints = Round(Ext(CriticalRH) - verdict.RH);
    return verdict;
}

float MillimetreThicknessM(long long Millimetres)
{
    // Division in extended precision is correctly rounded, as reading "0.123" is.
    return Round(static_cast<Ext>(Millimetres) / 1000);
}

TLeastThickness LeastInsulationThickness(const TSlabInput& Base, float CriticalRH, float FromM, float ToM)
{
    TLeastThickness least;
    const auto tooWide = [&] {
        least.Kind = TLeastThickness::TKind::TooWide;
        return least;
    };
    if (!std::isfinite(FromM) || !std::isfinite(ToM))
        throw std::invalid_argument("a search's bounds must be finite");
    // Bounds beyond the searchable width are refused before any millimetre is counted.
    if (std::fabs(FromM) > 1e9f || std::fabs(ToM) > 1e9f || Ext(ToM) - FromM > MaxSearchMillimetres / 1000.0L)
        return tooWide();

    // The whole millimetres whose thickness, as read, lies inside the range.
    long long first = static_cast<long long>(std::ceil(Ext(FromM) * 1000));
    // These loops correct the ceil and floor where rounding to float shifts an edge. first becomes
    // the smallest millimetre whose float is at least FromM, and last the largest at most ToM. For
    // example, 0.05 to 0.4 gives 50 to 400.
    while (MillimetreThicknessM(first) < FromM)
        ++first;
    while (MillimetreThicknessM(first - 1) >= FromM)
        --first;
    long long last = static_cast<long long>(std::floor(Ext(ToM) * 1000));
    while (MillimetreThicknessM(last) > ToM)
        --last;
    while (MillimetreThicknessM(last + 1) <= ToM)
        ++last;
    least.FirstMillimetre = first;
    least.LastMillimetre = last;
    // A range such as 0.0501 to 0.0509 holds no whole millimetre: first is 51 and last is 50.
    if (first > last) {
        least.Kind = TLeastThickness::TKind::NoMillimetre;
        return least;
    }
    if (last - first > MaxSearchMillimetres)
        return tooWide();

    TSlabInput input = Base;
    const auto meets = [&](long long mm) {
        input.InsulationThickness = MillimetreThicknessM(mm);
        return Meets(input, CriticalRH);
    };
    // Downwards from the thickest: the answer is just above the first that fails.
    long long mm = last;
    // With last at 400, sizes meeting down to 79 and 78 failing, the walk stops at 78 and gives
    // From 79. Millimetres below the failure are not tried.
    while (mm >= first && meets(mm))
        --mm;
    if (mm < first) {
        least.Kind = TLeastThickness::TKind::All;
        least.Millimetres = first;
    } else if (mm < last) {
        least.Kind = TLeastThickness::TKind::From;
        least.Millimetres = mm + 1;
    } else {
        // The thickest fails: whether any thinner one meets tells the user which case it is.
        least.Kind = TLeastThickness::TKind::None;
        // Every thinner millimetre is tried until one meets; None means none did.
        for (long long thinner = last - 1; thinner >= first; --thinner)
            if (meets(thinner)) {
                least.Kind = TLeastThickness::TKind::NotAtTheTop;
                break;
            }
    }
    return least;
}

TStudyRange ReadStudyRange(std::string_view From, std::string_view To, char Separator)
{
    TStudyRange range;
    try {
        // ReadNumber is called only for the message it throws on bad text; the values themselves
        // come from ParseNumberText.
        ReadNumber(From, Separator);
        ReadNumber(To, Separator);
    } catch (const std::exception& error) {
        range.Error = error.what();
        return range;
    }
    range.From = ParseNumberText(From, Separator).value_or(0);
    range.To = ParseNumberText(To, Separator).value_or(0);
    // A From at or above To, such as 0,4 to 0,1, reads as an empty range rather than an error.
    range.State = range.From < range.To ? TStudyRange::TState::Read : TStudyRange::TState::Empty;
    return range;
}

TDesignStudy StudyDesign(const TSlabInput& Input, TSweepVariable Variable, long double From, long double To,
                         std::optional<float> CriticalRH)
{
    if (!std::isfinite(From) || !std::isfinite(To))
        throw std::invalid_argument("a study's bounds must be finite");
    TDesignStudy study;
    try {
        study.Current = CalculateSlab(Input);
    } catch (const FloatingPointError& fault) {
        study.CurrentFault = fault.what();
    }
    if (CriticalRH && study.Current)
        study.Verdict = Judge(*study.Current, *CriticalRH);
    if (!(From < To)) {
        study.EmptyRange = true;
        // An empty range still returns the current result and its verdict, without sweeping.
        return study;
    }
    study.Step = RoundSweepStep(From, To, MinimumStudySteps);
    study.Points = Sweep(Input, Variable, SweepValues(From, To, study.Step));
    // Gaps counts the points without a concrete top RH. Gaps++ == 0 holds only for the first of
    // them, so FirstGapFault keeps that point's message.
    for (const TSweepPoint& point : study.Points)
        if (!point.ConcreteTopRH && study.Gaps++ == 0)
            study.FirstGapFault = point.Fault;
    // The search runs between the first and last swept values, which are From and To rounded to
    // float.
    if (Variable == TSweepVariable::InsulationThickness && CriticalRH)
        study.Least = LeastInsulationThickness(Input, *CriticalRH, study.Points.front().X, study.Points.back().X);
    return study;
}
