#include "data/TSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QVariant>

#include <stdexcept>
#include <utility>
#include <vector>

#include "data/IniNotation.h"
#include "data/TFileWriter.h"

namespace {

// How long a change waits for another program holding the file's lock (as QSettings takes
// it); past that, or when the lock cannot be made at all (a full disk), it writes anyway,
// and the write reports what is wrong.
constexpr int kLockWaitMs = 5000;

QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The key's section ("" for General) and name.
std::pair<QString, QString> SplitKey(const QString& key)
{
    const qsizetype slash = key.indexOf(u'/');
    if (slash < 0)
        return {QString(), key};
    return {key.left(slash), key.mid(slash + 1)};
}

QString SectionName(QByteArrayView header)
{
    qsizetype close = header.indexOf(']');
    if (close < 0)
        close = header.size();
    const QByteArrayView name = header.sliced(1, close - 1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.sliced(1));
    return IniUnescapedKey(name);
}

// Just after the line end at or after End (the end of the data when there is none).
qsizetype AfterLineEnd(QByteArrayView data, qsizetype end)
{
    const qsizetype newline = data.indexOf('\n', end);
    return newline < 0 ? data.size() : newline + 1;
}

// Where a key stands in a file: every line that sets it, and the end of its section.
struct TFound {
    std::vector<TIniLine> Lines;  // in file order; the last one counts
    qsizetype SectionEnd = -1;    // after the last line of the key's section; -1 without one
};

// Data is the file without its byte order mark.
TFound Find(QByteArrayView data, const QString& key)
{
    const auto [section, name] = SplitKey(key);
    TFound found;
    QString current;
    bool inGeneral = true;  // lines before the first header belong to General
    qsizetype position = 0;
    TIniLine line;
    while (NextIniLine(data, position, line)) {
        const QByteArrayView text = data.sliced(line.Start, line.Length);
        if (text.startsWith('[')) {
            current = SectionName(text);
            inGeneral = false;
            if (current == section)
                found.SectionEnd = position;
            continue;
        }
        if ((inGeneral ? QString() : current) != section)
            continue;
        found.SectionEnd = position;
        if (line.Equals >= 0 && IniUnescapedKey(data.sliced(line.Start, line.Equals - line.Start).trimmed()) == name)
            found.Lines.push_back(line);
    }
    return found;
}

QByteArrayView WithoutMark(const QByteArray& contents)
{
    QByteArrayView data(contents);
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    return data;
}

QVariant Value(const QByteArray& contents, const QString& key)
{
    const QByteArrayView data = WithoutMark(contents);
    const TFound found = Find(data, key);
    if (found.Lines.empty())
        return {};
    const TIniLine& line = found.Lines.back();
    const qsizetype valueStart = line.Equals + 1;
    return IniValue(data.sliced(valueStart, line.Start + line.Length - valueStart));
}

}  // namespace

TSettingsFile TSettingsFile::Program()
{
    return TSettingsFile(
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vilo"), QStringLiteral("vilo"))
            .fileName());
}

TSettingsFile::TSettingsFile(QString Path) : FPath(std::move(Path)) {}

QString TSettingsFile::Text(const QString& Key) const
{
    QFile file(FPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Value(file.readAll(), Key).toString();
}

QStringList TSettingsFile::List(const QString& Key) const
{
    QFile file(FPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Value(file.readAll(), Key).toStringList();
}

void TSettingsFile::SetText(const QString& Key, const QString& Value)
{
    SetEncoded(Key, IniEncodedText(Value));
}

void TSettingsFile::SetList(const QString& Key, const QStringList& Value)
{
    SetEncoded(Key, IniEncodedList(Value));
}

void TSettingsFile::SetEncoded(const QString& Key, const QByteArray& Encoded)
{
    const auto fail = [&](const QString& reason) {
        throw std::runtime_error(
            QStringLiteral("Cannot write the settings file '%1': %2").arg(Shown(FPath), reason).toStdString());
    };
    const QFileInfo info(FPath);
    QDir().mkpath(info.absolutePath());
    QLockFile lock(FPath + QStringLiteral(".lock"));
    lock.tryLock(kLockWaitMs);

    // The file read under the lock, so that another program's change in between is kept.
    QByteArray contents;
    QFile file(FPath);
    if (file.open(QIODevice::ReadOnly)) {
        contents = file.readAll();
        if (file.error() != QFileDevice::NoError)
            fail(file.errorString());
    } else if (info.exists()) {
        fail(file.errorString());  // writing would lose what it holds
    }
    const qsizetype mark = contents.size() - WithoutMark(contents).size();
    const QByteArrayView data = WithoutMark(contents);
    const TFound found = Find(data, Key);
    const auto [section, name] = SplitKey(Key);
    const QByteArray line = IniEscapedKey(name) + '=' + Encoded;

    QByteArray result = contents;
    if (!found.Lines.empty()) {
        // The last setting is replaced; earlier ones, which it overrode, go.
        for (auto it = found.Lines.rbegin(); it != found.Lines.rend(); ++it) {
            const qsizetype start = mark + it->Start;
            if (it == found.Lines.rbegin())
                result.replace(start, it->Length, line);
            else
                result.remove(start, mark + AfterLineEnd(data, it->Start + it->Length) - start);
        }
    } else if (found.SectionEnd >= 0) {
        const qsizetype at = AfterLineEnd(data, found.SectionEnd);
        QByteArray inserted = line + '\n';
        if (at == data.size() && !data.isEmpty() && !data.endsWith('\n'))
            inserted.prepend('\n');
        result.insert(mark + at, inserted);
    } else {
        if (!result.isEmpty() && !result.endsWith('\n'))
            result += '\n';
        if (!data.isEmpty())
            result += '\n';
        result +=
            '[' + (section.isEmpty() ? QByteArrayLiteral("General") : IniEscapedKey(section)) + "]\n" + line + '\n';
    }
    try {
        TFileWriter::WriteWhole(FPath, result);
    } catch (const TWriteError& error) {
        fail(error.Reason());
    }
}
