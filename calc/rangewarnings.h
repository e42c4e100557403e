// The range checks that Calculate warns about before it calculates anyway.
#pragma once

#include <vector>

#include "calc/slab.h"

enum class TRangeWarning {
    NarrowSlab,          // width under 5 m
    WidthOverLength,     // width greater than length
    NoConcrete,          // concrete thickness not above 0
    NegativeInsulation,  // insulation thickness below 0
};

// The warnings that apply to Input, in the order they are shown; compared on the
// stored single-precision values. A warning never stops the calculation.
std::vector<TRangeWarning> RangeWarnings(const TSlabInput& Input);
