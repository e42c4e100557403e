// Sweeps, the verdict and the least insulation thickness, each against the plain
// calculation: the least thickness against a brute force over every millimetre.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "calc/design.h"
#include "calc/numtext.h"
#include "calc/slab.h"

namespace {

// The made-up rows of the worked examples, length 15, with a floor structure.
TSlabInput Example()
{
    // Every test builds its case from this one and changes single fields. Changing a value here
    // shifts the expected kinds in the LeastThickness cases.
    TSlabInput in;
    in.IndoorTemp = 20;
    in.Width = 10;
    in.Length = 15;
    in.ConcreteThickness = 0.1f;
    in.InsulationThickness = 0.1f;
    in.MoistureSupplement = 4;
    in.HasFloorCovering = true;
    in.City = {"Example", 7, 6.5f, 0, 11};
    in.Concrete = {"Example", 1.7f, 0.000001f};
    in.Insulation = {"Example", 0.036f, 0.000005f};
    in.Soil = {"Example", 2};
    in.Floor = {"Example", 500000, 0.1f};
    return in;
}

// A floor without a barrier over a vapour-open insulation and a humid July: the July RH
// falls with the first centimetres of insulation and rises again (lowest about 75.7 %
// near 0.2 m, 77.7 % at 0.4 m).
TSlabInput RisingAgain()
{
    TSlabInput in = Example();
    // Only the insulation Permeability, the floor VapourResistance and the city JulyVapourContent
    // differ from Example. The NotAtTheTop case and the From case after it depend on the
    // dip-and-rise these three give.
    in.Insulation.Permeability = 1e-6f;
    in.Floor.VapourResistance = 300000;
    in.City.JulyVapourContent = 14;
    return in;
}

// The least thickness by its definition: every whole millimetre of the range calculated,
// the answer the first from which on all meet.
TLeastThickness BruteForce(const TSlabInput& base, float critical, float fromM, float toM)
{
    TLeastThickness least;
    // first and last bound the whole millimetres kept inside the range. Because last starts at -1
    // below first, last < first afterwards means none was kept, which becomes NoMillimetre.
    long long first = 0, last = -1;
    bool any = false;
    std::optional<long long> answer;  // first millimetre of the final run that meets
    // The loop runs two millimetres past each rounded bound and then filters on the float
    // thickness itself. This keeps exactly the millimetres whose MillimetreThicknessM lies in
    // [fromM, toM], even when a bound falls between millimetres. For example, fromM 0.0505 starts
    // the loop at 48, and the first millimetre kept is 51.
    for (long long mm = static_cast<long long>(std::floor(fromM * 1000.0)) - 2;
         mm <= static_cast<long long>(std::ceil(toM * 1000.0)) + 2; ++mm) {
        TSlabInput in = base;
        in.InsulationThickness = MillimetreThicknessM(mm);
        if (in.InsulationThickness < fromM || in.InsulationThickness > toM)
            continue;
        // Only the first kept millimetre passes this test, because last is set to it at once.
        if (last < first)
            first = mm;
        last = mm;
        bool meets = false;
        // A calculation that throws counts as not meeting, so a faulting thickness breaks a run
        // just as a failing one does.
        try {
            meets = Judge(CalculateSlab(in), critical).Ok;
        } catch (const FloatingPointError&) {
        }
        any = any || meets;
        // Any failing millimetre clears the answer. What survives is the start of the last
        // unbroken run that reaches the top of the range, and a run that ends below the top leaves
        // no answer.
        if (!meets)
            answer.reset();
        else if (!answer)
            answer = mm;
    }
    least.FirstMillimetre = first;
    least.LastMillimetre = last;
    using K = TLeastThickness::TKind;
    // A run starting at the first millimetre is All, and one starting later is From. With no run
    // at the top, the kind is NotAtTheTop if some thickness met and None otherwise. RisingAgain at
    // 77 meets in the dip but fails at 0.4, so it is NotAtTheTop.
    if (last < first)
        least.Kind = K::NoMillimetre;
    else if (answer == first)
        least.Kind = K::All;
    else if (answer)
        least.Kind = K::From;
    else
        least.Kind = any ? K::NotAtTheTop : K::None;
    // Millimetres is 0 when there is no final run. The tests compare it only for All and From.
    least.Millimetres = answer.value_or(0);
    return least;
}

}  // namespace

