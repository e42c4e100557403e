// Reading a typed number from any bytes: a finite float, or the documented errors.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calc/messagetext.h"
#include "calc/numtext.h"
#include "calc/slab.h"
#include "fuzz/FuzzCheck.h"

namespace {

using vilo::fuzz::Require;

// How one read ended, so that the reads with the two separators can be compared.
enum class TOutcome { Value, NotANumber, Overflow };

struct TRead {
    TOutcome Outcome;
    // Stays 0 unless Outcome is Value.
    float Value = 0;
};

TRead Read(std::string_view text, char separator)
{
    try {
        const float value = ReadNumber(text, separator);
        Require(std::isfinite(value), "a read number is finite");
        return {TOutcome::Value, value};
    } catch (const ConversionError& e) {
        // The message the conversion error must carry, built from the same escaping the reader is
        // expected to use.
        const std::string expected = "'" + EscapedUtf8(text) + "' is not a valid floating point value";
        // what() returns a C string, so a NUL inside the expected text would make the comparison
        // below meaningless.
        Require(expected.find('\0') == std::string::npos, "no NUL cuts the message");
        Require(std::string_view(e.what()) == expected, "the conversion error quotes the text, escaped");
        return {TOutcome::NotANumber};
    } catch (const FloatingPointError& e) {
        Require(std::string_view(e.what()) == "Floating point overflow",
                "the only arithmetic error of reading is an overflow");
        return {TOutcome::Overflow};
    }
    // Any other exception leaves this function and ends the run.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The same bytes are read twice, once with each separator.
    const TRead point = Read(text, '.');
    const TRead comma = Read(text, ',');

    // The separator matters only where the text holds one.
    if (text.find_first_of(".,") == std::string_view::npos) {
        // For example, "12e3" holds neither '.' nor ',', so both reads must end alike; "1,5" skips
        // these checks.
        Require(point.Outcome == comma.Outcome, "same outcome with either separator");
        // Values are compared only when both reads gave a number, since the other outcomes leave
        // Value at 0.
        Require(point.Outcome != TOutcome::Value || point.Value == comma.Value, "same value with either separator");
    }
    return 0;
}
