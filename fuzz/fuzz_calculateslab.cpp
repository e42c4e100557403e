// The slab calculation on any float bit patterns: a complete, finite result, or one of
// the three arithmetic errors with its exact text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "calc/slab.h"
#include "fuzz/FuzzCheck.h"

namespace {

using vilo::fuzz::Require;

// Any other text carried by a FloatingPointError fails the run.
bool IsArithmeticErrorText(std::string_view text)
{
    return text == "Floating point division by zero" || text == "Invalid floating point operation" ||
           text == "Floating point overflow";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vilo::fuzz::TInputReader reader(data, size);
    TSlabInput in;
    // The first byte holds the switches: bit 0 is the floor covering and bit 1 the vapour barrier,
    // other bits are ignored; for example 3 sets both and 2 only the barrier.
    const std::uint8_t flags = reader.Byte();
    in.HasFloorCovering = flags & 1;
    in.HasVapourBarrier = flags & 2;
    // Seventeen floats of four bytes each, in this fixed order, so a full case takes 1 + 68 = 69
    // bytes; a shorter input gets zero bytes, and so 0.0f, for the fields it does not reach.
    for (float* field :
         {&in.IndoorTemp, &in.Width, &in.Length, &in.ConcreteThickness, &in.InsulationThickness, &in.MoistureSupplement,
          &in.City.Temperature, &in.City.VapourContent, &in.City.Column3, &in.City.JulyVapourContent,
          &in.Concrete.Conductivity, &in.Concrete.Permeability, &in.Insulation.Conductivity,
          &in.Insulation.Permeability, &in.Soil.Conductivity, &in.Floor.VapourResistance, &in.Floor.HeatResistance})
        *field = reader.FloatBits();

    try {
        const TSlabResult out = CalculateSlab(in);
        for (float value :
             {out.TotalResistance, out.EquivalentThickness, out.U0, out.GroundTemp, out.GroundVapourContent,
              out.ConcreteTopTemp, out.ConcreteTopVapourContent, out.ConcreteTopRH, out.DeltaT})
            Require(std::isfinite(value), "every result value is finite");
        // The July humidity must be present when the floor covering flag is set, and absent when
        // it is not.
        Require(out.JulyRH.has_value() == in.HasFloorCovering, "a July humidity exactly with a floor structure");
        if (out.JulyRH)
            Require(std::isfinite(*out.JulyRH), "the July humidity is finite");
    } catch (const FloatingPointError& e) {
        // Only FloatingPointError is caught, so any other exception escapes the target and the run
        // ends on it.
        Require(IsArithmeticErrorText(e.what()), "an arithmetic error has one of three texts");
    }
    return 0;
}
