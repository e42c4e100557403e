// A full disk for a test: a small tmpfs mounted in a mount namespace private to the test
// process (and the programs it starts), filled so that the next write of a byte fails with
// "No space left on device". Nothing of it is seen outside the test.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ViloTest {

// Moves the process into a mount namespace of its own whose mounts reach no other process.
// Call it first in main(), before a thread starts (a thread keeps the namespace it had).
// False when not root or not allowed; the tests that need it then skip.
inline bool EnterPrivateMounts()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

class TFullDisk {
public:
    // A tmpfs of SizeKiB at a fresh folder; IsMounted() tells whether it could be made.
    explicit TFullDisk(int SizeKiB = 1024)
    {
        const QByteArray options = "size=" + QByteArray::number(SizeKiB) + "k,mode=0755";
        FMounted = FDir.isValid() &&
                   ::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~TFullDisk()
    {
        if (FMounted)
            ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
    }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    bool IsMounted() const { return FMounted; }
    QString Path() const { return FDir.path(); }
    QString FilePath(const QString& Name) const { return FDir.filePath(Name); }

    // Takes every free byte with a filler file: big pieces first, then single bytes for
    // the last page. False when the disk never said it was full.
    bool Fill()
    {
        const int fd = ::open(QFile::encodeName(FilePath(FillerName())).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const char zeros[1 << 16] = {};
        bool full = false;
        for (std::size_t piece : {sizeof zeros, std::size_t(1)}) {
            for (;;) {
                const ssize_t written = ::write(fd, zeros, piece);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0) {
                    full = full || errno == ENOSPC;
                    break;
                }
            }
        }
        ::close(fd);
        return full;
    }

    // The names in the folder (the filler left out), so that a file left behind shows.
    QStringList Entries(const QString& Folder = {}) const
    {
        QStringList names =
            QDir(Folder.isEmpty() ? Path() : Folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        names.removeAll(FillerName());
        return names;
    }

private:
    static QString FillerName() { return QStringLiteral("filler"); }

    QTemporaryDir FDir;
    bool FMounted = false;
};

}  // namespace ViloTest
