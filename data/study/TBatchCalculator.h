// One case at a time through the window's reads and CalculateSlab, against tables read
// once by name: the results as the window writes them, or the error it would show.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "calc/design.h"
#include "calc/slab.h"
#include "data/study/TNamedRows.h"

struct TCase;

// Output column names of the ten results, in output order.
inline constexpr std::array<const char*, 10> ResultColumnNames = {"total_resistance",
                                                                  "equivalent_thickness",
                                                                  "u0",
                                                                  "ground_temp",
                                                                  "ground_vapour_content",
                                                                  "concrete_top_temp",
                                                                  "concrete_top_vapour_content",
                                                                  "concrete_top_rh",
                                                                  "july_rh",
                                                                  "delta_t"};

// Output column names of the judgement against the critical RH, in output order.
inline constexpr std::array<const char*, 3> JudgementColumnNames = {"critical_rh", "verdict", "margin"};

// Input column names: the five row names, the six numbers, the two ticks; and the critical
// RH, which may be given in place of the floor row's.
inline constexpr const char* CriticalRHColumnName = JudgementColumnNames[0];
inline constexpr std::array<const char*, 5> NameColumnNames = {"city", "concrete", "insulation", "soil", "floor"};
inline constexpr std::array<const char*, 6> NumberColumnNames = {
    "indoor_temp", "moisture_supplement", "length", "width", "concrete_thickness", "insulation_thickness"};
inline constexpr std::array<const char*, 2> TickColumnNames = {"floor_structure", "vapour_barrier"};

// One case as typed texts, each array in the order of its column names above.
struct TTypedCase {
    std::array<std::string_view, 5> Names;
    std::array<std::string_view, 6> Numbers;  // with the input's decimal separator
    std::array<std::string_view, 2> Ticks;    // 0/1, yes/no, true/false, ja/nej, sant/falskt
    std::string_view CriticalRH;              // empty: the floor row's
};

// What one case gave: ten result texts (all empty after an error, July RH also without a
// floor structure), the judgement (empty without a critical RH), the error text, and the
// codes of the range warnings.
struct TCaseOutcome {
    std::array<std::string, 10> Results;
    std::string CriticalRH;  // the critical RH the case was judged by, %
    std::string Verdict;     // "ok", "not_ok" or "condensation", as Judge says
    std::string Margin;      // critical RH minus the decisive RH, percentage points
    std::string Error;
    std::string Warnings;               // "narrow_width width_over_length no_concrete negative_insulation"
    std::optional<TVerdict> Judgement;  // what the verdict texts were made from
    std::optional<TSlabInput> Input;    // the case as read, also when its calculation faulted

    // Every text empty but the error, Message.
    void Fail(std::string Message);
};

// The decimal separators of a run: the one typed numbers are read with, and the one the
// numbers written are given.
struct TDecimalSeparators {
    char Input = '.';
    char Output = '.';
};

class TBatchCalculator {
public:
    // Calculates against Rows (not owned), numbers read and written with Separators.
    explicit TBatchCalculator(const TNamedRows& Rows, TDecimalSeparators Separators = {})
        : FRows(Rows), FSeparators(Separators)
    {
    }

    // A typed case: ticks, then row names (an empty floor name without a floor structure
    // stands for the first floor row, as before any pick), then the window's reads, then
    // the critical RH when one is typed; judged as the design window judges it.
    void Calculate(const TTypedCase& Texts, TCaseOutcome& Outcome) const;

    // A case from a file: its numbers as saved, its picks looked up by name, judged by the
    // floor row's critical RH.
    void Calculate(const TCase& Case, TCaseOutcome& Outcome) const;

private:
    const TParsedRow& Pick(TTableKind Kind, std::string_view Name, bool Needed) const;
    void JudgeBy(const TSlabResult& Result, float CriticalRH, TCaseOutcome& Outcome) const;
    void Finish(const TSlabInput& Input, std::optional<float> CriticalRH, TCaseOutcome& Outcome) const;
    const TNamedRows& FRows;
    TDecimalSeparators FSeparators;
    // The text of the last critical RH written: a batch usually judges by the same one.
    mutable float FLastCritical = 0;
    mutable std::string FLastCriticalText;
    // The last row found in each table: a batch usually names the same rows again.
    mutable std::array<std::string, 5> FLastName;
    mutable std::array<const TParsedRow*, 5> FLastRow{};
};

// The word for a range warning in the warnings column.
const char* RangeWarningCode(int Index);
