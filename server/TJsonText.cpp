/*
 * Appends JSON tokens to one byte buffer, and FFirst decides whether a comma goes before the next
 * name or value. Every opening, name and value calls Comma first. Openings and names then set
 * FFirst, so their first content takes no comma, and closings clear it, so a sibling that follows
 * does.
 */
#include "server/TJsonText.h"

void TJsonText::Comma()
{
    // Trace: BeginObject writes "{"; Name("a") writes "a" quoted plus ':' with no comma; Text("x")
    // adds "x" quoted and clears FFirst; a second Name then starts with ','.
    if (!FFirst)
        FBytes += ',';
    FFirst = false;
}

void TJsonText::Escaped(std::string_view Utf8)
{
    static const char hex[] = "0123456789abcdef";
    FBytes += '"';
    std::size_t run = 0;  // the start of the characters that need no escape
    for (std::size_t i = 0; i < Utf8.size(); ++i) {
        const auto u = static_cast<unsigned char>(Utf8[i]);
        // Bytes from 0x20 up, other than quote and backslash, are copied unchanged in runs, so
        // UTF-8 sequences and DEL pass through as they are.
        if (u >= 0x20 && u != '"' && u != '\\')
            continue;
        FBytes.append(Utf8.data() + run, static_cast<qsizetype>(i - run));
        run = i + 1;
        switch (u) {
            case '"':
                FBytes += "\\\"";
                break;
            case '\\':
                FBytes += "\\\\";
                break;
            case '\b':
                FBytes += "\\b";
                break;
            case '\f':
                FBytes += "\\f";
                break;
            case '\n':
                FBytes += "\\n";
                break;
            case '\r':
                FBytes += "\\r";
                break;
            case '\t':
                FBytes += "\\t";
                break;
            default: {
                const char code[] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xf]};
                FBytes.append(code, sizeof code);
            }
        }
    }
    // Flushes the run after the last escaped byte, or the whole text when nothing needed escaping.
    FBytes.append(Utf8.data() + run, static_cast<qsizetype>(Utf8.size() - run));
    FBytes += '"';
}

TJsonText& TJsonText::BeginObject()
{
    Comma();
    FBytes += '{';
    FFirst = true;
    return *this;
}

TJsonText& TJsonText::EndObject()
{
    FBytes += '}';
    FFirst = false;
    return *this;
}

TJsonText& TJsonText::BeginArray()
{
    Comma();
    FBytes += '[';
    FFirst = true;
    return *this;
}

TJsonText& TJsonText::EndArray()
{
    FBytes += ']';
    FFirst = false;
    return *this;
}

TJsonText& TJsonText::Name(std::string_view Name)
{
    Comma();
    Escaped(Name);
    FBytes += ':';
    // The value that follows takes no comma of its own.
    FFirst = true;
    return *this;
}

TJsonText& TJsonText::Text(const QString& Value)
{
    const QByteArray utf8 = Value.toUtf8();
    return Text(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

TJsonText& TJsonText::Text(std::string_view Utf8)
{
    Comma();
    Escaped(Utf8);
    return *this;
}

TJsonText& TJsonText::Null()
{
    Comma();
    FBytes += "null";
    return *this;
}
