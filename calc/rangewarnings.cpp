/*
 * Runs the four range checks in a fixed order and pushes each one that holds, so the list keeps
 * that order; an input that passes all four gives an empty vector.
 */
#include "calc/rangewarnings.h"

std::vector<TRangeWarning> RangeWarnings(const TSlabInput& Input)
{
    std::vector<TRangeWarning> warnings;
    if (Input.Width < 5)
        warnings.push_back(TRangeWarning::NarrowSlab);
    if (Input.Width > Input.Length)
        warnings.push_back(TRangeWarning::WidthOverLength);
    if (Input.ConcreteThickness <= 0)
        warnings.push_back(TRangeWarning::NoConcrete);
    if (Input.InsulationThickness < 0)
        warnings.push_back(TRangeWarning::NegativeInsulation);
    return warnings;
}
