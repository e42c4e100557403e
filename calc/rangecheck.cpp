/*
 * Tests one range warning's condition on the stored float values, with one switch case per
 * warning; a value outside the enum falls through to false.
 */
#include "calc/rangecheck.h"

bool RangeWarningApplies(TRangeWarning Warning, const TSlabInput& Input)
{
    switch (Warning) {
        case TRangeWarning::NarrowWidth:
            return Input.Width < 5;
        case TRangeWarning::WidthOverLength:
            return Input.Width > Input.Length;
        case TRangeWarning::NoConcrete:
            return Input.ConcreteThickness <= 0;
        case TRangeWarning::NegativeInsulation:
            return Input.InsulationThickness < 0;
    }
    return false;
}