TEST(Sweep, EveryPointIsTheCalculationWithOneFieldChanged)
{
    const TSlabInput base = Example();
    for (const TSweepVariable variable :
         {TSweepVariable::InsulationThickness, TSweepVariable::ConcreteThickness, TSweepVariable::Width,
          TSweepVariable::IndoorTemp, TSweepVariable::MoistureSupplement}) {
        // Each variable is swept from half to twice its base value, so the range covers the base
        // case itself.
        const float from = SweepValue(base, variable) * 0.5f;
        const float to = SweepValue(base, variable) * 2.0f;
        const auto points = Sweep(base, variable, from, to, 401);
        ASSERT_EQ(points.size(), 401u);
        EXPECT_EQ(points.front().X, from);
        EXPECT_EQ(points.back().X, to);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const TSlabResult result = CalculateSlab(WithSweepValue(base, variable, points[i].X));
            ASSERT_TRUE(points[i].ConcreteTopRH.has_value());
            // Comparing bit patterns demands the very float a direct CalculateSlab on the changed
            // input gives, not merely a close one.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*points[i].ConcreteTopRH),
                      std::bit_cast<std::uint32_t>(result.ConcreteTopRH));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*points[i].JulyRH), std::bit_cast<std::uint32_t>(*result.JulyRH));
            if (i > 0) {
                // X must rise strictly from point to point.
                EXPECT_LT(points[i - 1].X, points[i].X);
            }
        }
    }
    // Nothing else moved: the swept field of the base is untouched.
    EXPECT_EQ(WithSweepValue(base, TSweepVariable::Width, 7).Length, base.Length);
    // WithSweepValue followed by SweepValue gives back the value that was set.
    EXPECT_EQ(SweepValue(WithSweepValue(base, TSweepVariable::IndoorTemp, 7), TSweepVariable::IndoorTemp), 7);
}

TEST(Sweep, TheMillimetreStepsOfTheDefaultRangeReadAsTyped)
{
    // The bounds as the window reads them from "0" and "0.4".
    const auto points = Sweep(Example(), TSweepVariable::InsulationThickness, 0, *ParseNumberText("0.4", '.'), 401);
    for (int mm = 0; mm <= 400; ++mm) {
        // mm is padded to three decimals, so 7 gives "0.007" and 45 gives "0.045". The end point
        // is read from "0.4", the text the bound came from.
        const std::string typed = "0." + std::string(mm < 10 ? "00" : mm < 100 ? "0" : "") + std::to_string(mm);
        const float read = mm == 400 ? ReadNumber("0.4", '.') : ReadNumber(typed, '.');
        // Both the sweep point and MillimetreThicknessM must equal the float the typed decimal
        // reads as.
        EXPECT_EQ(points[static_cast<std::size_t>(mm)].X, read) << typed;
        EXPECT_EQ(MillimetreThicknessM(mm), read) << typed;
    }
}

