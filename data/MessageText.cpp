/*
 * Builds text for messages: EscapedText escapes the characters NeedsMessageEscape flags, and
 * EscapedExcerpt cuts such text to a length without splitting an escape or a surrogate pair. The
 * remaining functions word binary data and file kinds.
 */
#include "data/MessageText.h"

#include <sys/stat.h>

#include "calc/messagetext.h"

QString EscapedText(const QString& Text)
{
    // When nothing needs escaping the text comes back as it is, backslashes undoubled.
    bool needed = false;
    for (QChar c : Text)
        needed = needed || NeedsMessageEscape(c.unicode());
    if (!needed)
        return Text;
    QString escaped;
    escaped.reserve(Text.size() + 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        // A whole surrogate pair is copied before NeedsMessageEscape is asked, so only a lone
        // surrogate reaches it.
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
    const QString escaped = EscapedText(Text);
    if (escaped.size() <= MaxCharacters)
        return escaped;
    // Cut between characters, and between escapes: never half of a pair or of "\u202e".
    const bool doubled = escaped != Text;  // backslashes are doubled only beside escapes
    QString excerpt;
    // Rebuilds piece by piece with EscapedText's rules, stopping before the first piece that would
    // pass MaxCharacters; MaxCharacters 5 and ten plain letters give five letters and "...", eight
    // characters.
    for (qsizetype i = 0; i < Text.size(); ++i) {
        QString piece = Text[i];
        if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate())
            piece += Text[++i];
        else if (Text[i] == u'\\' && doubled)
            piece = QStringLiteral("\\\\");
        else if (NeedsMessageEscape(Text[i].unicode()))
            piece = QString::fromStdString(MessageEscape(Text[i].unicode()));
        if (excerpt.size() + piece.size() > MaxCharacters)
            break;
        excerpt += piece;
    }
    return excerpt + QStringLiteral("...");
}

QString EscapedBytes(const QByteArray& Bytes)
{
    return QString::fromStdString(EscapedUtf8(std::string_view(Bytes.constData(), std::size_t(Bytes.size()))));
}

QString BinaryDataText(qsizetype Bytes)
{
    // Singular wording for exactly one byte.
    return Bytes == 1 ? QStringLiteral("(binary data, 1 byte)") : QStringLiteral("(binary data, %1 bytes)").arg(Bytes);
}

QString FileKindText(unsigned Mode)
{
    // Character and block devices share one wording; a mode matching no test is "a special file".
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
