#include "calc/design.h"

#include <cmath>
#include <stdexcept>

#include "calc/extended.h"

namespace {

using vilo::calc::Ext;
using vilo::calc::Round;

// The field of Input that Variable names (const when Input is).
template <typename Input>
auto Field(Input& In, TSweepVariable Variable) -> decltype(&In.Width)
{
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
    if (Count < 2)
        throw std::invalid_argument("a sweep needs at least two points");
    if (!std::isfinite(From) || !std::isfinite(To))
        throw std::invalid_argument("a sweep's bounds must be finite");
    std::vector<TSweepPoint> points(static_cast<std::size_t>(Count));
    TSlabInput input = Base;
    float* field = Field(input, Variable);
    for (int i = 0; i < Count; ++i) {
        TSweepPoint& point = points[static_cast<std::size_t>(i)];
        // Spaced in extended precision from the bounds, so no step error accumulates.
        point.X = Round(From + (To - From) * i / (Count - 1));
        *field = point.X;
        try {
            const TSlabResult result = CalculateSlab(input);
            point.ConcreteTopRH = result.ConcreteTopRH;
            point.JulyRH = result.JulyRH;
        } catch (const FloatingPointError& fault) {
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
    if (Result.JulyRH && *Result.JulyRH >= Result.ConcreteTopRH) {
        verdict.Decisive = TDecisiveRH::July;
        verdict.RH = *Result.JulyRH;
    }
    verdict.Condensation = verdict.RH >= CondensationRH;
    verdict.Ok = verdict.RH <= CriticalRH && !verdict.Condensation;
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
        for (long long thinner = last - 1; thinner >= first; --thinner)
            if (meets(thinner)) {
                least.Kind = TLeastThickness::TKind::NotAtTheTop;
                break;
            }
    }
    return least;
}
