// Which range warnings Calculate shows, in order, on the stored float values.
#include <gtest/gtest.h>

#include "calc/rangewarnings.h"

namespace {

using enum TRangeWarning;

TEST(RangeWarnings, WhichApplyAndInWhatOrder)
{
    const struct {
        float Width, Length, Concrete, Insulation;
        std::vector<TRangeWarning> Expected;
    } cases[] = {
        {10, 15, 0.1f, 0.1f, {}},
        {5, 5, 0.1f, 0, {}},  // 5 m wide, width equal to length and no insulation all pass
        {4, 3, 0.1f, 0.1f, {NarrowSlab, WidthOverLength}},
        {4.9999995f, 15, 0.1f, 0.1f, {NarrowSlab}},
        {10, 9.999999f, 0.1f, 0.1f, {WidthOverLength}},
        {10, 15, 0, 0.1f, {NoConcrete}},
        {10, 15, -0.1f, -1e-30f, {NoConcrete, NegativeInsulation}},
        {0, -1, -1, -1, {NarrowSlab, WidthOverLength, NoConcrete, NegativeInsulation}},
    };
    for (const auto& c : cases) {
        TSlabInput input;
        input.Width = c.Width;
        input.Length = c.Length;
        input.ConcreteThickness = c.Concrete;
        input.InsulationThickness = c.Insulation;
        EXPECT_EQ(RangeWarnings(input), c.Expected)
            << c.Width << ' ' << c.Length << ' ' << c.Concrete << ' ' << c.Insulation;
    }
}

}  // namespace
