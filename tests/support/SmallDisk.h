// A small file system of the test's own to fill up as a disk fills: a tmpfs mounted in a
// private mount namespace, which the test process enters once, so that only it and the
// programs it starts ever see the mount. Needs root (the tests run as root here and in CI).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ViloTest {

class TSmallDisk {
public:
    // True when this process can mount a disk of its own: it runs as root and is now in a
    // private mount namespace (entered at the first call, before the test starts threads).
    static bool Possible()
    {
        static const bool possible = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return possible;
    }

    // Mounts a tmpfs of Bytes at Path (made when missing); Mounted() says whether it worked.
    TSmallDisk(const QString& Path, qint64 Bytes) : FPath(QFile::encodeName(Path))
    {
        QDir().mkpath(Path);
        const QByteArray options = "size=" + QByteArray::number(Bytes);
        FMounted = Possible() && ::mount("tmpfs", FPath.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~TSmallDisk()
    {
        if (FMounted)
            ::umount2(FPath.constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return FMounted; }

    // Fills the disk with a file of its own ("filler", at its top) until only about
    // LeftBytes are free (in whole pages); false when it cannot.
    bool Fill(qint64 LeftBytes)
    {
        const QByteArray filler = FPath + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray page(4096, 'f');
        qint64 size = 0;
        for (;;) {
            const ssize_t written = ::write(fd, page.constData(), std::size_t(page.size()));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            size += written;
        }
        const bool full = errno == ENOSPC;
        const bool ok = full && ::ftruncate(fd, size > LeftBytes ? size - LeftBytes : 0) == 0;
        ::close(fd);
        return ok;
    }

private:
    QByteArray FPath;
    bool FMounted = false;
};

}  // namespace ViloTest
