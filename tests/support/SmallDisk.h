// A small file system of the test's own to fill up as a disk fills: a tmpfs mounted in a
// private mount namespace, which the test process enters once, so that only it and the
// programs it starts ever see the mount. Needs root (the tests run as root here and in CI).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ViloTest {

class TSmallDisk {
public:
    // True when this process can mount a disk of its own: it runs as root and is now in a
    // private mount namespace. Call it first in main() or initTestCase(), before a thread
    // starts: a thread keeps the namespace it had.
    static bool Possible()
    {
        static const bool possible = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return possible;
    }

    // Mounts a tmpfs of Bytes at a fresh temporary folder.
    explicit TSmallDisk(qint64 Bytes) : FOwnFolder(std::make_unique<QTemporaryDir>())
    {
        Mount(FOwnFolder->isValid() ? FOwnFolder->path() : QString(), Bytes);
    }
    // Mounts a tmpfs of Bytes at Path (made when missing).
    TSmallDisk(const QString& Path, qint64 Bytes)
    {
        QDir().mkpath(Path);
        Mount(Path, Bytes);
    }
    ~TSmallDisk()
    {
        if (FMounted)
            ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    QString Path() const { return FPath; }
    QString FilePath(const QString& Name) const { return QDir(FPath).filePath(Name); }

    // Fills the disk with a file of its own ("filler", at its top) until only about
    // LeftBytes are free (in whole pages; with 0, down to the last byte, so that the next
    // write of a byte fails). False when the disk never said it was full.
    bool Fill(qint64 LeftBytes = 0)
    {
        const int fd = ::open(QFile::encodeName(FilePath(FillerName())).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const char pages[1 << 16] = {};
        qint64 size = 0;
        bool full = false;
        for (std::size_t piece : {sizeof pages, std::size_t(1)}) {
            for (;;) {
                const ssize_t written = ::write(fd, pages, piece);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0) {
                    full = full || errno == ENOSPC;
                    break;
                }
                size += written;
            }
            if (LeftBytes > 0)
                break;  // pages are fine when some room is to be left
        }
        const bool ok = full && (LeftBytes == 0 || ::ftruncate(fd, size > LeftBytes ? size - LeftBytes : 0) == 0);
        ::close(fd);
        return ok;
    }

    // The names in a folder of the disk (the filler left out), so that a file left behind shows.
    QStringList Entries(const QString& Folder = {}) const
    {
        QStringList names =
            QDir(Folder.isEmpty() ? FPath : Folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        names.removeAll(FillerName());
        return names;
    }

private:
    static QString FillerName() { return QStringLiteral("filler"); }

    void Mount(const QString& Path, qint64 Bytes)
    {
        FPath = Path;
        const QByteArray options = "size=" + QByteArray::number(Bytes) + ",mode=0755";
        FMounted = !Path.isEmpty() && Possible() &&
                   ::mount("tmpfs", QFile::encodeName(Path).constData(), "tmpfs", 0, options.constData()) == 0;
    }

    std::unique_ptr<QTemporaryDir> FOwnFolder;  // declared first: unmounted before it is removed
    QString FPath;
    bool FMounted = false;
};

}  // namespace ViloTest
