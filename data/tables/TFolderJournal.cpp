/*
 * Keeps a change's journal as a small text file. Write renders a kind line, the state, the
 * hexadecimal staging and backup names, one line per move and per install, and a closing end line,
 * then hands the text to TFileWriter::WriteWhole. Read opens the file without blocking or
 * following links and reads little more than kMostBytes. It parses the text line by line and
 * returns a journal only when an end line closes a valid one; anything else throws the
 * not-understood error. Remove unlinks the journal and syncs the folder so the removal lasts.
 */
#include "data/tables/TFolderJournal.h"

#include "data/MessageText.h"
#include "data/tables/TDatabaseError.h"
#include "data/TFileWriter.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read takes a journal only when its first line equals one of these two exactly, and that line
// picks Kind.
constexpr char kConversionLine[] = "vilo old-format conversion 1";
constexpr char kReplacementLine[] = "vilo table replacement 1";
// A journal names a few dozen files; anything near this is not one.
constexpr qsizetype kMostBytes = 1 << 20;

// The message reads "The journal in the table directory '<folder>' " followed by what, which
// continues the sentence.
[[noreturn]] void Fail(const QByteArray& folder, const QString& what)
{
    throw TDatabaseError(QStringLiteral("The journal in the table directory '%1' %2").arg(EscapedBytes(folder), what));
}

// A failure to write or remove the journal, as the middle of a sentence.
[[noreturn]] void Refused(const QString& what)
{
    throw TDatabaseError(QStringLiteral("the journal '%1' %2").arg(QLatin1String(TFolderJournal::FileName), what));
}

[[noreturn]] void NotUnderstood(const QByteArray& folder)
{
    Fail(folder, QStringLiteral("('%1') cannot be understood; the files are as it left them")
                     .arg(QLatin1String(TFolderJournal::FileName)));
}

// Names are kept as hexadecimal bytes: a name need not be UTF-8 and may hold spaces.
QByteArray Hex(const QByteArray& name)
{
    return name.toHex();
}

// Accepts only lowercase hexadecimal of even length, as toHex writes it. A decoded name is refused
// if it is empty, holds '/' or a NUL, or is "." or "..", so no name can point outside its folder:
// "abc" fails on length, and "2f" decodes to "/" and is refused.
bool FromHex(const QByteArray& text, QByteArray& name)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    if (text.size() % 2 != 0)
        return false;
    name = QByteArray::fromHex(text);
    return !name.isEmpty() && !name.contains('/') && !name.contains('\0') && name != "." && name != "..";
}

const char* StateWord(TFolderJournal::TState state)
{
    switch (state) {
        case TFolderJournal::TState::Writing:
            return "writing";
        case TFolderJournal::TState::Moving:
            return "moving";
        case TFolderJournal::TState::Undoing:
            return "undoing";
    }
    return "";
}

}  // namespace

QByteArray TFolderJournal::StagingPrefix(TKind Kind)
{
    return Kind == TKind::Conversion ? QByteArrayLiteral(".vilo-convert-") : QByteArrayLiteral(".vilo-copy-");
}

QByteArray TFolderJournal::BackupPrefix(TKind Kind)
{
    return Kind == TKind::Conversion ? QByteArrayLiteral("old-format-") : QByteArrayLiteral(".vilo-replaced-");
}

