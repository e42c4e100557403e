/*
 * Saves, loads and removes the conversion journal as a small line-based text file in the table
 * folder. Write builds the whole text, writes it to a ".new" file beside the journal, syncs it,
 * renames it into place and syncs the folder. Read accepts a journal only when its header, every
 * line and the closing end line are all understood; Remove deletes it. Names travel as lowercase
 * hexadecimal, so any bytes fit as one word on a space-separated line.
 */
#include "data/TConversionJournal.h"

#include "data/MessageText.h"
#include "data/TDatabaseError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The header Read requires on the first line; a journal with any other first line is refused.
constexpr char kFirstLine[] = "vilo old-format conversion 1";
// Read accepts only staging and backup folder names starting with these prefixes.
constexpr char kStagingPrefix[] = ".vilo-convert-";
constexpr char kBackupPrefix[] = "old-format-";

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Marked noreturn, so Read can end in Fail without a return statement.
[[noreturn]] void Fail(const QByteArray& folder, const QString& what)
{
    throw TDatabaseError(
        QStringLiteral("The conversion journal in the table directory '%1' %2").arg(EscapedBytes(folder), what));
}

// Names are kept as hexadecimal bytes: a name need not be UTF-8 and may hold spaces.
QByteArray Hex(const QByteArray& name)
{
    return name.toHex();
}

// Only lowercase hex digits, as toHex writes them, of even length are accepted; the decoded name
// must be a single folder entry: not empty, no '/', no NUL, not . or .., e.g. 612062 decodes to "a
// b".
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

void SyncFolder(const QByteArray& folder)
{
    // Syncing the folder makes a rename or unlink in it durable; when the folder cannot be opened
    // nothing is synced and no error is raised.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void TConversionJournal::Write(const QByteArray& Folder) const
{
    // Each line is a key followed by hexadecimal words; the closing end line is what tells Read
    // the journal was written in full.
    QByteArray text = QByteArray(kFirstLine) + '\n';
    text += QByteArray("state ") + (State == TState::Writing ? "writing" : "moving") + '\n';
    text += "staging " + Hex(Staging) + '\n';
    text += "backup " + Hex(Backup) + '\n';
    for (const QByteArray& name : Moves)
        text += "move " + Hex(name) + '\n';
    for (const auto& [staged, target] : Installs)
        text += "install " + Hex(staged) + ' ' + Hex(target) + '\n';
    text += "end\n";

    const QByteArray path = Folder + '/' + FileName;
    const QByteArray next = path + ".new";
    const int fd = ::open(next.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail(Folder, QStringLiteral("cannot be written (%1)").arg(SystemError()));
    qsizetype done = 0;
    // write may take fewer bytes than asked or be interrupted, so the loop goes on until all is
    // written; on a failure the partial .new file is removed.
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.constData() + done, std::size_t(text.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const QString why = SystemError();
            ::close(fd);
            ::unlink(next.constData());
            Fail(Folder, QStringLiteral("cannot be written (%1)").arg(why));
        }
        done += written;
    }
    // The file is synced before the rename so that, once it carries the journal's name, its
    // contents are on disk too.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(next.constData(), path.constData()) != 0) {
        const QString why = SystemError();
        ::unlink(next.constData());
        Fail(Folder, QStringLiteral("cannot be written (%1)").arg(why));
    }
    // The folder sync makes the rename itself survive a crash.
    SyncFolder(Folder);
}

bool TConversionJournal::Read(const QByteArray& Folder, TConversionJournal& Journal)
{
    const QByteArray path = Folder + '/' + FileName;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // Only a missing journal gives false; any other open error throws.
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        Fail(Folder, QStringLiteral("cannot be read (%1)").arg(SystemError()));
    }
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Reading stops at end of file, on an error, or once more than 1 MiB has been gathered; a
        // cut-off text then lacks its end line and is refused.
        if (got <= 0 || text.size() > (1 << 20))
            break;
        text.append(buffer, got);
    }
    ::close(fd);

    TConversionJournal journal;
    const QList<QByteArray> lines = text.split('\n');
    // Parsing goes on only while every line is understood; words[0] always exists because split
    // yields at least one part.
    bool complete = lines.value(0) == kFirstLine;
    bool hasState = false;
    for (qsizetype i = 1; complete && i < lines.size(); ++i) {
        const QList<QByteArray> words = lines[i].split(' ');
        const QByteArray& key = words[0];
        QByteArray a;
        QByteArray b;
        // At the end line Journal is assigned, and true is returned only with a state line and
        // both folder names carrying the conversion's prefixes; otherwise the loop ends and Fail
        // throws.
        if (key == "end" && words.size() == 1) {
            Journal = journal;
            // Only folders of a conversion's own are ever emptied or filled.
            if (hasState && journal.Staging.startsWith(kStagingPrefix) && journal.Backup.startsWith(kBackupPrefix))
                return true;
            break;
        }
        if (key == "state" && words.size() == 2 && (words[1] == "writing" || words[1] == "moving")) {
            journal.State = words[1] == "writing" ? TState::Writing : TState::Moving;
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
            complete = false;
        }
    }
    // Reached for a wrong header, an unknown or malformed line, a missing end line or bad
    // prefixes, so once the file is open Read either returns true or throws.
    Fail(Folder, QStringLiteral("('%1') cannot be understood; the files are as it left them").arg(FileName));
}

void TConversionJournal::Remove(const QByteArray& Folder)
{
    const QByteArray path = Folder + '/' + FileName;
    // A journal that is already gone is not an error, so Remove may be called again.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        Fail(Folder, QStringLiteral("cannot be removed (%1)").arg(SystemError()));
    SyncFolder(Folder);
}
