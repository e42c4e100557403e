#include "data/TFileWriter.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on a chain of links
// A temporary name keeps at most this much of the target's name, so that it fits the
// file system's limit of 255 bytes with its prefix and suffix.
constexpr qsizetype kKeptNameBytes = 200;

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Path with every symbolic link along its last part followed: writing a link's name writes
// the file it names, as an editor does, and leaves the link in place.
QByteArray Resolved(QByteArray path)
{
    for (int hops = 0; hops < kMostLinks; ++hops) {
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), buffer, sizeof buffer);
        if (length < 0 || length == ssize_t(sizeof buffer))
            return path;  // the open that follows reports why
        QByteArray target(buffer, length);
        if (!target.startsWith('/') && path.contains('/'))
            target = FolderOf(path) + '/' + target;
        path = target;
    }
    throw TWriteError(TFileWriter::SystemErrorText(ELOOP));
}

QByteArray TemporaryName(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1).left(kKeptNameBytes);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(8, 'x');
    for (char& c : suffix)
        c = digits[QRandomGenerator::global()->bounded(int(sizeof digits - 1))];
    return folder + '.' + name + ".vilo-" + suffix;
}

// write() to a FIFO whose reader has gone raises SIGPIPE, which would end the whole
// program; with the signal held back for the call the write fails with EPIPE instead.
// A reader that goes in the middle of a write raises it too, while the write returns
// what it did write: that one is taken as well, and the next write says EPIPE.
ssize_t WriteHoldingPipeSignal(int fd, const char* data, std::size_t size)
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t written = ::write(fd, data, size);
    const int code = errno;
    sigpending(&pending);
    if (!wasPending && sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = code;
    return written;
}

}  // namespace

TWriteError::TWriteError(const QString& Reason) : std::runtime_error(Reason.toStdString()) {}

QString TWriteError::Reason() const
{
    return QString::fromUtf8(what());
}

QString TFileWriter::SystemErrorText(int Code)
{
    // The system's English text whatever the user's language: the messages around it are
    // English too, and a translated half would read oddly.
    if (const char* text = ::strerrordesc_np(Code))
        return QString::fromUtf8(text);
    return QStringLiteral("System error %1").arg(Code);
}

void TFileWriter::SyncFolder(const QByteArray& Folder)
{
    const int fd = ::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw TWriteError(SystemErrorText(errno));
    // A file system that keeps nothing to synchronise says so with EINVAL.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int code = errno;
    ::close(fd);
    if (!synced)
        throw TWriteError(SystemErrorText(code));
}

TFileWriter::TFileWriter(const QByteArray& Path, TFifo Fifo) : FTarget(Resolved(Path))
{
    Open(Fifo);
}

TFileWriter::TFileWriter(const QString& Path, TFifo Fifo) : FTarget(Resolved(QFile::encodeName(Path)))
{
    Open(Fifo);
}

TFileWriter::~TFileWriter()
{
    Abandon();
}

