// The file writer: a regular file is its old self or its new self whatever fails, and a
// device, FIFO or socket is never replaced by a regular file.
#include "data/TFileWriter.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using ViloTest::Contents;
using ViloTest::Put;

// The names in Folder, so that a temporary file left behind shows.
QStringList Entries(const QString& folder)
{
    // Hidden and system entries are listed too, and the names come sorted, so a temporary file of
    // any kind left behind makes the comparison with the expected list fail.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// lstat, not stat: a symbolic link reports its own type rather than its target's, which lets
// followsALinkAndKeepsIt see that the link survived. A failed lstat gives 0, which no S_IS test
// accepts.
mode_t ModeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

// Runs the write and returns the reason of the TWriteError it throws; any other exception passes
// through.
QString ReasonOf(const std::function<void()>& write)
{
    try {
        write();
    } catch (const TWriteError& error) {
        return error.Reason();
    }
    // A fixed text rather than an empty one, so a write that should have failed shows up as this
    // value in the QCOMPARE output.
    return QStringLiteral("(no error)");
}

// While it lives, the process obeys file modes even as root: the capability that overrides
// them is out of the effective set (and kept in the permitted one, to come back).
class TObeyFileModes {
public:
    TObeyFileModes()
    {
        // If the capabilities cannot be read, nothing is dropped and FDropped stays false, so the
        // destructor changes nothing and the test runs with the process's own rights.
        if (::syscall(SYS_capget, &FHeader, FSaved) != 0)
            return;
        // Version 3 of the interface uses two data words per set; both capabilities cleared here
        // are numbered below 32, so only word 0 changes.
        __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
        // Only the effective bits are cleared; the permitted set is copied unchanged, and that is
        // what lets the destructor raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_FOWNER));
        FDropped = ::syscall(SYS_capset, &FHeader, reduced) == 0;
    }
    // Restores the saved sets only if the drop succeeded, so a failed capset is not followed by a
    // second one.
    ~TObeyFileModes()
    {
        if (FDropped)
            ::syscall(SYS_capset, &FHeader, FSaved);
    }
    TObeyFileModes(const TObeyFileModes&) = delete;
    TObeyFileModes& operator=(const TObeyFileModes&) = delete;

private:
    // Pid 0 in the header names the calling thread.
    __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct FSaved[2]{};
    bool FDropped = false;
};

}  // namespace

