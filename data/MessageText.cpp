#include "data/MessageText.h"

#include <sys/stat.h>

#include "calc/messagetext.h"

QString EscapedText(const QString& Text)
{
    bool needed = false;
    for (QChar c : Text)
        needed = needed || NeedsMessageEscape(c.unicode());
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
        } else if (NeedsMessageEscape(c.unicode())) {
            escaped += QString::fromStdString(MessageEscape(c.unicode()));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString EscapedExcerpt(const QString& Text, qsizetype MaxCharacters)
{
    if (Text.size() <= MaxCharacters)
        return EscapedText(Text);
    // Whole characters only: a surrogate pair is never cut in two.
    qsizetype cut = MaxCharacters;
    if (cut > 1 && Text[cut - 1].isHighSurrogate())
        --cut;
    return EscapedText(Text.left(cut)) + QStringLiteral("...");
}

QString EscapedBytes(const QByteArray& Bytes)
{
    return QString::fromStdString(EscapedUtf8(std::string_view(Bytes.constData(), std::size_t(Bytes.size()))));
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
    return QStringLiteral("a special file");
}