void TFileWriter::Open(TFifo Fifo)
{
    if (FTarget.isEmpty())
        throw TWriteError(SystemErrorText(ENOENT));
    struct stat status {};
    const bool exists = ::stat(FTarget.constData(), &status) == 0;
    if (!exists && errno != ENOENT)
        throw TWriteError(SystemErrorText(errno));
    if (exists && S_ISDIR(status.st_mode))
        throw TWriteError(SystemErrorText(EISDIR));
    if (exists && S_ISSOCK(status.st_mode))
        throw TWriteError(QStringLiteral("It is a socket, which cannot be written as a file"));

    if (exists && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode))) {
        FDirect = true;
        const bool refuseWait = S_ISFIFO(status.st_mode) && Fifo == TFifo::Refuse;
        int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
        if (refuseWait)
            flags |= O_NONBLOCK;
        do {
            FFd = ::open(FTarget.constData(), flags);
        } while (FFd < 0 && errno == EINTR);
        if (FFd < 0 && refuseWait && errno == ENXIO)
            throw TWriteError(QStringLiteral("It is a FIFO (named pipe) that no program is reading from"));
        if (FFd < 0)
            throw TWriteError(SystemErrorText(errno));
        if (refuseWait)
            ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    if (exists && !S_ISREG(status.st_mode))
        throw TWriteError(QStringLiteral("It is not a regular file, a device or a FIFO"));
    // A file made read-only stays as it is, as it would for a program writing it in place;
    // the rename alone would not ask.
    if (exists && ::faccessat(AT_FDCWD, FTarget.constData(), W_OK, AT_EACCESS) != 0)
        throw TWriteError(SystemErrorText(errno));

    for (int attempt = 0; FFd < 0; ++attempt) {
        FTemporary = TemporaryName(FTarget);
        // A new file gets the usual permissions less the user's umask, as any program's.
        FFd = ::open(FTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (FFd < 0 && !(errno == EEXIST && attempt < 100) && errno != EINTR) {
            const int code = errno;
            FTemporary.clear();
            throw TWriteError(SystemErrorText(code));
        }
    }
    if (exists) {
        // The new file keeps the old one's owner (when allowed) and permissions.
        if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
            if (::fchown(FFd, status.st_uid, status.st_gid) != 0) {
                // Not ours to give away: the file becomes the writer's, as with any editor.
            }
        }
        if (::fchmod(FFd, status.st_mode & 07777) != 0)
            Fail(errno);
    }
}

void TFileWriter::Fail(int Code)
{
    const QString reason = SystemErrorText(Code);
    Abandon();
    FFailed = true;
    throw TWriteError(reason);
}

void TFileWriter::Write(QByteArrayView Data)
{
    if (FFd < 0)
        throw TWriteError(FFailed ? QStringLiteral("An earlier write failed") : QStringLiteral("The file is closed"));
    const char* next = Data.data();
    qsizetype left = Data.size();
    while (left > 0) {
        const std::size_t piece = std::size_t(std::min<qsizetype>(left, qsizetype(1) << 30));
        const ssize_t written = FDirect ? WriteHoldingPipeSignal(FFd, next, piece) : ::write(FFd, next, piece);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            Fail(errno);
        if (written == 0)
            Fail(ENOSPC);  // a device that takes nothing more is full
        next += written;
        left -= written;
    }
}

void TFileWriter::Commit()
{
    if (FFd < 0)
        throw TWriteError(FFailed ? QStringLiteral("An earlier write failed") : QStringLiteral("The file is closed"));
    if (::fsync(FFd) != 0) {
        // Terminals, pipes and memory devices have nothing to synchronise.
        if (!(FDirect && (errno == EINVAL || errno == EROFS || errno == ENOTSUP)))
            Fail(errno);
    }
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int code = errno;
        FFd = -1;
        if (!FTemporary.isEmpty())
            ::unlink(FTemporary.constData());
        FTemporary.clear();
        FFailed = true;
        throw TWriteError(SystemErrorText(code));
    }
    if (FDirect)
        return;

    // Never rename over what is not a regular file, even one that took the name meanwhile.
    struct stat status {};
    if (::lstat(FTarget.constData(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        ::unlink(FTemporary.constData());
        FTemporary.clear();
        FFailed = true;
        throw TWriteError(QStringLiteral("It is no longer a regular file"));
    }
    if (::rename(FTemporary.constData(), FTarget.constData()) != 0) {
        const int code = errno;
        ::unlink(FTemporary.constData());
        FTemporary.clear();
        FFailed = true;
        throw TWriteError(SystemErrorText(code));
    }
    FTemporary.clear();
    // The new name must outlive a power cut too; a folder that cannot promise it is
    // reported, since the file on disk may then still be the old one after a crash.
    SyncFolder(FolderOf(FTarget));
}

void TFileWriter::Abandon() noexcept
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (!FTemporary.isEmpty()) {
        ::unlink(FTemporary.constData());
        FTemporary.clear();
    }
}

void TFileWriter::WriteWhole(const QString& Path, QByteArrayView Data, TFifo Fifo)
{
    TFileWriter writer(Path, Fifo);
    writer.Write(Data);
    writer.Commit();
}
