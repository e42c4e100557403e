// How a message quotes a text it did not write (a typed number, a name from a file): so
// that the message stays on its line, reads in its own direction and is never cut short.
#pragma once

#include <string>
#include <string_view>

// True for the characters a message must not show raw: C0 and C1 controls and DEL, the
// line and paragraph separators, the marks and overrides that reorder text, and
// surrogates (which valid text never holds alone).
bool NeedsMessageEscape(char32_t Code);

// The escape a message shows for such a character: \0, \t, \n, \r, \xNN or \uNNNN.
std::string MessageEscape(char32_t Code);

// Bytes meant as UTF-8 as a message quotes them: each character NeedsMessageEscape names
// escaped, each byte that is not part of valid UTF-8 as \xNN, and then every backslash
// doubled. Text with none of them is returned unchanged.
std::string EscapedUtf8(std::string_view Bytes);
