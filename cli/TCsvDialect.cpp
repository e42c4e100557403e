/*
 * Detects, parses and names CSV separators for the command-line tool. It also works out the output
 * dialect from the input's dialect and any separator options given.
 */
#include "cli/TCsvDialect.h"

#include <array>
#include <cstddef>

std::optional<char> DetectFieldSeparator(std::string_view Line)
{
    std::array<std::size_t, std::size(CsvFieldSeparators)> counts{};
    bool quoted = false;
    for (const char c : Line) {
        // A quote character is never counted as a separator, and an unclosed quote hides the rest
        // of the line from the count.
        if (c == '"')
            quoted = !quoted;  // a doubled quote inside a field toggles twice
        if (quoted)
            continue;
        for (std::size_t i = 0; i < counts.size(); ++i)
            counts[i] += c == CsvFieldSeparators[i] ? 1 : 0;
    }
    std::optional<char> best;
    std::size_t most = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Strict > keeps the earlier separator on a tie and leaves best empty when every count is
        // 0. For example, "a;b,c;d" counts one comma and two semicolons and gives ';'.
        if (counts[i] > most) {
            most = counts[i];
            best = CsvFieldSeparators[i];
        }
    }
    return best;
}

char MatchingDecimalSeparator(char FieldSeparator)
{
    return FieldSeparator == ';' ? ',' : '.';
}

std::optional<char> ParseFieldSeparator(std::string_view Text)
{
    if (Text == "," || Text == "comma")
        return ',';
    if (Text == ";" || Text == "semicolon")
        return ';';
    if (Text == "\t" || Text == "tab")
        return '\t';
    return std::nullopt;
}

std::optional<char> ParseDecimalSeparator(std::string_view Text)
{
    // Returns the character itself, so Text must be exactly that one character.
    if (Text == "," || Text == ".")
        return Text.front();
    return std::nullopt;
}

std::string SeparatorName(char Separator)
{
    switch (Separator) {
        case ',':
            return "commas";
        case ';':
            return "semicolons";
        case '\t':
            return "tabs";
        default:
            // Any other character is quoted with 's added; for example, '|' gives "'|'s".
            return std::string("'") + Separator + "'s";
    }
}

TCsvDialect OutputDialect(const TCsvDialect& Input, std::optional<char> FieldSeparator,
                          std::optional<char> DecimalSeparator)
{
    TCsvDialect output = Input;
    if (FieldSeparator) {
        output.FieldSeparator = *FieldSeparator;
        // A named field separator also resets the decimal separator, and an explicit decimal
        // option overrides that afterwards. So ';' alone gives ',', while ';' with '.' gives '.'.
        output.DecimalSeparator = MatchingDecimalSeparator(*FieldSeparator);
    }
    if (DecimalSeparator)
        output.DecimalSeparator = *DecimalSeparator;
    return output;
}
