// Tables copied into a folder as one step: every name looked at before anything changes,
// a move that fails putting every table back (also when the copy is killed while it does),
// a full disk under a copy, a conversion and the first seeding leaving the folder as it
// was, what killed runs left removed, and one program at a time.
#include "DataFixture.h"

#include "data/tables/TDatabaseError.h"
#include "data/tables/TFolderChange.h"
#include "data/tables/TTableSeed.h"
#include "data/oldformat/TOldTableConversion.h"
#include "support/OldTableWriter.h"
#include "support/SmallDisk.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using Fixture::FolderContents;

namespace {

// Returns "(no error)" when nothing is thrown, so a comparison against an expected message fails
// showing that text; only TDatabaseError is caught.
QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TDatabaseError& error) {
        return error.Message();
    }
    return QStringLiteral("(no error)");
}

// Lists hidden and system entries too, so dot-named leftovers of killed runs appear in the list,
// sorted by name.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sorted so it can be compared with Entries, which lists names in order.
QStringList SortedTableNames()
{
    QStringList names = TTableSeed::FileNames();
    names.sort();
    return names;
}

// How a run of vilo-tables ended.
struct TRun {
    // Set only when the run ended in a crash exit with an exit code equal to SIGKILL.
    bool Killed = false;
    // Stays -1 when the run did not finish within the wait.
    int ExitCode = -1;
    QString Error;
};

// Runs vilo-tables with Arguments; StopAfter > 0 kills a copy after that step.
TRun RunTables(const QStringList& arguments, int stopAfter = 0)
{
    QProcess tables;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable is set only for a positive step, so a plain run copies without being stopped.
    if (stopAfter > 0)
        environment.insert(QStringLiteral("VILO_COPY_STOP_AFTER"), QString::number(stopAfter));
    tables.setProcessEnvironment(environment);
    tables.start(QStringLiteral(VILO_TABLES), arguments);
    // After 60 seconds without an end, the default TRun is returned: not killed, exit code -1.
    if (!tables.waitForFinished(60000))
        return {};
    return {tables.exitStatus() == QProcess::CrashExit && tables.exitCode() == SIGKILL, tables.exitCode(),
            QString::fromUtf8(tables.readAllStandardError())};
}

// Sets or clears the immutable flag, which makes renaming the file fail (root only).
bool SetImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The current flags are read first so that the set below changes only the immutable bit; if
    // the read fails, the set is skipped.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// Every test gets a fresh world from init; SeededFolder fills a folder inside it with the default
// tables.
class TTableCopyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture::TWorld> World;

    // A folder in the world holding the ten default tables.
    QString SeededFolder(const QString& name)
    {
        const QString folder = World->Root() + u'/' + name;
        TTableSeed::Seed(folder);
        return folder;
    }

