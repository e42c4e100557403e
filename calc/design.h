// Design aids on top of the slab calculation: a sweep of one input, the verdict of a
// result against a floor's critical RH, and the least insulation thickness that keeps
// every thicker value below it. Every point is CalculateSlab on the input with one field
// changed, so the precision rules of the calculation hold for each one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/slab.h"

// The inputs a design sweep can vary.
enum class TSweepVariable { InsulationThickness, ConcreteThickness, Width, IndoorTemp, MoistureSupplement };

// The value of Variable's field in Input.
float SweepValue(const TSlabInput& Input, TSweepVariable Variable);

// Input with Variable's field set to Value; every other field as it was.
TSlabInput WithSweepValue(TSlabInput Input, TSweepVariable Variable, float Value);

// One point of a sweep: both RH values, or none and the fault's text (a gap).
struct TSweepPoint {
    float X = 0;
    std::optional<float> ConcreteTopRH;  // %; none when the calculation faulted
    std::optional<float> JulyRH;         // %; only with a floor structure
    std::string Fault;                   // the FloatingPointError's text, empty when none
};

// Count points (at least 2) from From to To, both included, evenly spaced in extended
// precision and each rounded to float, so that the bounds as typed (read with
// ParseNumberText) give the points a user would type: 0 to 0.4 in 401 points are the
// millimetres. Each point is CalculateSlab on Base with Variable set to it; one whose
// calculation faults is kept as a gap. Throws std::invalid_argument when Count < 2 or
// a bound is not finite, FloatingPointError (overflow) for a point beyond float.
std::vector<TSweepPoint> Sweep(const TSlabInput& Base, TSweepVariable Variable, long double From, long double To,
                               int Count);

// A step a person would pick: Mantissa (1, 2, 25 or 5) times 10 to the power Exponent, so
// 25 with -4 is 0.0025.
struct TSweepStep {
    long long Mantissa = 1;
    int Exponent = 0;
    // The step's value in extended precision.
    long double Value() const;
    // Decimals the step's text needs (0.0025 needs 4; 5 and 20 need none).
    int Decimals() const;
};

// The largest of 1, 2, 2.5 and 5 times a power of ten that cuts From..To into at least
// MinimumSteps steps. Throws std::invalid_argument unless From < To, both finite, and
// MinimumSteps >= 1.
TSweepStep RoundSweepStep(long double From, long double To, int MinimumSteps);

// The most steps SweepValues walks through.
inline constexpr long long MaxSweepSteps = 1000000;

// The values of a sweep in Step: From, every multiple of Step strictly between, To; each
// rounded to float as a typed "0.0125" reads, and rising (a multiple that rounds onto its
// neighbour is left out). Throws std::invalid_argument unless From < To, both finite, or
// when the range holds more than MaxSweepSteps steps; FloatingPointError (overflow) for a
// bound beyond float.
std::vector<float> SweepValues(long double From, long double To, TSweepStep Step);

// A sweep over Values: each point is CalculateSlab on Base with Variable set to it; one whose
// calculation faults is kept as a gap.
std::vector<TSweepPoint> Sweep(const TSlabInput& Base, TSweepVariable Variable, const std::vector<float>& Values);

// Which RH a verdict went by.
enum class TDecisiveRH { ConcreteTop, July };

struct TVerdict {
    bool Ok = false;            // the decisive RH is at most the critical RH and below 100 %
    bool Condensation = false;  // the decisive RH is 100 % or more
    TDecisiveRH Decisive = TDecisiveRH::ConcreteTop;
    float RH = 0;            // the decisive RH, %
    float CriticalRH = 0;    // %
    float MarginPoints = 0;  // CriticalRH minus RH, percentage points (negative when over)
};

// The condensation limit, %.
inline constexpr float CondensationRH = 100.0f;

// Judges Result against CriticalRH by the worse (higher) of its two RH values; JulyRH
// counts only when present (a floor structure) and wins a tie.
TVerdict Judge(const TSlabResult& Result, float CriticalRH);

// The thickness of a whole number of millimetres as a typed "0.123" reads: the float
// nearest to the exact decimal value.
float MillimetreThicknessM(long long Millimetres);

struct TLeastThickness {
    enum class TKind {
        From,          // Millimetres is the least thickness; every thicker one in the range meets
        All,           // every millimetre in the range meets (Millimetres is the first)
        None,          // no millimetre in the range meets
        NotAtTheTop,   // some meet, but the thickest of the range does not
        NoMillimetre,  // the range holds no whole millimetre
        TooWide,       // more than MaxMillimetres to search
    };
    TKind Kind = TKind::None;
    long long Millimetres = 0;
    long long FirstMillimetre = 0;  // the range's thinnest and thickest whole millimetres
    long long LastMillimetre = 0;
};

// The most millimetres LeastInsulationThickness searches (100 m).
inline constexpr long long MaxSearchMillimetres = 100000;

// The least insulation thickness, to 1 mm, from which on every thicker whole millimetre of
// [FromM, ToM] meets CriticalRH (Judge says OK). A thickness whose calculation faults does
// not meet. Exact: every millimetre above the answer is calculated.
TLeastThickness LeastInsulationThickness(const TSlabInput& Base, float CriticalRH, float FromM, float ToM);

// A study's range as typed, read as the calculation reads its boxes.
struct TStudyRange {
    enum class TState {
        Read,        // From < To
        Empty,       // both numbers, but From is not below To
        Unreadable,  // a bound is no number or beyond float: Error is the number rule's text
    };
    TState State = TState::Unreadable;
    long double From = 0, To = 0;  // the exact values typed (Read and Empty)
    std::string Error;
};

// From, then To, read by the number rule with Separator (the first error wins), then taken
// at their exact typed values so that 0.0125 steps land on what a user would type.
TStudyRange ReadStudyRange(std::string_view From, std::string_view To, char Separator);

// The fewest steps a study's sweep takes (each a step a person would pick).
inline constexpr int MinimumStudySteps = 400;

// Everything a design study finds for one case.
struct TDesignStudy {
    std::optional<TSlabResult> Current;  // the case as it stands; none when it faults
    std::string CurrentFault;            // the FloatingPointError's text, empty when none
    std::optional<TVerdict> Verdict;     // with a critical RH and a current result
    bool EmptyRange = false;             // From is not below To: no points
    std::vector<TSweepPoint> Points;     // From to To in Step; empty for an empty range
    TSweepStep Step;
    int Gaps = 0;               // points whose calculation faulted
    std::string FirstGapFault;  // the first gap's fault
    // The least insulation thickness over the points' range: only when the insulation is
    // swept and there is a critical RH.
    std::optional<TLeastThickness> Least;
};

// One input of Input swept from From to To in at least MinimumStudySteps round steps, the
// case itself judged against CriticalRH (a value above 0 and at most 100 %, or none), and
// for the insulation the least thickness that meets it. Faults are findings, never thrown;
// throws std::invalid_argument only for a bound that is not finite.
TDesignStudy StudyDesign(const TSlabInput& Input, TSweepVariable Variable, long double From, long double To,
                         std::optional<float> CriticalRH);
