/*
 * Reads and writes the INI notation of QSettings as raw bytes. NextIniLine cuts a buffer into
 * logical lines and marks the first unquoted '=' as an absolute index into that buffer. The bytes
 * on either side can go through IniUnescapedKey and IniValue; IniValue runs UnescapedValue to undo
 * escapes and quotes, then ToVariant to map the "@" forms onto a QVariant. Writing goes the other
 * way: VariantText adds the "@" forms, and AppendEscaped adds escapes and quotes that
 * UnescapedValue removes again. The functions keep no state between calls.
 */
#include "data/IniNotation.h"

namespace {

bool IsSpace(char c)
{
    // Space plus the ASCII controls from tab to carriage return, so line ends count as space when
    // a line's start is sought.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsSpecial(char c)
{
    // The only bytes NextIniLine stops at; every other byte, UTF-8 sequences included, is passed
    // over one step at a time.
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a byte that is no digit, which is what ends a numeric escape in UnescapedValue.
    return -1;
}

int OctValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

}  // namespace

bool NextIniLine(QByteArrayView data, qsizetype& position, TIniLine& line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    // Reset on each call, so a line without '=' reports -1 and not the previous line's index.
    line.Equals = -1;
    line.Start = position;
    // Leading space and blank lines are skipped, so Start lands on the line's first visible byte.
    while (line.Start < size && IsSpace(data[line.Start]))
        ++line.Start;
    qsizetype i = line.Start;
    while (i < size) {
        char c = data[i];
        if (!IsSpecial(c)) {
            ++i;
            continue;
        }
        ++i;
        if (c == '=') {
            if (!inQuotes && line.Equals == -1)
                line.Equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            // A line end as the very first byte of the line is dropped from it by moving Start
            // past it.
            if (i == line.Start + 1) {
                ++line.Start;
            } else if (!inQuotes) {
                // Step back so Position stays on the line end, which the next call skips as space;
                // for "a=1\nb=2" the first call gives Start 0, Length 3, Equals 1 and leaves
                // Position at 3.
                --i;
                break;
            }
        } else if (c == '\\') {
            // The byte after a backslash never counts as special; when it is a line end, a CR LF
            // or LF CR pair is taken whole, so the logical line goes on.
            if (i < size) {
                c = data[i++];
                if (i < size && ((c == '\n' && data[i] == '\r') || (c == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            // Inside quotes a line end or ';' belongs to the line.
            inQuotes = !inQuotes;
        } else {  // ';' starts a comment, which runs to the end of the line
            // A comment at the line's start is passed over with the space after it, and the line
            // is sought again from there.
            if (i == line.Start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && IsSpace(data[i]))
                    ++i;
                line.Start = i;
            } else if (!inQuotes) {
                // A ';' later in the line ends it outside quotes; Position is left on the ';', so
                // the next call finds it at a line start and skips the comment.
                --i;
                break;
            }
        }
    }
    position = i;
    line.Length = i - line.Start;
    // Only space and comments left give length 0, which signals that the data is used up.
    return line.Length > 0;
}

QByteArray IniEscapedKey(const QString& key)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray result;
    for (const QChar qc : key) {
        uint c = qc.unicode();
        // '/' is written as a backslash, the spelling IniUnescapedKey turns back into '/'.
        if (c == '/') {
            result += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   c == '.') {
            result += char(c);
        } else if (c <= 0xFF) {
            // Other Latin-1 characters take two upper-case hex digits, as a space becomes "%20".
            result += '%';
            result += hex[c / 16];
            result += hex[c % 16];
        } else {
            // Four digits per UTF-16 unit, as U+20AC becomes "%U20AC".
            result += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                result += hex[(c >> shift) & 0xF];
        }
    }
    return result;
}

QString IniUnescapedKey(QByteArrayView key)
{
    // Decoding UTF-8 first means escapes are read over characters, not bytes.
    const QString decoded = QString::fromUtf8(key);
    QString result;
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar c = decoded[i];
        if (c == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        // A '%' as the last character has no digits after it and is kept.
        if (c != u'%' || i == decoded.size() - 1) {
            result += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded[first] == u'U') {
            ++first;
            digits = 4;
        }
        bool ok = first + digits <= decoded.size();
        // Too few characters left, or a character that is no hex digit, makes the escape fail.
        const ushort code = ok ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
        // A failed escape keeps the '%' and resumes at the next character, so "%zz" and "%U1" come
        // through unchanged.
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

namespace {

// limit protects the part of the text that came from escapes or a closing quote, so an escaped tab
// survives the chop.
void ChopTrailingSpaces(QString& text, qsizetype limit)
{
    qsizetype n = text.size();
    while (n > limit && (text[n - 1] == u' ' || text[n - 1] == u'\t'))
        --n;
    text.truncate(n);
}

// A value's text: one string, or a list when it holds a comma outside quotes.
struct TRawValue {
    bool IsList = false;
    QString Text;
    QStringList List;
};

TRawValue UnescapedValue(QByteArrayView text)
{
    TRawValue value;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    const qsizetype size = text.size();
    const auto skipSpaces = [&] {
        while (i < size && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipSpaces();
    qsizetype chopLimit = 0;
    // Example: ` a , "b ,c" ` gives the list "a" and "b ,c".
    while (i < size) {
        const char c = text[i];
        if (c == '\\') {
            // A backslash as the last byte is dropped.
            if (++i >= size)
                break;
            const char e = text[i++];
            static const char simple[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                             {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                             {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool done = false;
            for (const auto& pair : simple) {
                if (e == pair[0]) {
                    value.Text += QLatin1Char(pair[1]);
                    done = true;
                    break;
                }
            }
            // An octal escape has its first digit in e; "\x" counts only when a hex digit follows.
            // Digits are read until a non-digit, so "\101" and "\x41" both give 'A' (1*64+0*8+1 =
            // 65).
            if (!done && (e == 'x' || OctValue(e) >= 0) && (e != 'x' || (i < size && HexValue(text[i]) >= 0))) {
                const bool hex = e == 'x';
                char16_t code = hex ? 0 : char16_t(OctValue(e));
                for (int digit = 0; i < size && (digit = hex ? HexValue(text[i]) : OctValue(text[i])) >= 0; ++i)
                    code = char16_t((code << (hex ? 4 : 3)) + digit);
                value.Text += QChar(code);
            } else if (!done && (e == '\n' || e == '\r')) {  // a value carried over to the next line
                // The other half of a CR LF or LF CR pair is skipped too; the line break adds no
                // character.
                if (i < size && (text[i] == '\n' || text[i] == '\r') && text[i] != e)
                    ++i;
            }  // any other escaped character stands for nothing
            // Characters that came from escapes are never chopped as trailing space.
            chopLimit = value.Text.size();
        } else if (c == '"') {
            ++i;
            // Once any quote has been seen in an element, that element is not chopped at all.
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = value.Text.size();
            }
        } else if (c == ',' && !inQuotes) {
            // Outside quotes a comma closes one element and starts the next.
            if (!quoted)
                ChopTrailingSpaces(value.Text, chopLimit);
            value.IsList = true;
            value.List.append(value.Text);
            value.Text.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
        } else {
            qsizetype j = i + 1;
            // Plain bytes run up to the next backslash, quote or comma; these are ASCII, so no
            // UTF-8 sequence is split. A comma inside quotes is copied here as well.
            while (j < size && text[j] != '\\' && text[j] != '"' && text[j] != ',')
                ++j;
            value.Text += QString::fromUtf8(text.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        ChopTrailingSpaces(value.Text, chopLimit);
    // Without a comma the value stays a single text.
    if (value.IsList)
        value.List.append(value.Text);
    return value;
}

QVariant StringToVariant(const QString& text)
{
    // "@ByteArray(" is 11 characters and "@String(" 8; sliced() skips them before the closing ')'
    // is chopped.
    if (text.startsWith(u'@')) {
        if (text.endsWith(u')')) {
            if (text.startsWith(QLatin1String("@ByteArray(")))
                return QVariant(QStringView(text).sliced(11).chopped(1).toLatin1());
            if (text.startsWith(QLatin1String("@String(")))
                return QVariant(QStringView(text).sliced(8).chopped(1).toString());
            if (text == QLatin1String("@Invalid()"))
                return {};
            if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime(")) ||
                text.startsWith(QLatin1String("@Rect(")) || text.startsWith(QLatin1String("@Size(")) ||
                text.startsWith(QLatin1String("@Point(")))
                return {};  // kinds this program never keeps here
        }
        // "@@" stands for a text that began with one '@'; any other text starting with '@' is kept
        // as it is.
        if (text.startsWith(QLatin1String("@@")))
            return QVariant(text.mid(1));
    }
    return QVariant(text);
}

QVariant ToVariant(const TRawValue& raw)
{
    if (!raw.IsList)
        return StringToVariant(raw.Text);
    // A list stays a QStringList only while each element is plain or starts "@@"; ["@@x", "y"]
    // gives "@x" and "y", while ["@Invalid()", "y"] becomes a QVariantList of an invalid value and
    // "y".
    bool plain = true;
    QStringList texts = raw.List;
    for (QString& text : texts) {
        if (!text.startsWith(u'@'))
            continue;
        // A lone "@" also counts as not plain.
        if (text.size() < 2 || text[1] != u'@') {
            plain = false;
            break;
        }
        text.remove(0, 1);
    }
    if (plain)
        return texts;
    QVariantList variants;
    for (const QString& text : raw.List)
        variants.append(StringToVariant(text));
    return variants;
}

// A text as QSettings keeps it: "@" doubled at the start, a NUL inside @String().
QString VariantText(const QString& value)
{
    // The NUL check comes first, so a text with a NUL and a leading '@' goes inside @String()
    // undoubled, which StringToVariant reads back unchanged.
    if (value.contains(QChar::Null))
        return QStringLiteral("@String(") + value + u')';
    if (value.startsWith(u'@'))
        return u'@' + value;
    return value;
}

void AppendEscaped(const QString& text, QByteArray& out)
{
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeHexDigit = false;  // after a numeric escape, which would take the digit
    qsizetype run = 0;            // start of the characters copied as UTF-8
    const auto flush = [&](qsizetype end) {
        if (end > run)
            out += QStringView(text).sliced(run, end - run).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // These are not escaped but make the whole text quoted.
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        const bool hexDigit = c < 0x80 && HexValue(char(c)) >= 0;
        // Controls, quotes and backslashes are escaped; everything else, non-ASCII included, is
        // copied in runs as UTF-8.
        const bool special = c <= 0x1F || c == '"' || c == '\\' || (escapeHexDigit && hexDigit);
        if (!special) {
            escapeHexDigit = false;
            continue;
        }
        flush(i);
        run = i + 1;
        // The reader keeps taking digits after "\0" or "\x..", so a following hex digit is itself
        // written as "\x.." and the flag stays set; NUL then "12" gives "\0\x31\x32".
        if (escapeHexDigit && hexDigit) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
            case '\0':
                out += "\\0";
                escapeHexDigit = true;
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            case '"':
            case '\\':
                out += '\\';
                out += char(c);
                break;
            default:
                // Other controls take a hex escape, as 0x1B becomes "\x1b".
                out += "\\x" + QByteArray::number(c, 16);
                escapeHexDigit = true;
                break;
        }
    }
    flush(text.size());
    // Quotes also guard a leading or trailing space, which the reader would skip or chop; start is
    // where this text begins in out, so earlier list elements are not looked at, and an empty text
    // gets no quotes.
    if (needsQuotes || (start < out.size() && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

}  // namespace

QVariant IniValue(QByteArrayView Text)
{
    return ToVariant(UnescapedValue(Text));
}

QByteArray IniEncodedText(const QString& Text)
{
    QByteArray out;
    AppendEscaped(VariantText(Text), out);
    return out;
}

QByteArray IniEncodedList(const QStringList& Texts)
{
    // An empty list and a list of one empty text must differ: @Invalid() reads back as no
    // value, whose list is empty.
    if (Texts.isEmpty())
        return QByteArrayLiteral("@Invalid()");
    QByteArray out;
    for (qsizetype i = 0; i < Texts.size(); ++i) {
        // The space after each comma is skipped again by the reader.
        if (i > 0)
            out += ", ";
        AppendEscaped(VariantText(Texts[i]), out);
    }
    return out;
}
