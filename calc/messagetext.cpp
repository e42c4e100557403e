/*
 * Quotes foreign text for messages: EscapedUtf8 walks the bytes with Utf8Length, which decodes one
 * well-formed UTF-8 sequence at a time, and sends each character through NeedsMessageEscape and
 * MessageEscape. A byte that starts no valid sequence becomes \xNN. A first pass stops at the
 * first invalid byte or character to escape; when it finds neither, the text is returned as is.
 */
#include "calc/messagetext.h"

#include <cstddef>

namespace {

// Length of the valid UTF-8 sequence at the start of Bytes (1 to 4) and its code point;
// 0 when the first byte starts none.
std::size_t Utf8Length(std::string_view bytes, char32_t& code)
{
    // Callers pass a non-empty view, since bytes[0] is read unchecked.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // Leads 0xc0, 0xc1 and those above 0xf4 are refused, as they could only start overlong or
    // out-of-range sequences.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, so its lead byte alone is escaped.
    if (bytes.size() < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3fu);
    }
    // Refuses overlong forms, encoded surrogates and code points beyond 0x10ffff: E0 80 80 decodes
    // to 0, below 0x800, and gives 0.
    if ((length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
        (length == 4 && (code < 0x10000 || code > 0x10ffff)))
        return 0;
    return length;
}

void AppendHex(std::string& out, unsigned value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    // Writes the most significant digit first: 0x1b with 2 digits takes shifts 4 then 0, giving
    // "1b".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out.push_back(hex[(value >> shift) & 15]);
}

}  // namespace

bool NeedsMessageEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f ||
           c == 0x061c || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || (c >= 0xd800 && c <= 0xdfff);
}

std::string MessageEscape(char32_t Code)
{
    switch (Code) {
        case 0:
            return "\\0";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        default:
            break;
    }
    std::string escape = Code < 0x100 ? "\\x" : "\\u";
    AppendHex(escape, static_cast<unsigned>(Code), Code < 0x100 ? 2 : 4);
    return escape;
}

std::string EscapedUtf8(std::string_view Bytes)
{
    bool needed = false;
    for (std::size_t i = 0; i < Bytes.size() && !needed;) {
        char32_t code = 0;
        const std::size_t length = Utf8Length(Bytes.substr(i), code);
        needed = length == 0 || NeedsMessageEscape(code);
        i += length;
    }
    if (!needed)
        return std::string(Bytes);
    std::string escaped;
    escaped.reserve(Bytes.size() + 16);
    for (std::size_t i = 0; i < Bytes.size();) {
        char32_t code = 0;
        const std::size_t length = Utf8Length(Bytes.substr(i), code);
        // Only one byte is consumed, so each following stray byte is judged and escaped on its
        // own.
        if (length == 0) {
            escaped += "\\x";
            AppendHex(escaped, static_cast<unsigned char>(Bytes[i]), 2);
            ++i;
            continue;
        }
        if (code == '\\')
            escaped += "\\\\";
        else if (NeedsMessageEscape(code))
            escaped += MessageEscape(code);
        else
            escaped.append(Bytes.substr(i, length));
        i += length;
    }
    return escaped;
}