class TFileWriterTest : public QObject {
    Q_OBJECT

private slots:
    void replacesARegularFileWholeKeepingItsPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("case.vilo"));
        Put(path, "old contents\n");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        // The mode check below shows that the new file carries the old 0640 bits rather than the
        // default mode of a fresh file.
        TFileWriter::WriteWhole(path, "new\n");
        QCOMPARE(Contents(path), QByteArray("new\n"));
        QCOMPARE(ModeOf(path) & 07777, mode_t(0640));
        // A single entry means no temporary file was left beside the target.
        QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("case.vilo")});

        // A new name, and a name long enough that the temporary one must be shortened.
        const QString fresh = dir.filePath(QString(250, u'n'));
        TFileWriter::WriteWhole(fresh, "x");
        QCOMPARE(Contents(fresh), QByteArray("x"));
        // Two entries: the first file and the long new name, with no temporary file left.
        QCOMPARE(Entries(dir.path()).size(), 2);
    }

    void leavesTheOldFileWhenNotCommittedOrAWriteFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        const QByteArray old = "a,b\n1,2\n";
        Put(path, old);
        {
            // The writer goes out of scope without Commit, so what it was given is dropped and the
            // file keeps its old bytes.
            TFileWriter writer(path);
            writer.Write("half a li");
        }
        QCOMPARE(Contents(path), old);
        QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("out.csv")});

        // A file size limit makes a write fail part-way, as a full disk does.
        const QString reason = ReasonOf([&] {
            struct rlimit saved {};
            ::getrlimit(RLIMIT_FSIZE, &saved);
            // Passing the size limit raises SIGXFSZ, whose default action ends the process; with
            // the signal ignored, the write fails with EFBIG instead, which gives the expected
            // reason.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = saved;
            // 4096 bytes: the first 3000-byte write fits, but the second would end at 6000 and
            // crosses the limit part-way.
            small.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &small);
            // The guard restores the limit and the handler when the lambda is left by the thrown
            // TWriteError, so later tests write without the limit.
            const auto restore = qScopeGuard([&] {
                ::setrlimit(RLIMIT_FSIZE, &saved);
                std::signal(SIGXFSZ, oldHandler);
            });
            TFileWriter writer(path);
            writer.Write(QByteArray(3000, 'x'));
            writer.Write(QByteArray(3000, 'y'));
            writer.Commit();
        });
        QCOMPARE(reason, QStringLiteral("File too large"));
        // After the failure the target still holds the old two lines.
        QCOMPARE(Contents(path), old);
        QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("out.csv")});
    }

    // A file made read-only is not replaced, though its folder would allow the rename.
    void keepsAFileMadeReadOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.vilo"));
        Put(path, "old");
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        {
            // Without this, a run as root could open the 0444 file for writing and the refusal
            // would go untested; the guard's scope ends before the checks below.
            const TObeyFileModes obey;
            QCOMPARE(ReasonOf([&] { TFileWriter::WriteWhole(path, "new"); }), QStringLiteral("Permission denied"));
        }
        QCOMPARE(Contents(path), QByteArray("old"));
        QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("kept.vilo")});
    }

    void followsALinkAndKeepsIt()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real.vilo"));
        const QString link = dir.filePath(QStringLiteral("link.vilo"));
        Put(target, "old");
        // The link holds a relative name, which resolves against the link's own folder.
        QVERIFY(QFile::link(QStringLiteral("real.vilo"), link));
        TFileWriter::WriteWhole(link, "new");
        // Still a link after the write: the target's contents changed, and the link was not
        // replaced by a regular file.
        QVERIFY(S_ISLNK(ModeOf(link)));
        QCOMPARE(Contents(target), QByteArray("new"));
    }

    void writesDevicesAndFifosDirectlyAndRefusesOthers()
    {
        // mknod of character devices needs root's privilege; without it the whole case is skipped.
        if (::geteuid() != 0)
            QSKIP("making device nodes needs root");
        QTemporaryDir dir;
        const QString null = dir.filePath(QStringLiteral("null"));
        const QString full = dir.filePath(QStringLiteral("full"));
        QVERIFY(::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        QVERIFY(::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);

        // The node named null takes any bytes and stays a character device instead of being
        // swapped for a regular file.
        TFileWriter::WriteWhole(null, "anything");
        QVERIFY(S_ISCHR(ModeOf(null)));
        // The node named full refuses the write, and the system's error comes back as the reason.
        QCOMPARE(ReasonOf([&] { TFileWriter::WriteWhole(full, "anything"); }),
                 QStringLiteral("No space left on device"));
        QVERIFY(S_ISCHR(ModeOf(full)));

        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // No reader: a window must not hang on it; a command line waits as a shell does.
        QCOMPARE(ReasonOf([&] { TFileWriter::WriteWhole(fifo, "x"); }),
                 QStringLiteral("It is a FIFO (named pipe) that no program is reading from"));
        QByteArray received;
        // Opening for reading blocks until the writer opens its end; readAll then reads until the
        // writer closes.
        std::thread reader([&] {
            QFile in(fifo);
            if (in.open(QIODevice::ReadOnly))
                received = in.readAll();
        });
        // TFifo::Wait blocks in the open until the reader appears; 100000 bytes exceed Linux's
        // default 64 KiB pipe buffer, so the write also waits for the reader to drain it.
        TFileWriter::WriteWhole(fifo, QByteArray(100000, 'f'), TFileWriter::TFifo::Wait);
        reader.join();
        QCOMPARE(received, QByteArray(100000, 'f'));
        QVERIFY(S_ISFIFO(ModeOf(fifo)));

        // A reader that leaves early: an error, not the end of the program.
        std::thread leaver([&] {
            // This open completes once the writer has opened its end, and the descriptor is closed
            // at once, leaving the FIFO with no reader.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY);
            ::close(fd);
        });
        const QString broken = ReasonOf([&] {
            TFileWriter writer(QFile::encodeName(fifo), TFileWriter::TFifo::Wait);
            // Joining before the write makes sure the reader is gone, so the 1 MiB write meets a
            // pipe that nobody reads.
            leaver.join();
            writer.Write(QByteArray(1 << 20, 'z'));
            writer.Commit();
        });
        // The test can only get this reason if the write's SIGPIPE does not end the process.
        QCOMPARE(broken, QStringLiteral("Broken pipe"));

        const QString socketPath = dir.filePath(QStringLiteral("sock"));
        const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // qstrncpy stops at the buffer size and always ends the text with a zero byte, so the
        // temporary path must fit in sun_path.
        qstrncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path);
        QVERIFY(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        // Binding created the socket file; the writer refuses it and leaves it a socket.
        QVERIFY(ReasonOf([&] { TFileWriter::WriteWhole(socketPath, "x"); }).contains(QLatin1String("socket")));
        QVERIFY(S_ISSOCK(ModeOf(socketPath)));
        ::close(socketFd);

        // A folder and a path whose parent does not exist fail with the system's own messages.
        QCOMPARE(ReasonOf([&] { TFileWriter::WriteWhole(dir.path(), "x"); }), QStringLiteral("Is a directory"));
        QCOMPARE(ReasonOf([&] { TFileWriter::WriteWhole(dir.filePath(QStringLiteral("no/such")), "x"); }),
                 QStringLiteral("No such file or directory"));
        // Only the four nodes remain, so none of the failures above left a temporary file.
        QCOMPARE(Entries(dir.path()), (QStringList{QStringLiteral("fifo"), QStringLiteral("full"),
                                                   QStringLiteral("null"), QStringLiteral("sock")}));
    }
};

QTEST_GUILESS_MAIN(TFileWriterTest)
#include "filewriter_test.moc"