TEST(Sweep, AFaultInsideTheRangeIsAGapNotAnEnd)
{
    // A negative width makes the relative thickness negative and 0 divides by zero; the
    // sweep goes on past both, each point with its own fault.
    const auto points = Sweep(Example(), TSweepVariable::Width, -10, 10, 401);
    for (const TSweepPoint& p : points) {
        EXPECT_EQ(p.ConcreteTopRH.has_value(), p.X > 0) << p.X;
        EXPECT_EQ(p.JulyRH.has_value(), p.X > 0) << p.X;
        // The fault text belongs to each point: the invalid operation below zero, division by zero
        // at zero, and empty where the point calculated.
        EXPECT_EQ(p.Fault, p.X < 0    ? "Invalid floating point operation"
                           : p.X == 0 ? "Floating point division by zero"
                                      : "")
            << p.X;
    }
    EXPECT_TRUE(points.back().ConcreteTopRH.has_value());
    // A single point cannot span a range, and an infinite bound is refused. Both throw
    // invalid_argument rather than FloatingPointError.
    EXPECT_THROW(Sweep(Example(), TSweepVariable::Width, 1, 2, 1), std::invalid_argument);
    EXPECT_THROW(Sweep(Example(), TSweepVariable::Width, 1, INFINITY, 10), std::invalid_argument);
}

// The decimal text of Units times 10 to the power Exponent, as a user types it.
std::string DecimalText(long long Units, int Exponent)
{
    // The digits come from the absolute value and the sign is added back at the end, so the
    // decimal point is placed among digits only.
    std::string digits = std::to_string(Units < 0 ? -Units : Units);
    if (Exponent >= 0) {
        // A non-negative exponent appends zeros: 5 with exponent 4 gives "50000".
        digits += std::string(static_cast<std::size_t>(Exponent), '0');
    } else {
        const auto decimals = static_cast<std::size_t>(-Exponent);
        // Short digit strings get leading zeros so that one zero stays before the point. For
        // example, 5 with exponent -3 becomes "0005" and then "0.005".
        if (digits.size() <= decimals)
            digits.insert(0, decimals - digits.size() + 1, '0');
        digits.insert(digits.size() - decimals, ".");
    }
    return (Units < 0 ? "-" : "") + digits;
}

TEST(SweepValues, StepsAPersonWouldPickOnMultiplesOfTheStepBetweenTheEnds)
{
    struct TCase {
        const char* From;
        const char* To;
        long long Mantissa;
        int Exponent;
        std::size_t Count;
        const char* Second;
    };
    const TCase cases[] = {
        {"0", "0.4", 1, -3, 401, "0.001"},      {"0.05", "0.4", 5, -4, 701, "0.0505"},
        {"0.013", "0.4", 5, -4, 775, "0.0135"}, {"0", "1", 25, -4, 401, "0.0025"},
        {"5", "30", 5, -2, 501, "5.05"},        {"-10", "10", 5, -2, 401, "-9.95"},
        {"0", "8", 2, -2, 401, "0.02"},         {"0.1", "0.35", 5, -4, 501, "0.1005"},
        {"100", "1000", 2, 0, 451, "102"},      {"0", "3e7", 5, 4, 601, "50000"},
    };
    for (const TCase& c : cases) {
        const std::string range = std::string(c.From) + ".." + c.To;
        const long double from = *ParseNumberText(c.From, '.');
        const long double to = *ParseNumberText(c.To, '.');
        // In every row the step is the largest of 1, 2, 2.5 or 5 times a power of ten that is not
        // above the range over 400. For example, 0.05..0.4 gives 0.35/400 = 0.000875, so the step
        // is 0.0005 with 700 steps.
        const TSweepStep step = RoundSweepStep(from, to, 400);
        EXPECT_EQ(step.Mantissa, c.Mantissa) << range;
        EXPECT_EQ(step.Exponent, c.Exponent) << range;
        // The values are the two typed bounds plus each multiple of the step strictly between
        // them. So 0.013..0.4 begins 0.013, 0.0135 and has 773 inner multiples, 775 values in all.
        const std::vector<float> values = SweepValues(from, to, step);
        ASSERT_EQ(values.size(), c.Count) << range;
        EXPECT_EQ(values.front(), ReadNumber(c.From, '.')) << range;
        EXPECT_EQ(values.back(), ReadNumber(c.To, '.')) << range;
        EXPECT_EQ(values[1], ReadNumber(c.Second, '.')) << range;
        // Every point inside is a multiple of the step, the float its typed text reads as.
        const long long firstMultiple = std::llround(values[1] / step.Value());
        for (std::size_t i = 1; i + 1 < values.size(); ++i) {
            const std::string typed =
                DecimalText((firstMultiple + static_cast<long long>(i) - 1) * step.Mantissa, step.Exponent);
            ASSERT_EQ(values[i], ReadNumber(typed, '.')) << range << " at " << typed;
        }
    }
}

