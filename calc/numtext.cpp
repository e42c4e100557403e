// Reading typed numbers and writing results as text, independent of the C locale.
#include "calc/numtext.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

#include "calc/extended.h"
#include "calc/messagetext.h"
#include "calc/slab.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// strtold honours LC_NUMERIC, which a desktop program sets from the user's
// settings; the canonical text built below always uses '.', so parse it in "C".
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

}  // namespace

namespace {

std::optional<long double> ParseByStrtold(std::string_view text, char decimalSeparator)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    std::size_t end = n;
    while (end > i && text[end - 1] == ' ')
        --end;

    std::string canonical;
    canonical.reserve(end - i + 2);
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            canonical.push_back('-');
        ++i;
    }

    bool seenSeparator = false;
    bool seenMantissa = false;  // a digit or the separator
    std::string mantissa;
    for (; i < end; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            mantissa.push_back(c);
            seenMantissa = true;
        } else if (c == decimalSeparator && !seenSeparator) {
            mantissa.push_back('.');
            seenSeparator = true;
            seenMantissa = true;
        } else {
            break;
        }
    }
    if (!seenMantissa)
        return std::nullopt;
    // A lone separator reads as 0; "5." and ".5" are complete numbers.
    if (mantissa.front() == '.')
        mantissa.insert(mantissa.begin(), '0');
    if (mantissa.back() == '.')
        mantissa.push_back('0');
    canonical += mantissa;

    if (i < end && (text[i] == 'E' || text[i] == 'e')) {
        canonical.push_back('e');
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            canonical.push_back(text[i++]);
        bool exponentDigits = false;
        for (; i < end && IsDigit(text[i]); ++i) {
            canonical.push_back(text[i]);
            exponentDigits = true;
        }
        if (!exponentDigits)
            return std::nullopt;
    }
    if (i != end)
        return std::nullopt;

    return strtold_l(canonical.c_str(), nullptr, CLocale());
}

}  // namespace

namespace {

// Powers of ten that long double holds exactly (5^27 < 2^64).
constexpr int ExactPowers = 27;

long double PowerOfTen(int exponent)
{
    static const auto table = [] {
        std::array<long double, ExactPowers + 1> powers{};
        powers[0] = 1;
        for (int i = 1; i <= ExactPowers; ++i)
            powers[static_cast<std::size_t>(i)] = powers[static_cast<std::size_t>(i) - 1] * 10;
        return powers;
    }();
    return table[static_cast<std::size_t>(exponent)];
}

}  // namespace

std::optional<long double> ParseNumberText(std::string_view text, char decimalSeparator)
{
    // One pass over the grammar. Up to 19 significant digits and a decimal exponent of at
    // most 27 either way, the value is one correctly rounded operation on two exact long
    // doubles, as strtold gives it; anything else takes strtold.
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    std::size_t end = n;
    while (end > i && text[end - 1] == ' ')
        --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t mantissa = 0;
    int significant = 0;
    int scale = 0;  // decimal exponent contributed by the digits' places
    bool seenSeparator = false;
    bool seenMantissa = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            seenMantissa = true;
            if (mantissa == 0 && c == '0') {
                if (seenSeparator)
                    --scale;
                continue;
            }
            if (significant < 19) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
                ++significant;
                if (seenSeparator)
                    --scale;
            } else {
                significant = 99;  // too many digits for the exact path
            }
        } else if (c == decimalSeparator && !seenSeparator) {
            seenSeparator = true;
            seenMantissa = true;
        } else {
            break;
        }
    }
    if (!seenMantissa)
        return std::nullopt;
    int exponent = 0;
    bool exponentTooLong = false;
    if (i < end && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        bool exponentDigits = false;
        for (; i < end && IsDigit(text[i]); ++i) {
            exponentDigits = true;
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - '0');
            else
                exponentTooLong = true;
        }
        if (!exponentDigits)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != end)
        return std::nullopt;

    const int decimalExponent = exponent + scale;
    if (significant > 19 || exponentTooLong || decimalExponent > ExactPowers || decimalExponent < -ExactPowers)
        return ParseByStrtold(text, decimalSeparator);
    long double value = static_cast<long double>(mantissa);
    if (mantissa != 0)
        value = decimalExponent >= 0 ? value * PowerOfTen(decimalExponent) : value / PowerOfTen(-decimalExponent);
    return negative ? -value : value;
}

float ReadNumber(std::string_view text, char decimalSeparator)
{
    const std::optional<long double> value = ParseNumberText(text, decimalSeparator);
    if (!value)
        throw ConversionError("'" + EscapedUtf8(text) + "' is not a valid floating point value");
    return vilo::calc::Round(*value);
}

std::string FormatResult(float value)
{
    // |value| * 10000 is exact in double (24 + 14 significant bits < 53), and so is
    // splitting it into whole part and fraction: the rounding below decides on the exact
    // value, as the exact path does, for every magnitude whose whole part fits 64 bits.
    const double scaled = std::fabs(static_cast<double>(value)) * 10000.0;
    if (!(scaled < 1e18))
        return FormatResultExact(value);
    auto units = static_cast<std::uint64_t>(scaled);
    if (scaled - static_cast<double>(units) >= 0.5)
        ++units;

    // Digits from the right: four decimals, the point, then at least one whole digit.
    char buffer[32];
    char* const end = buffer + sizeof buffer;
    char* p = end;
    const auto fraction = static_cast<unsigned>(units % 10000);
    units /= 10000;
    p -= 5;
    p[0] = '.';
    p[1] = static_cast<char>('0' + fraction / 1000);
    p[2] = static_cast<char>('0' + fraction / 100 % 10);
    p[3] = static_cast<char>('0' + fraction / 10 % 10);
    p[4] = static_cast<char>('0' + fraction % 10);
    do {
        *--p = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    if (value < 0)
        *--p = '-';
    return std::string(p, end);
}

std::string FormatResultExact(float value)
{
    return FormatDecimals(value, 4, '.');
}

std::string FormatDecimals(float value, int decimals, char decimalSeparator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    decimals = decimals < 0 ? 0 : (decimals > 40 ? 40 : decimals);

    // Every float has a finite decimal expansion (at most 149 fraction digits), written
    // here exactly, so the rounding below decides on the exact value. to_chars follows no
    // locale: printf's decimal point would be the user's comma.
    char exact[400];
    const auto written = std::to_chars(exact, exact + sizeof exact, std::fabs(static_cast<double>(value)),
                                       std::chars_format::fixed, 160);
    const std::string digits(exact, written.ptr);
    const std::size_t point = digits.find('.');
    const std::size_t count = static_cast<std::size_t>(decimals);
    std::string kept = digits.substr(0, point) + digits.substr(point + 1, count);

    // Halves go away from zero: a next digit of 5 or more rounds the magnitude up.
    if (digits[point + 1 + count] >= '5') {
        std::size_t k = kept.size();
        while (k > 0) {
            --k;
            if (kept[k] == '9') {
                kept[k] = '0';
            } else {
                ++kept[k];
                break;
            }
            if (k == 0)
                kept.insert(kept.begin(), '1');
        }
    }

    std::string result = value < 0 ? "-" : "";
    result += kept.substr(0, kept.size() - count);
    if (count > 0) {
        result += decimalSeparator;
        result += kept.substr(kept.size() - count);
    }
    return result;
}
