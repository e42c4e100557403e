// The four range warnings of Calculate: they warn and never stop the calculation.
#pragma once

#include <array>

#include "calc/slab.h"

// In the order they are checked.
enum class TRangeWarning {
    NarrowWidth,         // Width under 5 m
    WidthOverLength,     // Width greater than Length
    NoConcrete,          // ConcreteThickness not above 0
    NegativeInsulation,  // InsulationThickness under 0
};

inline constexpr std::array<TRangeWarning, 4> AllRangeWarnings = {
    TRangeWarning::NarrowWidth, TRangeWarning::WidthOverLength, TRangeWarning::NoConcrete,
    TRangeWarning::NegativeInsulation};

// True when Warning's condition holds for the stored single-precision values of Input.
bool RangeWarningApplies(TRangeWarning Warning, const TSlabInput& Input);