void TFolderJournal::Write(const QByteArray& Folder) const
{
    // Lines follow a fixed order with end last; Read returns a journal only on reaching that line,
    // so a file that lost its end is never taken.
    QByteArray text = QByteArray(Kind == TKind::Conversion ? kConversionLine : kReplacementLine) + '\n';
    text += QByteArray("state ") + StateWord(State) + '\n';
    text += "staging " + Hex(Staging) + '\n';
    text += "backup " + Hex(Backup) + '\n';
    for (const QByteArray& name : Moves)
        text += "move " + Hex(name) + '\n';
    for (const auto& [staged, target] : Installs)
        text += "install " + Hex(staged) + ' ' + Hex(target) + '\n';
    text += "end\n";

    const QByteArray path = Folder + '/' + FileName;
    struct stat status {};
    // A missing file passes; a directory, link or other non-regular entry at the path is refused
    // before anything is written.
    if (::lstat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        Refused(QStringLiteral("cannot be written: it is %1, not a file").arg(FileKindText(status.st_mode)));
    try {
        TFileWriter::WriteWhole(QFile::decodeName(path), text);
    } catch (const TWriteError& error) {
        Refused(QStringLiteral("cannot be written (%1)").arg(error.Reason()));
    }
}

bool TFolderJournal::Read(const QByteArray& Folder, TFolderJournal& Journal)
{
    const QByteArray path = Folder + '/' + FileName;
    // Never left waiting on a FIFO, nor led elsewhere by a link.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    // No journal file means no change is in progress: this returns false, not an error.
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        Fail(Folder, QStringLiteral("cannot be read (%1)").arg(TFileWriter::SystemErrorText(errno)));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const QString why = TFileWriter::SystemErrorText(errno);
        ::close(fd);
        Fail(Folder, QStringLiteral("cannot be read (%1)").arg(why));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        Fail(Folder, QStringLiteral("cannot be read: '%1' is %2, not a file")
                         .arg(QLatin1String(FileName), FileKindText(status.st_mode)));
    }
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const QString why = TFileWriter::SystemErrorText(errno);
            ::close(fd);
            Fail(Folder, QStringLiteral("cannot be read (%1)").arg(why));
        }
        // The size test comes before the append, so text can pass kMostBytes by up to one buffer
        // before reading stops; a longer file is cut there and so lacks its end line.
        if (got == 0 || text.size() > kMostBytes)
            break;
        text.append(buffer, got);
    }
    ::close(fd);

    TFolderJournal journal;
    // An empty file splits into one empty line, which matches neither first line; Kind stays
    // Conversion unless the replacement line is seen.
    const QList<QByteArray> lines = text.split('\n');
    if (lines.value(0) == kReplacementLine)
        journal.Kind = TKind::Replacement;
    else if (lines.value(0) != kConversionLine)
        NotUnderstood(Folder);
    bool hasState = false;
    // Keys may come in any order. A repeated state, staging or backup line replaces the earlier
    // value, while move and install lines add in order. Any line that fails its key, word count or
    // hex check stops parsing.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> words = lines[i].split(' ');
        const QByteArray& key = words[0];
        QByteArray a;
        QByteArray b;
        // Lines after end are never read. An end with no state, or with a staging or backup name
        // lacking its kind's prefix, is not understood; an absent staging line leaves the name
        // empty, which fails the prefix check.
        if (key == "end" && words.size() == 1) {
            // Only folders of a change's own are ever emptied or filled.
            if (!hasState || !journal.Staging.startsWith(StagingPrefix(journal.Kind)) ||
                !journal.Backup.startsWith(BackupPrefix(journal.Kind)))
                break;
            Journal = journal;
            return true;
        }
        if (key == "state" && words.size() == 2 &&
            (words[1] == "writing" || words[1] == "moving" || words[1] == "undoing")) {
            journal.State = words[1] == "writing"  ? TState::Writing
                            : words[1] == "moving" ? TState::Moving
                                                   : TState::Undoing;
            hasState = true;
        } else if (key == "staging" && words.size() == 2 && FromHex(words[1], a)) {
            journal.Staging = a;
        } else if (key == "backup" && words.size() == 2 && FromHex(words[1], a)) {
            journal.Backup = a;
        } else if (key == "move" && words.size() == 2 && FromHex(words[1], a)) {
            journal.Moves << a;
        } else if (key == "install" && words.size() == 3 && FromHex(words[1], a) && FromHex(words[2], b)) {
            journal.Installs << qMakePair(a, b);
        } else {
            break;
        }
    }
    NotUnderstood(Folder);
}

void TFolderJournal::Remove(const QByteArray& Folder)
{
    const QByteArray path = Folder + '/' + FileName;
    // ENOENT counts as removed, so removing a journal already gone still syncs the folder and
    // succeeds.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        Refused(QStringLiteral("cannot be removed (%1)").arg(TFileWriter::SystemErrorText(errno)));
    try {
        TFileWriter::SyncFolder(Folder);
    } catch (const TWriteError& error) {
        Refused(QStringLiteral("cannot be removed for good (%1)").arg(error.Reason()));
    }
}