TEST(SweepValues, RangesBeyondTheStepsFloatsCanTellApart)
{
    // 10^30 and a hair more are one float: the two ends alone, no multiple between.
    const long double from = 1e30L;
    const std::vector<float> ends =
        SweepValues(from, from * (1 + 1e-18L), RoundSweepStep(from, from * (1 + 1e-18L), 400));
    EXPECT_EQ(ends, (std::vector<float>{1e30f, 1e30f}));
    // Equal or reversed bounds and a step count of zero are refused.
    EXPECT_THROW(RoundSweepStep(1, 1, 400), std::invalid_argument);
    EXPECT_THROW(RoundSweepStep(2, 1, 400), std::invalid_argument);
    EXPECT_THROW(RoundSweepStep(0, 1, 0), std::invalid_argument);
    // Also refused are 0..1000 at a step of 10^-9, which would be 10^12 values, and an infinite
    // upper bound.
    EXPECT_THROW(SweepValues(0, 1000, TSweepStep{1, -9}), std::invalid_argument);
    EXPECT_THROW(SweepValues(0, INFINITY, TSweepStep{1, 0}), std::invalid_argument);
    // Overflow of a bound is the calculation's own error.
    EXPECT_THROW(SweepValues(0, 1e39L, TSweepStep{1, 37}), FloatingPointError);
}

TEST(Judge, TheWorseRHCountsAgainstTheCriticalOne)
{
    struct TCase {
        const char* Name;
        float ConcreteTop;
        std::optional<float> July;
        float Critical;
        bool Ok;
        bool Condensation;
        TDecisiveRH Decisive;
        float Margin;
    };
    // The decisive RH is the larger of the concrete top and July RH, and a tie goes to July. Ok
    // means it does not exceed the critical RH, and Condensation at 100 % or more makes the case
    // fail even at a critical 100. The margin is critical minus decisive, e.g. 85 - 76.4 = 8.6 and
    // 85 - 166 = -81.
    const TCase cases[] = {
        {"July higher, under", 64.8f, 76.4f, 85, true, false, TDecisiveRH::July, 8.6f},
        {"July higher, over", 64.8f, 88.5f, 85, false, false, TDecisiveRH::July, -3.5f},
        {"concrete top higher", 90, 80.0f, 85, false, false, TDecisiveRH::ConcreteTop, -5},
        {"equal to the critical RH is OK", 60, 85.0f, 85, true, false, TDecisiveRH::July, 0},
        {"a tie goes to July", 70, 70.0f, 75, true, false, TDecisiveRH::July, 5},
        {"no floor: concrete top alone", 74, std::nullopt, 75, true, false, TDecisiveRH::ConcreteTop, 1},
        {"100 % is condensation even at a critical 100", 50, 100.0f, 100, false, true, TDecisiveRH::July, 0},
        {"166 % at -5 degrees", 166, std::nullopt, 85, false, true, TDecisiveRH::ConcreteTop, -81},
    };
    for (const TCase& c : cases) {
        TSlabResult result;
        result.ConcreteTopRH = c.ConcreteTop;
        result.JulyRH = c.July;
        const TVerdict v = Judge(result, c.Critical);
        EXPECT_EQ(v.Ok, c.Ok) << c.Name;
        EXPECT_EQ(v.Condensation, c.Condensation) << c.Name;
        EXPECT_EQ(v.Decisive, c.Decisive) << c.Name;
        EXPECT_EQ(v.RH, c.Decisive == TDecisiveRH::July ? *c.July : c.ConcreteTop) << c.Name;
        // EXPECT_NEAR is used because a float difference such as 85 - 76.4f is not exactly 8.6f.
        EXPECT_NEAR(v.MarginPoints, c.Margin, 1e-4) << c.Name;
    }
}

