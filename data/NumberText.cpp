/*
 * Turns doubles and floats into the shortest text that reads back to the same value, and reads
 * cell text back into a correctly rounded double. Writing goes through std::to_chars in scientific
 * form, and LayOut rearranges those digits into plain or exponent notation. Reading first lets
 * ParseNumberText from the calculation's grammar accept or refuse the text, then rebuilds a plain
 * form that std::from_chars rounds exactly.
 */
#include "data/NumberText.h"

#include "calc/numtext.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Lays out shortest round-trip digits (to_chars' scientific form) like a general number
// format: plain digits for ordinary magnitudes, an exponent for very small or large ones.
QString LayOut(const std::string& scientific, char decimalSeparator)
{
    // to_chars in scientific form always writes an exponent, so ePos is found; stoi reads a signed
    // exponent such as "+02" or "-05".
    const auto ePos = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePos);
    const int exponent = std::stoi(scientific.substr(ePos + 1));

    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    // digits holds the significant digits with the point removed, e.g. "1.2345e+00" gives 12345
    // with exponent 0.
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    std::string text;
    // Exponents from -4 to 14 are written plainly, anything else as one digit, the rest after the
    // separator, then E and the exponent, e.g. 1e+20 gives 1E20.
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            const std::size_t intLength = static_cast<std::size_t>(exponent) + 1;
            // With no more digits than the integer part needs, zeros pad it: 1.5e+02 gives digits
            // 15 and intLength 3, so 150.
            if (digits.size() <= intLength) {
                text = digits + std::string(intLength - digits.size(), '0');
            } else {
                text = digits.substr(0, intLength) + decimalSeparator + digits.substr(intLength);
            }
        } else {
            // For a negative exponent, -exponent - 1 zeros follow the separator, e.g. 2.5e-03
            // gives 0.0025.
            text = std::string("0") + decimalSeparator + std::string(static_cast<std::size_t>(-exponent - 1), '0') +
                   digits;
        }
    } else {
        text = digits.substr(0, 1);
        if (digits.size() > 1)
            text += decimalSeparator + digits.substr(1);
        text += 'E' + std::to_string(exponent);
    }
    return QString::fromStdString(sign + text);
}

template <typename T>
QString FormatShortest(T value, char decimalSeparator)
{
    // NaN and infinity are caught first, so they get these spellings rather than to_chars' own.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char buffer[64];
    // With a format and no precision, to_chars writes the shortest digits that round-trip for T,
    // so a float keeps float digits, not those of its double widening.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return LayOut(std::string(buffer, result.ptr), decimalSeparator);
}

}  // namespace

QString FormatNumberText(double ValueD, char decimalSeparator)
{
    return FormatShortest(ValueD, decimalSeparator);
}

QString FormatFloatText(float ValueF, char decimalSeparator)
{
    return FormatShortest(ValueF, decimalSeparator);
}

std::optional<double> ParseNumberCellText(const QString& text, char decimalSeparator)
{
    const std::string utf8 = text.toStdString();
    const std::optional<long double> extended = ParseNumberText(utf8, decimalSeparator);
    if (!extended)
        return std::nullopt;

    // The grammar is checked; now the correctly rounded double from the same digits
    // (going through long double would round twice).
    std::string plain;
    std::size_t i = 0;
    // Spaces around the text and a leading sign are taken off; std::from_chars does not accept a
    // leading '+', and the sign is put back at the end.
    while (i < utf8.size() && utf8[i] == ' ')
        ++i;
    std::size_t end = utf8.size();
    while (end > i && utf8[end - 1] == ' ')
        --end;
    bool negative = false;
    if (i < end && (utf8[i] == '+' || utf8[i] == '-')) {
        negative = utf8[i] == '-';
        ++i;
    }
    std::string mantissa;
    std::string exponent;
    bool inExponent = false;
    bool anyDigit = false;
    // Splits at the first e or E and turns the caller's separator into the '.' from_chars expects,
    // e.g. "-1,5e+3" with ',' gives mantissa 1.5 and exponent +3, so -1500.
    for (; i < end; ++i) {
        const char c = utf8[i];
        if (!inExponent && (c == 'e' || c == 'E')) {
            inExponent = true;
            continue;
        }
        if (inExponent) {
            exponent += c;
        } else if (c == decimalSeparator) {
            mantissa += '.';
        } else {
            anyDigit = anyDigit || (c >= '0' && c <= '9');
            mantissa += c;
        }
    }
    // A mantissa with no digit gives zero, keeping the sign as -0.0.
    if (!anyDigit)
        return negative ? -0.0 : 0.0;
    std::string normal = mantissa;
    if (!exponent.empty()) {
        if (exponent[0] == '+')
            exponent.erase(0, 1);
        normal += 'e' + exponent;
    }
    double value = 0;
    const auto parsed = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // from_chars reports out of range for overflow and underflow alike; the long double tells them
    // apart: magnitude at least 1 means overflow, otherwise the tiny value is converted directly.
    if (parsed.ec == std::errc::result_out_of_range) {
        if (std::fabs(*extended) >= 1)
            return std::nullopt;                 // beyond double range
        value = static_cast<double>(*extended);  // underflow: zero or subnormal either way
    } else if (parsed.ec != std::errc() || parsed.ptr != normal.data() + normal.size()) {
        value = static_cast<double>(*extended);
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

void UseDecimalSeparator(std::string& Text, char Separator)
{
    if (Separator == '.')
        return;
    // Only the first '.' is replaced, so any later one stays.
    if (const std::size_t point = Text.find('.'); point != std::string::npos)
        Text[point] = Separator;
}
