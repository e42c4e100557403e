#include "data/MessageText.h"

#include <sys/stat.h>

namespace {

// Characters a message must not show raw: C0 and C1 controls and DEL, the line and
// paragraph separators, the marks and overrides that reorder text, and lone surrogates.
bool NeedsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f ||
           c == 0x061c || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || (c >= 0xd800 && c <= 0xdfff);
}

QString EscapeOf(char32_t c)
{
    switch (c) {
        case 0:
            return QStringLiteral("\\0");
        case '\t':
            return QStringLiteral("\\t");
        case '\n':
            return QStringLiteral("\\n");
        case '\r':
            return QStringLiteral("\\r");
        default:
            break;
    }
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

// Length of the valid UTF-8 sequence at p (1 to 4), 0 when the byte there starts none.
int Utf8Length(const unsigned char* p, qsizetype left, char32_t& code)
{
    const unsigned char lead = p[0];
    int length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (p[k] & 0x3f);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
        (length == 4 && (code < 0x10000 || code > 0x10ffff)))
        return 0;
    return length;
}

}  // namespace

QString EscapedText(const QString& Text)
{
    bool needed = false;
    for (QChar c : Text)
        needed = needed || NeedsEscape(c.unicode());
    if (!needed)
        return Text;
    QString escaped;
    escaped.reserve(Text.size() + 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            escaped += c;
            escaped += Text[++i];
        } else if (c == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (NeedsEscape(c.unicode())) {
            escaped += EscapeOf(c.unicode());
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString EscapedBytes(const QByteArray& Bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(Bytes.constData());
    bool needed = false;
    for (qsizetype i = 0; i < Bytes.size();) {
        char32_t code = 0;
        const int length = Utf8Length(data + i, Bytes.size() - i, code);
        if (length == 0 || NeedsEscape(code)) {
            needed = true;
            break;
        }
        i += length;
    }
    if (!needed)
        return QString::fromUtf8(Bytes);
    QString escaped;
    for (qsizetype i = 0; i < Bytes.size();) {
        char32_t code = 0;
        const int length = Utf8Length(data + i, Bytes.size() - i, code);
        if (length == 0) {
            escaped += QStringLiteral("\\x%1").arg(uint(data[i]), 2, 16, QLatin1Char('0'));
            ++i;
            continue;
        }
        if (code == '\\')
            escaped += QStringLiteral("\\\\");
        else if (NeedsEscape(code))
            escaped += EscapeOf(code);
        else
            escaped += QString::fromUtf8(Bytes.constData() + i, length);
        i += length;
    }
    return escaped;
}

QString BinaryDataText(qsizetype Bytes)
{
    return Bytes == 1 ? QStringLiteral("(binary data, 1 byte)") : QStringLiteral("(binary data, %1 bytes)").arg(Bytes);
}

QString FileKindText(unsigned Mode)
{
    if (S_ISDIR(Mode))
        return QStringLiteral("a directory");
    if (S_ISREG(Mode))
        return QStringLiteral("a file");
    if (S_ISFIFO(Mode))
        return QStringLiteral("a FIFO (named pipe)");
    if (S_ISSOCK(Mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return QStringLiteral("a device");
    if (S_ISLNK(Mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("a special file");
}
