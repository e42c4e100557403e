// Number texts as typed, and result texts as shown.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calc/numtext.h"
#include "calc/slab.h"

namespace {

struct TReadCase {
    const char* Text;
    char Separator;
    float Value;
};

TEST(ReadNumber, AcceptedTexts)
{
    const TReadCase cases[] = {
        {"12", '.', 12},
        {"  12  ", ',', 12},
        {",1", ',', 0.1f},
        {".1", '.', 0.1f},
        {"0,13", ',', 0.13f},
        {"0.13", '.', 0.13f},
        {"-4", '.', -4},
        {"+4", '.', 4},
        {"5.", '.', 5},
        {",", ',', 0},
        {"-,", ',', 0},
        {"1e3", '.', 1000},
        {"1,5E-2", ',', 0.015f},
        {"2e+1", '.', 20},
        {"007", '.', 7},
        {"1e-60", '.', 0},
        {"0.1", '.', 0.1f},
        // Taken in extended precision, then rounded once to float.
        {"16777217", '.', 16777216},
        {"16777217.0000000001", '.', 16777218},
    };
    for (const TReadCase& c : cases)
        EXPECT_EQ(ReadNumber(c.Text, c.Separator), c.Value) << '"' << c.Text << '"';
    EXPECT_TRUE(std::signbit(ReadNumber("-0", '.')));
}

TEST(ReadNumber, RejectedTextsNameTheTextExactly)
{
    using namespace std::string_literals;
    const struct {
        std::string Text;
        char Separator;
        std::string Shown;  // as the message quotes it; empty: the text itself
    } cases[] = {
        {"", '.', ""},
        {" ", ',', ""},
        {",1", '.', ""},
        {"1.5", ',', ""},
        {"1 000", '.', ""},
        {"1,000.5", '.', ""},
        {"+", '.', ""},
        {"-", ',', ""},
        {"e5", '.', ""},
        {"1e", '.', ""},
        {"1e+", '.', ""},
        {"1.2.3", '.', ""},
        {"--1", '.', ""},
        {"abc", '.', ""},
        {"12a", '.', ""},
        {"0x10", '.', ""},
        {"inf", '.', ""},
        {"nan", '.', ""},
        {"C:\\x", '.', ""},
        {"\xe2\x88\x92"
         "1",
         '.', ""},  // U+2212 minus
        // What would break the message's line, cut it or turn it around is escaped whole.
        {"\t1", '.', "\\t1"},
        {"1\t", '.', "1\\t"},
        {"1\0"
         "5"s,
         '.', "1\\05"},
        {"\x1b[31m1\x1b[0m", '.', "\\x1b[31m1\\x1b[0m"},
        {"\xe2\x80\xae"
         "1.0",
         '.', "\\u202e1.0"},
        {"1\r\n2\\", '.', "1\\r\\n2\\\\"},
        {"\xff"
         "1",
         '.', "\\xff1"},
    };
    for (const auto& c : cases) {
        try {
            ReadNumber(c.Text, c.Separator);
            ADD_FAILURE() << "accepted \"" << c.Text << '"';
        } catch (const ConversionError& e) {
            const std::string shown = c.Shown.empty() ? c.Text : c.Shown;
            EXPECT_EQ(std::string(e.what()), "'" + shown + "' is not a valid floating point value");
        }
    }
}

TEST(ReadNumber, BeyondFloatIsAnOverflow)
{
    for (const char* text : {"1e39", "-4e38", "1e99999"}) {
        try {
            ReadNumber(text, '.');
            ADD_FAILURE() << text;
        } catch (const FloatingPointError& e) {
            EXPECT_STREQ(e.what(), "Floating point overflow");
        }
    }
    EXPECT_EQ(ReadNumber("3.4028234e38", '.'), std::numeric_limits<float>::max());
}

TEST(ReadNumber, ExtendedValueForDoubleStorage)
{
    EXPECT_EQ(ParseNumberText(" 0,13 ", ','), 0.13L);
    EXPECT_FALSE(ParseNumberText("0.13", ','));
}

TEST(FormatResult, FourDecimalsHalvesAwayFromZero)
{
    const struct {
        float Value;
        const char* Text;
    } cases[] = {
        {0.13f, "0.1300"},
        {10, "10.0000"},
        {0, "0.0000"},
        {0.03125f, "0.0313"},
        {-0.03125f, "-0.0313"},
        {0.00005f, "0.0000"},
        {-0.00001f, "-0.0000"},
        {-0.00004f, "-0.0000"},
        {9.99995f, "10.0000"},
        {99999.99f, "99999.9922"},
        {1e10f, "10000000000.0000"},
        {-12.5f, "-12.5000"},
        {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.0000"},
        {std::numeric_limits<float>::denorm_min(), "0.0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatResult(c.Value), c.Text) << c.Value;
}

TEST(FormatResult, TieIsDecidedOnTheExactFloat)
{
    // Exact binary ties go away from zero, where printf's "%.4f" would go to even.
    EXPECT_EQ(FormatResult(0.15625f), "0.1563");
    EXPECT_EQ(FormatResult(-1.03125f), "-1.0313");
    // Decimal "ties" that no float holds are decided by the float's true value.
    EXPECT_EQ(FormatResult(0.00015f), "0.0002");  // 0.000150000007...
    EXPECT_EQ(FormatResult(1.00005f), "1.0000");  // 1.000049948...
}

// The fast path must agree with the exact one wherever it is taken, and hand over to
// it beyond: every exact tie, every step across a power of ten (9.99995 -> 10.0000),
// the hand-over magnitude, and a spread of bit patterns over the whole float range.
TEST(FormatResult, FastPathAgreesWithExactDigits)
{
    std::vector<float> values;
    auto around = [&](float centre) {
        float below = centre;
        float above = centre;
        for (int i = 0; i < 3; ++i) {
            below = std::nextafter(below, -std::numeric_limits<float>::infinity());
            above = std::nextafter(above, std::numeric_limits<float>::infinity());
            values.insert(values.end(), {below, above});
        }
        values.push_back(centre);
    };
    // Floats that lie exactly on a half of the fourth decimal: k / 2^n with n <= 5.
    for (int k = 0; k < 40000; ++k)
        values.push_back(static_cast<float>(k) / 32.0f);
    for (int k = 0; k < 2000; ++k)
        around((static_cast<float>(k) + 0.5f) / 10000.0f);
    for (long double power = 1e-6L; power < 1e20L; power *= 10) {
        around(static_cast<float>(power));
        around(static_cast<float>(power - 0.00005L));
    }
    around(1e14f);
    std::uint32_t bits = 0x9e3779b9u;
    for (int i = 0; i < 300000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        values.push_back(std::bit_cast<float>(bits));
    }
    int checked = 0;
    for (float magnitude : values) {
        for (float value : {magnitude, -magnitude}) {
            ASSERT_EQ(FormatResult(value), FormatResultExact(value)) << std::hexfloat << value;
            ++checked;
        }
    }
    EXPECT_GT(checked, 600000);
}

// Short numbers are read without strtold; the value must be strtold's, correctly rounded,
// for every length of digits, place of the point and exponent, near and past the bounds.
TEST(ParseNumberText, ExactPathAgreesWithStrtold)
{
    std::uint32_t state = 2463534242u;
    auto next = [&](std::uint32_t bound) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % bound;
    };
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        if (next(3) == 0)
            text += next(2) ? "-" : "+";
        const std::uint32_t digits = 1 + next(24);
        const std::uint32_t point = next(digits + 2);
        for (std::uint32_t d = 0; d < digits; ++d) {
            if (d == point)
                text += '.';
            text += static_cast<char>('0' + (next(4) == 0 ? 0 : next(10)));
        }
        if (next(2)) {
            text += next(2) ? 'e' : 'E';
            text += std::to_string(static_cast<int>(next(80)) - 40);
        }
        const std::optional<long double> read = ParseNumberText(text, '.');
        ASSERT_TRUE(read.has_value()) << text;
        const long double expected = std::strtold(text.c_str(), nullptr);
        ASSERT_TRUE(*read == expected && std::signbit(*read) == std::signbit(expected)) << text;
    }
}

// A desktop program runs with the C library's numeric locale set from the user's
// settings: neither text rule may follow it.
TEST(NumberTexts, SameUnderEveryRegionalSetting)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"sv_SE.UTF-8", "en_GB.UTF-8", "C"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale << " is not generated (scripts/setup does it)";
        EXPECT_EQ(FormatResult(2.8204026f), "2.8204") << locale;
        EXPECT_EQ(FormatResult(-12.5f), "-12.5000") << locale;
        EXPECT_EQ(FormatResult(0.15625f), "0.1563") << locale;
        EXPECT_EQ(ReadNumber("0,13", ','), 0.13f) << locale;
        EXPECT_EQ(ReadNumber("1.5e-2", '.'), 0.015f) << locale;
        EXPECT_THROW(ReadNumber("0.13", ','), ConversionError) << locale;
    }
    std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