TEST(Judge, AnIndoorTemperatureBelowFreezingIsCondensation)
{
    TSlabInput in = Example();
    // Without a floor covering, the concrete top decides alone, and an indoor temperature of -5
    // lifts it to 100 % or more.
    in.HasFloorCovering = false;
    in.IndoorTemp = -5;
    const TSlabResult result = CalculateSlab(in);
    EXPECT_GE(result.ConcreteTopRH, 100);
    EXPECT_TRUE(Judge(result, 100).Condensation);
    EXPECT_FALSE(Judge(result, 100).Ok);
}

TEST(LeastThickness, AgreesWithEveryMillimetreCalculated)
{
    struct TCase {
        const char* Name;
        TSlabInput Base;
        float Critical;
        float From, To;
        TLeastThickness::TKind Kind;
    };
    using K = TLeastThickness::TKind;
    TSlabInput noFloor = Example();
    noFloor.HasFloorCovering = false;
    TSlabInput barrier = Example();
    barrier.HasVapourBarrier = true;
    TSlabInput frost = Example();
    frost.IndoorTemp = -5;
    const TCase cases[] = {
        {"July decides, in the middle", Example(), 70, 0, 0.4f, K::From},
        {"no floor: the concrete top alone", noFloor, 60, 0, 0.4f, K::From},
        {"barrier: July RH flattens out", barrier, 77, 0, 0.4f, K::From},
        {"every thickness meets", Example(), 99, 0, 0.4f, K::All},
        {"none meets", Example(), 50, 0, 0.4f, K::None},
        {"condensation everywhere", frost, 100, 0, 0.4f, K::None},
        {"rises again: the top fails", RisingAgain(), 77, 0, 0.4f, K::NotAtTheTop},
        {"rises again: every one above the dip meets", RisingAgain(), 78, 0, 0.4f, K::From},
        // Thinner than -7 mm the total resistance is negative and the calculation faults; the
        // answer, -5 mm, is still a thickness that calculates.
        {"negative thicknesses fault at the bottom", Example(), 99, -0.05f, 0.4f, K::From},
        {"bounds between millimetres", Example(), 70, 0.0505f, 0.3995f, K::From},
        {"a range inside one millimetre", Example(), 70, 0.1001f, 0.1009f, K::NoMillimetre},
    };
    for (const TCase& c : cases) {
        const TLeastThickness expected = BruteForce(c.Base, c.Critical, c.From, c.To);
        const TLeastThickness found = LeastInsulationThickness(c.Base, c.Critical, c.From, c.To);
        // This first checks that the brute force agrees with the case's name, so the case really
        // covers the kind it claims.
        EXPECT_EQ(expected.Kind, c.Kind) << c.Name;  // the case is what its name says
        EXPECT_EQ(found.Kind, expected.Kind) << c.Name;
        // With no millimetre in range, first and last carry nothing to compare.
        if (expected.Kind != K::NoMillimetre) {
            EXPECT_EQ(found.FirstMillimetre, expected.FirstMillimetre) << c.Name;
            EXPECT_EQ(found.LastMillimetre, expected.LastMillimetre) << c.Name;
        }
        // Millimetres means something only when a run reaches the top.
        if (expected.Kind == K::From || expected.Kind == K::All) {
            EXPECT_EQ(found.Millimetres, expected.Millimetres) << c.Name;
        }
        if (expected.Kind == K::From) {
            // One millimetre less fails: the answer is the least.
            TSlabInput below = c.Base;
            // For From the answer lies above the first millimetre, so one less is still inside the
            // range. It must fail or fault there.
            below.InsulationThickness = MillimetreThicknessM(found.Millimetres - 1);
            bool meets = false;
            try {
                meets = Judge(CalculateSlab(below), c.Critical).Ok;
            } catch (const FloatingPointError&) {
            }
            EXPECT_FALSE(meets) << c.Name;
        }
    }
}