private slots:
    void initTestCase()
    {
        // Entered now, while the test has no threads.
        ViloTest::TSmallDisk::Possible();
    }
    void init() { World = std::make_unique<Fixture::TWorld>(); }
    void cleanup() { World.reset(); }

    void aNameTakenByWhatIsNoTableFileIsRefusedBeforeAnythingChanges_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("named");
        // Five kinds each with and without --replace make ten rows; named is how the refusal
        // message is to describe the entry.
        for (const bool replace : {true, false}) {
            const char* how = replace ? ", --replace" : "";
            QTest::addRow("a directory%s", how) << "directory" << replace << "a directory";
            QTest::addRow("a FIFO%s", how) << "fifo" << replace << "a FIFO (named pipe)";
            QTest::addRow("a device%s", how) << "device" << replace << "a device";
            QTest::addRow("a socket%s", how) << "socket" << replace << "a socket";
            QTest::addRow("a symbolic link%s", how) << "link" << replace << "a symbolic link";
        }
    }
    void aNameTakenByWhatIsNoTableFileIsRefusedBeforeAnythingChanges()
    {
        QFETCH(QString, kind);
        QFETCH(bool, replace);
        QFETCH(QString, named);
        const QString folder = SeededFolder(QStringLiteral("target"));
        // SOILEng.DB is renamed away, so its name is free for the entry under test, and
        // elsewhere.db remains a real table file.
        const QString taken = QDir(folder).filePath(QStringLiteral("SOILEng.DB"));
        const QByteArray native = QFile::encodeName(taken);
        QVERIFY(QFile::rename(taken, QDir(folder).filePath(QStringLiteral("elsewhere.db"))));
        int socketFd = -1;
        // The guard closes the bound socket however the test ends.
        const auto closeSocket = qScopeGuard([&] {
            if (socketFd >= 0)
                ::close(socketFd);
        });
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkdir(taken));
            // The directory holds a file, so it is not empty.
            QVERIFY(QFile::copy(QDir(folder).filePath(QStringLiteral("elsewhere.db")), taken + QStringLiteral("/x")));
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (kind == QLatin1String("device")) {
            if (::geteuid() != 0)
                QSKIP("making a device node needs root");
            QVERIFY(::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0);
        } else if (kind == QLatin1String("socket")) {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // qstrncpy cuts the path to the size of sun_path and ends it with a NUL.
            qstrncpy(address.sun_path, native.constData(), sizeof address.sun_path);
            QVERIFY(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        } else {
            // The link points at a real table file and is still refused, because it is a link.
            QVERIFY(QFile::link(QStringLiteral("elsewhere.db"), taken));
        }
        // The snapshot is taken after the entry exists, so the check below shows the refused copy
        // left everything untouched.
        const QMap<QString, QByteArray> before = FolderContents(folder);

        QCOMPARE(MessageOf([&] {
                     TTableCopy::Copy({true, {}}, {false, folder}, replace);
                 }),
                 QStringLiteral("Cannot copy table 'SOILEng.DB' into the folder '%1': 'SOILEng.DB' there is %2, not a "
                                "table file; nothing was changed")
                     .arg(folder, named));
        QCOMPARE(FolderContents(folder), before);
    }

    // However the folder is spelled, copying it onto itself is refused and changes nothing.
    void aFolderIsNotCopiedOntoItself()
    {
        const QString folder = SeededFolder(QStringLiteral("tables"));
        const QString link = World->Root() + QStringLiteral("/link");
        QVERIFY(QFile::link(folder, link));
        const QMap<QString, QByteArray> before = FolderContents(folder);
        // Three spellings of the same folder: a trailing slash, a trailing "/.", and a symbolic
        // link to it.
        for (const QString& to : {folder + u'/', folder + QStringLiteral("/."), link})
            QCOMPARE(MessageOf([&] {
                         TTableCopy::Copy({false, folder}, {false, to}, true);
                     }),
                     QStringLiteral("The tables cannot be copied onto themselves"));
        QCOMPARE(FolderContents(folder), before);
    }

    void replacingLeavesTheNewTablesAndNothingBeside()
    {
        const QString folder = SeededFolder(QStringLiteral("target"));
        // Old rows, one table missing, and what killed runs of earlier versions left.
        for (const QString& name : TTableSeed::FileNames())
            QVERIFY(Fixture::TPlainConnection(QDir(folder).filePath(name))
                        .Exec(QStringLiteral("UPDATE \"%1\" SET rowid = rowid + 1").arg(name.section(u'.', 0, 0))));
        QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("Floor.db"))));
        // A leftover copy folder and a leftover conversion file stand for killed runs; the copy is
        // expected to remove both.
        QVERIFY(QDir().mkdir(QDir(folder).filePath(QStringLiteral(".vilo-copy-Ab12Cd"))));
        QVERIFY(QFile::copy(QDir(folder).filePath(QStringLiteral("City.db")),
                            QDir(folder).filePath(QStringLiteral(".vilo-copy-Ab12Cd/City.db"))));
        QFile unfinished(QDir(folder).filePath(QStringLiteral("..vilo-conversion.vilo-x1y2z3w4")));
        QVERIFY(unfinished.open(QIODevice::WriteOnly));
        unfinished.write("vilo table repl");
        unfinished.close();

        const TRun run =
            RunTables({QStringLiteral("copy"), QStringLiteral("--replace"), QStringLiteral("--defaults"), folder});
        QCOMPARE(run.ExitCode, 0);
        // Only the table names remain: the leftovers are gone and the removed Floor.db is back.
        QCOMPARE(Entries(folder), SortedTableNames());
        const QMap<QString, ViloTest::TDefaultRows> defaults = ViloTest::DefaultTableRows();
        for (const QString& name : TTableSeed::FileNames()) {
            Fixture::TPlainConnection db(QDir(folder).filePath(name));
            QCOMPARE(
                db.Rows(QStringLiteral("SELECT rowid FROM \"%1\" ORDER BY rowid LIMIT 1").arg(name.section(u'.', 0, 0)))
                    .value(0)
                    .value(0),
                QVariant(qlonglong(1024)));
            QCOMPARE(db.Rows(), defaults[name].Rows);
        }
    }

    void aMoveThatFailsPutsEveryTableBackAlsoWhenKilled()
    {
        if (::geteuid() != 0)
            QSKIP("the immutable flag needs root");
        const QString folder = SeededFolder(QStringLiteral("target"));
        const QString soil = QDir(folder).filePath(QStringLiteral("SOIL.DB"));
        // The immutable SOIL.DB cannot be renamed, so the replacing move fails partway.
        QVERIFY(SetImmutable(soil, true));
        // The flag is cleared even if a check fails, so the world can still be removed.
        const auto mutableAgain = qScopeGuard([&] { SetImmutable(soil, false); });
        const QMap<QString, QByteArray> before = FolderContents(folder);
        const QStringList arguments{QStringLiteral("copy"), QStringLiteral("--replace"), QStringLiteral("--defaults"),
                                    folder};

        int killed = 0;
        // Step n kills the run after its nth step; the first run that finishes unkilled ends the
        // loop, so every point where a kill can land is tried once.
        for (int step = 1;; ++step) {
            const TRun run = RunTables(arguments, step);
            if (!run.Killed) {
                // Three tables moved aside before SOIL.DB, then put back.
                QCOMPARE(run.ExitCode, 1);
                const QRegularExpression said(
                    QStringLiteral(
                        "^vilo-tables: Cannot replace the tables in the folder '\\Q%1\\E': 'SOIL\\.DB' cannot be moved "
                        "into '\\.vilo-replaced-[0-9a-f]+' \\(Operation not permitted\\); nothing was changed\\n$")
                        .arg(folder));
                QVERIFY2(said.match(run.Error).hasMatch(), qPrintable(run.Error));
                QCOMPARE(FolderContents(folder), before);
                break;
            }
            ++killed;
            // The next program that opens the folder finds the tables as they were.
            TFolderChange::Recover(QFile::encodeName(folder));
            QVERIFY2(FolderContents(folder) == before, qPrintable(QStringLiteral("after step %1").arg(step)));
        }
        // The journal, the two folders, ten tables written, the journal marked complete,
        // three tables moved aside, the journal marked undoing, three moved back, the journal
        // marked writing, the two folders and the journal removed.
        QCOMPARE(killed, 3 + 10 + 1 + 3 + 1 + 3 + 1 + 3);
    }

    void aFullDiskLeavesTheFolderAsItWas_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("leftKiB");
        // Three changes times three free sizes make nine rows.
        for (const char* change : {"copy", "conversion", "seeding"})
            for (const int left : {0, 8, 40})
                QTest::addRow("%s, %d KiB free", change, left) << QString::fromLatin1(change) << left;
    }
    void aFullDiskLeavesTheFolderAsItWas()
    {
        QFETCH(QString, change);
        QFETCH(int, leftKiB);
        if (!ViloTest::TSmallDisk::Possible())
            QSKIP("a disk of the test's own needs root");
        const QString mount = World->Root() + QStringLiteral("/disk");
        // The disk is 1 << 20 bytes, 1 MiB, mounted under the world.
        ViloTest::TSmallDisk disk(mount, 1 << 20);
        QVERIFY(disk.Mounted());
        const QString folder = mount + QStringLiteral("/tables");
        if (change == QLatin1String("copy")) {
            const QString seeded = SeededFolder(QStringLiteral("seeded"));
            QVERIFY(QDir().mkdir(folder));
            for (const QString& name : TTableSeed::FileNames())
                QVERIFY(QFile::copy(QDir(seeded).filePath(name), QDir(folder).filePath(name)));
        } else if (change == QLatin1String("conversion")) {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(ViloTest::WriteOldDefaultTables(folder, [](const QString&) { return 1252; }));
        }
        const QMap<QString, QByteArray> before = FolderContents(mount);
        // Fill leaves exactly leftKiB free; the filler file is part of the snapshot taken after
        // it.
        QVERIFY(disk.Fill(qint64(leftKiB) * 1024));
        const QMap<QString, QByteArray> filled = FolderContents(mount);

        QString message;
        if (change == QLatin1String("copy")) {
            const TRun run =
                RunTables({QStringLiteral("copy"), QStringLiteral("--replace"), QStringLiteral("--defaults"), folder});
            QCOMPARE(run.ExitCode, 1);
            message = run.Error;
            QVERIFY2(message.startsWith(
                         QStringLiteral("vilo-tables: Cannot replace the tables in the folder '%1': ").arg(folder)),
                     qPrintable(message));
        } else if (change == QLatin1String("conversion")) {
            const std::optional<TConversionPlan> plan =
                TOldTableConversion::Plan(QFile::encodeName(folder), QDate(2024, 5, 2));
            QVERIFY(plan);
            message = MessageOf([&] { TOldTableConversion::Convert(*plan, {}); });
            QVERIFY2(
                message.startsWith(QStringLiteral("Cannot convert the tables in the directory '%1': ").arg(folder)),
                qPrintable(message));
        } else {
            message = MessageOf([&] { TTableSeed::Seed(folder); });
            QVERIFY2(message.startsWith(QStringLiteral("Cannot write the default tables into '%1': ").arg(folder)),
                     qPrintable(message));
        }
        QVERIFY2(message.contains(QLatin1String("(No space left on device)")), qPrintable(message));
        // The failed change left the disk exactly as it was after the fill.
        QCOMPARE(FolderContents(mount), filled);
        // The filler is the only entry beyond those of the first snapshot.
        QCOMPARE(filled.size(), before.size() + 1);  // the filler
    }

    void anotherProgramChangingTheFolderIsWaitedFor()
    {
        // Rows under other numbers than the defaults have, so that the copy changes the file.
        const QString folder = SeededFolder(QStringLiteral("target"));
        {
            Fixture::TPlainConnection db(QDir(folder).filePath(QStringLiteral("City.db")));
            // Shifting City's row numbers makes the copy change the file, so the final check can
            // tell the copy ran.
            QVERIFY(db.Exec(QStringLiteral("UPDATE City SET rowid = rowid + 1")));
        }
        const QMap<QString, QByteArray> before = FolderContents(folder);
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // vilo-tables takes this same lock on the folder, so holding it makes the run wait.
        QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
        auto unlock = qScopeGuard([&] { ::close(fd); });

        QProcess tables;
        tables.start(QStringLiteral(VILO_TABLES),
                     {QStringLiteral("copy"), QStringLiteral("--replace"), QStringLiteral("--defaults"), folder});
        QVERIFY(tables.waitForStarted(10000));
        // Still running after three seconds and the folder unchanged: the run is waiting for the
        // lock.
        QVERIFY(!tables.waitForFinished(3000));
        QCOMPARE(FolderContents(folder), before);
        // The guard is dismissed and the descriptor closed here, which releases the lock at this
        // point rather than at the end of the test.
        unlock.dismiss();
        ::close(fd);
        QVERIFY(tables.waitForFinished(60000));
        QCOMPARE(tables.exitCode(), 0);
        QVERIFY(FolderContents(folder) != before);
        QCOMPARE(Entries(folder), SortedTableNames());
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TTableCopyTest)

#include "tablecopy_test.moc"
