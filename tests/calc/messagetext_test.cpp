// Texts as messages quote them: one line, in their own direction, never cut short.
#include <gtest/gtest.h>

#include <string>

#include "calc/messagetext.h"

TEST(EscapedUtf8, EscapesWhatWouldBreakAMessage)
{
    using namespace std::string_literals;
    const struct {
        std::string Bytes;
        std::string Shown;
    } cases[] = {
        {"", ""},
        {"Lund", "Lund"},
        {"C:\\tables", "C:\\tables"},  // a backslash alone is shown as it is
        {"G\xc3\xb6teborg \xe2\x88\x92 \xf0\x9f\x8f\xa0", "G\xc3\xb6teborg \xe2\x88\x92 \xf0\x9f\x8f\xa0"},
        {"Lund\0x"s, "Lund\\0x"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {"\xc2\x85 \xe2\x80\xa8 \xe2\x80\xae \xe2\x81\xa6 \xe2\x80\x8f", "\\x85 \\u2028 \\u202e \\u2066 \\u200f"},
        {"C:\\new\n", "C:\\\\new\\n"},  // once anything is escaped, backslashes are doubled
        // Bytes that are not UTF-8: a stray byte, a cut sequence, an overlong one, a surrogate.
        {"\xff", "\\xff"},
        {"a\xe2\x88", "a\\xe2\\x88"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapedUtf8(c.Bytes), c.Shown) << c.Shown;
}