TEST(LeastThickness, ARangeTooWideToSearchIsSaidSo)
{
    // 0..100.5 m and a bound near the float limit are reported TooWide instead of being searched.
    // 0..0.4 is searched, and its last millimetre is 400.
    EXPECT_EQ(LeastInsulationThickness(Example(), 80, 0, 100.5f).Kind, TLeastThickness::TKind::TooWide);
    EXPECT_EQ(LeastInsulationThickness(Example(), 80, 0, 3e38f).Kind, TLeastThickness::TKind::TooWide);
    EXPECT_EQ(LeastInsulationThickness(Example(), 80, 0, 0.4f).LastMillimetre, 400);
    // A NaN bound is refused with invalid_argument rather than searched.
    EXPECT_THROW(LeastInsulationThickness(Example(), 80, 0, NAN), std::invalid_argument);
}

TEST(FormatDecimals, SeparatorAndDigitsAsAsked)
{
    EXPECT_EQ(FormatDecimals(76.45f, 1, ','), "76,4");  // the float is 76.4499969...
    EXPECT_EQ(FormatDecimals(76.25f, 1, ','), "76,3");  // an exact half goes away from zero
    EXPECT_EQ(FormatDecimals(8.6f, 1, '.'), "8.6");
    EXPECT_EQ(FormatDecimals(85, 0, ','), "85");
    EXPECT_EQ(FormatDecimals(0.123f, 3, ','), "0,123");
    // Rounding keeps the sign, so -0.04 to one decimal is "-0.0".
    EXPECT_EQ(FormatDecimals(-0.04f, 1, '.'), "-0.0");
    // The carry runs through the integer part: 99.96 becomes "100.0".
    EXPECT_EQ(FormatDecimals(99.96f, 1, '.'), "100.0");
    // FormatResult is four decimals with a point.
    EXPECT_EQ(FormatResult(2.8204026f), FormatDecimals(2.8204026f, 4, '.'));
}

TEST(StudyRange, ReadAsTheCalculationReadsItsBoxes)
{
    using S = TStudyRange::TState;
    struct TCase {
        const char* From;
        const char* To;
        char Separator;
        S State;
        const char* Error;
    };
    // Empty means both boxes read but the upper is not above the lower. Unreadable carries the
    // message of the first box that fails, and the error is empty otherwise.
    const TCase cases[] = {
        {"0", "0,4", ',', S::Read, ""},
        {" -2 ", "1e1", '.', S::Read, ""},
        {"0,4", "0", ',', S::Empty, ""},
        {"0.1", "0.1", '.', S::Empty, ""},
        {"0.4", "0,4", ',', S::Unreadable, "'0.4' is not a valid floating point value"},
        // The lower bound is read first: its error wins over the upper one's.
        {"x", "", '.', S::Unreadable, "'x' is not a valid floating point value"},
        {"0", "1e39", '.', S::Unreadable, "Floating point overflow"},
    };
    for (const TCase& c : cases) {
        const TStudyRange range = ReadStudyRange(c.From, c.To, c.Separator);
        EXPECT_EQ(range.State, c.State) << c.From << " " << c.To;
        EXPECT_EQ(range.Error, c.Error) << c.From << " " << c.To;
    }
    // The exact typed values, not their floats: 0.4 as a float is not 0.4.
    EXPECT_EQ(ReadStudyRange("0", "0,4", ',').To, *ParseNumberText("0.4", '.'));
}

