/*
 * Reads one value from the engine's INI file without letting QSettings parse it. Value checks that
 * the file is a regular file of at most kMaxSettingsBytes, reads it and passes the bytes to
 * ParseValue. ParseValue walks the lines and tracks the current section, and each later match of
 * the key overwrites an earlier one. DecodedValue strips the surrounding quotes, undoes escapes
 * through Unescaped and removes the @ wrappers.
 */
#include "data/tables/TEngineSettings.h"

#include "data/MessageText.h"
#include "data/tables/TDatabaseError.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// A settings file is a few lines; anything this large is not one.
constexpr qint64 kMaxSettingsBytes = 1 << 20;

// At the front only spaces and tabs are cut; at the end a carriage return is cut too, so CRLF
// lines read like LF lines.
QByteArray Trimmed(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return text.mid(begin, end - begin);
}

// Section and key names: the settings format writes special characters as %XX.
QByteArray KeyName(const QByteArray& written)
{
    return QByteArray::fromPercentEncoding(Trimmed(written));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendCodeUnit(QByteArray& out, uint unit)
{
    // Only the low 16 bits are kept and written as one UTF-16 unit in UTF-8, so \x10041 gives the
    // same as \x41.
    out += QString(QChar(char16_t(unit & 0xffff))).toUtf8();
}

// The format's escapes; an unknown one is kept as written (a backslash in a
// hand-written path).
QByteArray Unescaped(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[i + 1];
        const char* const simple = "abfnrtv\"'?\\";
        const char* const meaning = "\a\b\f\n\r\t\v\"'?\\";
        // strchr also finds the terminating NUL, so next != '\0' keeps a backslash before a NUL
        // byte from matching it.
        if (const char* found = std::strchr(simple, next); found && next != '\0') {
            out += meaning[found - simple];
            ++i;
        } else if (next == 'x' && i + 2 < text.size() && HexValue(text[i + 2]) >= 0) {
            uint unit = 0;
            qsizetype k = i + 2;
            // Hex digits are taken greedily up to the first non-hex character: "\x41g" gives "Ag".
            for (; k < text.size() && HexValue(text[k]) >= 0; ++k)
                unit = (unit << 4) | uint(HexValue(text[k]));
            AppendCodeUnit(out, unit);
            i = k - 1;
        } else if (next >= '0' && next <= '7') {
            uint unit = 0;
            qsizetype k = i + 1;
            // Octal digits are also taken greedily, with no limit of three: "\101" gives "A".
            for (; k < text.size() && text[k] >= '0' && text[k] <= '7'; ++k)
                unit = (unit << 3) | uint(text[k] - '0');
            AppendCodeUnit(out, unit);
            i = k - 1;
        } else {
            // An unknown escape keeps its backslash, and the next character is copied on the next
            // pass, so "C:\dir" stays unchanged.
            out += c;
        }
    }
    return out;
}

QByteArray DecodedValue(const QByteArray& written)
{
    QByteArray value = Trimmed(written);
    // Quotes count only around the whole value, as the settings format writes them.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
        qsizetype close = -1;
        // Each escaped character is skipped, so a \" inside the value does not count as the
        // closing quote.
        for (qsizetype i = 1; i < value.size(); ++i) {
            if (value[i] == '\\') {
                ++i;
            } else if (value[i] == '"') {
                close = i;
                break;
            }
        }
        // The quotes are removed only when the first unescaped closing quote is the last byte; "a"
        // "b" keeps its quotes.
        if (close == value.size() - 1)
            value = value.mid(1, value.size() - 2);
    }
    value = Unescaped(value);
    // "@@" stands for a literal leading "@": "@@x" becomes "@x".
    if (value.startsWith("@@"))
        return value.mid(1);
    for (const QByteArray& wrapper : {QByteArrayLiteral("@String("), QByteArrayLiteral("@ByteArray(")})
        if (value.startsWith(wrapper) && value.endsWith(')'))
            return value.mid(wrapper.size(), value.size() - wrapper.size() - 1);
    return value;
}

}  // namespace

QString TEngineSettings::FilePath()
{
    // Asked of a settings object whose name no file has: one made for the engine's own
    // file would read it at once, and a FIFO put there would hang the start.
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("vilo-engine-path-probe"),
                          QStringLiteral("engine"));
    // The probe's file lies in its own organisation folder; going up two levels reaches the base
    // INI directory.
    const QString base = QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
    return base + QStringLiteral("/Vilo/engine.ini");
}

std::optional<QByteArray> TEngineSettings::Value(const QByteArray& Section, const QByteArray& Key)
{
    const QString path = FilePath();
    const QByteArray native = QFile::encodeName(path);
    const auto refuse = [&](const QString& why) {
        return TDatabaseError(QStringLiteral("The settings file '%1' of the database engine cannot be read: %2")
                                  .arg(EscapedText(path), why));
    };
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        // A missing file is not an error: the caller sees no value, as for a missing key.
        if (errno == ENOENT)
            return std::nullopt;
        throw refuse(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Opening a FIFO for reading would wait for a writer for ever.
    if (!S_ISREG(status.st_mode))
        throw refuse(QStringLiteral("it is %1, not a file").arg(FileKindText(status.st_mode)));
    if (status.st_size > kMaxSettingsBytes)
        throw refuse(QStringLiteral("it holds %1 bytes, far more than a settings file").arg(qint64(status.st_size)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw refuse(file.errorString());
    // Reading at most one byte past the limit bounds memory even if the file grew after stat.
    const QByteArray text = file.read(kMaxSettingsBytes + 1);
    if (file.error() != QFile::NoError)
        throw refuse(file.errorString());
    return ParseValue(text, Section, Key);
}

std::optional<QByteArray> TEngineSettings::ParseValue(const QByteArray& Text, const QByteArray& Section,
                                                      const QByteArray& Key)
{
    QByteArray text = Text;
    // Without this, a UTF-8 byte order mark would become part of the first section or key name.
    if (text.startsWith("\xef\xbb\xbf"))
        text.remove(0, 3);
    std::optional<QByteArray> value;
    QByteArray section;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = Trimmed(raw);
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            // Without a closing bracket, the rest of the line names the section.
            section = KeyName(line.mid(1, close < 0 ? -1 : close - 1));
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Keys are compared after trimming and percent decoding, so "Vilo%20Test" matches "Vilo
        // Test".
        if (equals < 0 || section != Section || KeyName(line.left(equals)) != Key)
            continue;
        value = DecodedValue(line.mid(equals + 1));
    }
    return value;
}
