// The CSV dialects vilo-calc reads and writes: commas and decimal points as programs
// write them, semicolons and decimal commas as a spreadsheet saves under regional
// settings with a decimal comma, or tabs; the field separator is found in the header line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/NumberText.h"

struct TCsvDialect {
    char FieldSeparator = ',';
    char DecimalSeparator = '.';
    bool ByteOrderMark = false;  // UTF-8's, before the header, as some spreadsheets save
};

// The field separators a header line may use, in order of preference on a tie.
inline constexpr char CsvFieldSeparators[] = {',', ';', '\t'};

// The one of CsvFieldSeparators that occurs most often outside double quotes in Line, the
// first of them on a tie; none when Line holds none of them.
std::optional<char> DetectFieldSeparator(std::string_view Line);

// The decimal separator that goes with FieldSeparator: a comma with semicolons, else a
// full stop.
char MatchingDecimalSeparator(char FieldSeparator);

// The value of a field separator option: "," or "comma", ";" or "semicolon", "tab" or a tab
// character; none for anything else.
std::optional<char> ParseFieldSeparator(std::string_view Text);

// The value of a decimal separator option: "," or "."; none for anything else.
std::optional<char> ParseDecimalSeparator(std::string_view Text);

// Separator as a message names it in the plural: "commas", "semicolons", "tabs".
std::string SeparatorName(char Separator);

// The dialect of the output: Input's, except for the separators an option names; a field
// separator named alone brings its matching decimal separator.
TCsvDialect OutputDialect(const TCsvDialect& Input, std::optional<char> FieldSeparator,
                          std::optional<char> DecimalSeparator);
