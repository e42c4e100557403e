// Number cells as text: written with the caller's decimal separator, read with the
// calculation's number grammar, so a cell's text always reads back to its value.
#pragma once

#include <QString>

#include <optional>
#include <string>

// Shortest text that reads back to exactly ValueD: ASCII digits, '-', 'E' exponent,
// no grouping, the given separator ('.' or ','). Not finite values give "INF"/"-INF"/"NAN".
QString FormatNumberText(double ValueD, char decimalSeparator);

// The same for a single-precision value: the shortest text that the number rule
// (ReadNumber with the same separator) reads back to exactly ValueF.
QString FormatFloatText(float ValueF, char decimalSeparator);

// The correctly rounded double of a text in the calculation's number grammar with the
// given separator; no value when the text does not match or lies beyond double range.
std::optional<double> ParseNumberCellText(const QString& text, char decimalSeparator);

// Text with its decimal point (the first '.') as Separator; Text when it has none.
void UseDecimalSeparator(std::string& Text, char Separator);