TEST(Study, OneCallAgreesWithEachRuleAlone)
{
    const TSlabInput base = RisingAgain();
    const long double to = *ParseNumberText("0.4", '.');
    // One call with a critical RH of 77 gives the current result, its verdict, a rounded-step
    // sweep and the least thickness. Each part is checked below against its own separate call.
    const TDesignStudy study = StudyDesign(base, TSweepVariable::InsulationThickness, 0, to, 77.0f);

    const TSlabResult current = CalculateSlab(base);
    ASSERT_TRUE(study.Current && study.Verdict);
    EXPECT_EQ(study.Current->ConcreteTopRH, current.ConcreteTopRH);
    EXPECT_EQ(study.Verdict->RH, Judge(current, 77.0f).RH);
    EXPECT_EQ(study.Verdict->Ok, Judge(current, 77.0f).Ok);

    // Whole millimetres: at least 400 steps a person would pick.
    EXPECT_EQ(study.Step.Mantissa, 1);
    EXPECT_EQ(study.Step.Exponent, -3);
    // This overload sweeps over given values rather than a point count.
    const auto points = Sweep(base, TSweepVariable::InsulationThickness, SweepValues(0, to, study.Step));
    ASSERT_EQ(study.Points.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(study.Points[i].X, points[i].X);
        EXPECT_EQ(study.Points[i].JulyRH, points[i].JulyRH);
    }
    // No point of this sweep faulted.
    EXPECT_EQ(study.Gaps, 0);

    ASSERT_TRUE(study.Least);
    // The least thickness is searched from 0 up to the last swept X, the float of 0.4.
    const TLeastThickness least = LeastInsulationThickness(base, 77.0f, 0, points.back().X);
    EXPECT_EQ(study.Least->Kind, least.Kind);
    EXPECT_EQ(study.Least->Millimetres, least.Millimetres);
}

TEST(Study, WhatIsFoundDependsOnTheVariableTheCriticalRHAndTheRange)
{
    const TSlabInput base = Example();
    // No critical RH: no verdict and no least thickness, but the points.
    TDesignStudy study = StudyDesign(base, TSweepVariable::InsulationThickness, 0, 0.4L, std::nullopt);
    EXPECT_TRUE(study.Current && !study.Verdict && !study.Least && !study.Points.empty());
    // Another input swept: no least thickness.
    study = StudyDesign(base, TSweepVariable::ConcreteThickness, 0.05L, 0.3L, 80.0f);
    EXPECT_TRUE(study.Verdict && !study.Least && !study.Points.empty());
    // An empty range: the case is still judged, no points.
    study = StudyDesign(base, TSweepVariable::InsulationThickness, 0.3L, 0.3L, 80.0f);
    EXPECT_TRUE(study.EmptyRange && study.Verdict && study.Points.empty() && !study.Least);
    // An infinite bound is refused here too, not turned into an empty range.
    EXPECT_THROW(StudyDesign(base, TSweepVariable::Width, 0, INFINITY, 80.0f), std::invalid_argument);
}

TEST(Study, FaultsAreFindingsNotErrors)
{
    // A width through zero: gaps counted, the first one's fault kept.
    TDesignStudy study = StudyDesign(Example(), TSweepVariable::Width, -10, 10, 80.0f);
    EXPECT_GT(study.Gaps, 0);
    // The sweep runs upward from -10, so its first gap is at a negative width and keeps the
    // invalid-operation fault, not the division by zero at 0.
    EXPECT_EQ(study.FirstGapFault, "Invalid floating point operation");
    EXPECT_TRUE(study.Points.back().ConcreteTopRH.has_value());
    // The case itself faults: no current result and no verdict, yet the sweep is drawn.
    TSlabInput broken = Example();
    broken.Width = 0;
    // Width 0 makes the case itself fault. The sweep sets Width to values from 5 to 10, so none of
    // its points faults and Gaps stays 0.
    study = StudyDesign(broken, TSweepVariable::Width, 5, 10, 80.0f);
    EXPECT_FALSE(study.Current || study.Verdict);
    EXPECT_EQ(study.CurrentFault, "Floating point division by zero");
    EXPECT_EQ(study.Gaps, 0);
    EXPECT_FALSE(study.Points.empty());
}
