// Table files as they are found: missing, damaged, locked, read-only, shared with
// another program, and holding rows that another program stored.
#include "DataFixture.h"

#include "data/tables/TDatabaseError.h"
#include "data/tables/TTable.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

using Fixture::TPlainConnection;

class TTableFilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture::TWorld> World;
    // The Floor.db file that init makes for each test in the world's tables directory. Its table
    // is Floor, with rowid 1 PVC (Z 2e6, R 0.01) and rowid 2 Linoleum. The permission tests change
    // its mode, and cleanup gives the owner read and write back.
    QString Path;

    // Returns the message of a TDatabaseError thrown by the action, or an empty string if the
    // action returns normally. Any other exception type passes through to the test. Tests can
    // check that a call failed by a non-empty result, and check its wording with the same value.
    static QString MessageOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const TDatabaseError& error) {
            return error.Message();
        }
        return QString();
    }

    // Runs the probe on Path in a child that cannot bypass file modes: as root the
    // capabilities that override them are dropped; as any other user modes hold anyway.
    QString Probe()
    {
        QProcess child;
        const QString probe = QStringLiteral(VILO_TABLE_PROBE);
        // With effective user id 0, setpriv takes dac_override, dac_read_search and fowner out of
        // the bounding set and clears the inheritable capabilities before it runs the probe. Root
        // would otherwise read the 0200 file and write the 0444 one, and the refusals tested below
        // would not happen.
        if (::geteuid() == 0) {
            child.start(QStringLiteral("setpriv"),
                        {QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner"),
                         QStringLiteral("--inh-caps=-all"), probe, Path});
        } else {
            child.start(probe, {Path});
        }
        // A timeout after 30 seconds or a non-zero exit only logs a warning. The standard output
        // is still returned, so the caller's assertion fails and shows what the probe did print.
        if (!child.waitForFinished(30000) || child.exitCode() != 0)
            qWarning("probe failed: %s %s", child.readAllStandardError().constData(), qPrintable(child.errorString()));
        return QString::fromUtf8(child.readAllStandardOutput());
    }

private slots:
    void init()
    {
        World = std::make_unique<Fixture::TWorld>();
        // Open("Vilo", ...) resolves through this alias, so pointing it at the tables directory
        // makes the named opens find Path.
        World->PointAlias(World->Tables());
        Path = World->Tables() + QStringLiteral("/Floor.db");
        Fixture::MakeTable(Path, QStringLiteral("Floor"), QStringLiteral("Name TEXT, Z REAL, R REAL"),
                           {{QStringLiteral("PVC"), 2e6, 0.01}, {QStringLiteral("Linoleum"), 3e5, 0.015}});
    }
    void cleanup()
    {
        // The owner gets read and write back before the world is destroyed, because the permission
        // tests leave the file read-only or write-only.
        QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner);
        World.reset();
    }

    // A named open of a file that does not exist must fail with a message that quotes the file
    // name and names the directory. The file must also not be created as a side effect.
    void aMissingFileIsAnErrorAndStaysMissing()
    {
        TTable table;
        const QString message = MessageOf([&] { table.Open(QStringLiteral("Vilo"), QStringLiteral("FloorEng.DB")); });
        QVERIFY2(message.contains(QLatin1String("'FloorEng.DB'")) && message.contains(World->Tables()),
                 qPrintable(message));
        QVERIFY(!QFile::exists(World->Tables() + QStringLiteral("/FloorEng.DB")));
        QVERIFY(!table.Active());
    }

    // When the alias names a directory that does not exist, the message names the setting key
    // Aliases/Vilo and the directory. The directory is not created.
    void aMissingAliasDirectoryIsAnErrorAndStaysMissing()
    {
        const QString missing = World->Root() + QStringLiteral("/nowhere");
        World->PointAlias(missing);
        TTable table;
        const QString message = MessageOf([&] { table.Open(QStringLiteral("Vilo"), QStringLiteral("Floor.db")); });
        QVERIFY2(message.contains(QLatin1String("Aliases/Vilo")) && message.contains(missing), qPrintable(message));
        QVERIFY(!QFile::exists(missing));
    }

    void aTableFileThatIsNoFileHasItsOwnReason_data()
    {
        // An empty target makes Floor.db a FIFO. Any other target makes Floor.db a symbolic link
        // with that relative text, so "Floor.db" points at itself and loops, and "Gone.db" points
        // at nothing.
        QTest::addColumn<QString>("target");  // what Floor.db becomes: a FIFO, or a link to target
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << QString() << "it is a FIFO (named pipe), not a table file";
        QTest::newRow("loop of links") << "Floor.db"
                                       << "it is a loop of symbolic links";
        QTest::newRow("link to nothing") << "Gone.db"
                                         << "it is a symbolic link to something that does not exist";
    }
    void aTableFileThatIsNoFileHasItsOwnReason()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        // The regular file is removed first because mkfifo and symlink fail if the name already
        // exists.
        QVERIFY(QFile::remove(Path));
        const QByteArray native = QFile::encodeName(Path);
        if (target.isEmpty())
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
        TTable table;
        // The whole message is compared, so each kind of non-file keeps its own exact reason after
        // the common prefix.
        QCOMPARE(MessageOf([&] { table.OpenFile(Path); }),
                 QStringLiteral("Cannot open table 'Floor.db' in the directory '%1': %2").arg(World->Tables(), reason));
        // System is included so the listing also counts FIFOs and broken links. After the failed
        // open, the special entry is still the only entry in the directory.
        QCOMPARE(QDir(World->Tables()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Floor.db")});
    }

    void aDirectoryNamedInAnotherEncodingIsOpenedLikeAnyOther()
    {
        // The path is built as bytes so that the byte which is not UTF-8 reaches the file system
        // unchanged. The literal is split because a hex escape takes every hex digit after it:
        // written as one string, "\xe5bles" would also take b and e into the escape.
        const QByteArray directory = World->NativeRoot() +
                                     "/t\xe5"
                                     "bles";
        World->MakeMarkedTable(directory, QStringLiteral("Floor.db"), QStringLiteral("PVC"));
        // The settings are written as bytes for the same reason, so the alias holds the raw
        // directory name.
        QVERIFY(World->WriteSettings("[Aliases]\nVilo=" + directory + '\n'));
        {
            // The first table is destroyed before the second one opens, so the check below reads
            // the posted value back from the file, not from the same object.
            TTable table;
            table.Open(QStringLiteral("Vilo"), QStringLiteral("Floor.db"));
            QCOMPARE(table.FieldText(0), QStringLiteral("PVC"));
            table.SetFieldText(0, QStringLiteral("Linoleum"));
            table.Post();
        }
        TTable table;
        table.Open(QStringLiteral("Vilo"), QStringLiteral("Floor.db"));
        QCOMPARE(table.FieldText(0), QStringLiteral("Linoleum"));
        // A message shows the byte that is not UTF-8 by its value.
        QCOMPARE(MessageOf([&] { TTable().Open(QStringLiteral("Vilo"), QStringLiteral("SOIL.DB")); }),
                 QStringLiteral("Cannot open table 'SOIL.DB': there is no such file in the directory '%1/t\\xe5bles'")
                     .arg(World->Root()));
    }

    void aFileThatIsNoTableFailsToOpenUnchanged_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // 4096 bytes from the global generator, different on each run. The check must hold for any
        // content that is not a table.
        QByteArray random(4096, '\0');
        for (char& byte : random)
            byte = char(QRandomGenerator::global()->generate());
        QTest::newRow("random bytes") << random;
        QTest::newRow("text") << QByteArray("Name;Z;R\nPVC;2000000;0.01\n");
        QTest::newRow("empty file") << QByteArray();
    }
    void aFileThatIsNoTableFailsToOpenUnchanged()
    {
        QFETCH(QByteArray, contents);
        QFile file(Path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        // The hash is taken before the open and compared after it, so a failed open must leave the
        // bytes as they were. For the empty file this means the open must not turn it into a table
        // file.
        const QByteArray before = Fixture::FileHash(Path);
        TTable table;
        const QString message = MessageOf([&] { table.OpenFile(Path); });
        QVERIFY2(message.contains(QLatin1String("'Floor.db'")) && message.contains(World->Tables()),
                 qPrintable(message));
        QCOMPARE(Fixture::FileHash(Path), before);
        QCOMPARE(QDir(World->Tables()).entryList(QDir::Files), QStringList{QStringLiteral("Floor.db")});
    }

    void aLockedFileFailsToOpenAndRefusesAPost()
    {
        {
            TPlainConnection other(Path);
            // An exclusive transaction on a second connection blocks reads as well, so the open
            // itself fails with a message about the lock.
            QVERIFY(other.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
            TTable table;
            const QString message = MessageOf([&] { table.OpenFile(Path); });
            QVERIFY2(message.contains(QLatin1String("locked")) && message.contains(QLatin1String("'Floor.db'")),
                     qPrintable(message));
            QVERIFY(other.Exec(QStringLiteral("ROLLBACK")));
        }
        TTable table;
        table.OpenFile(Path);
        // This sets field 2, the R column, on the first row.
        table.SetFieldText(2, QStringLiteral("0.02"));
        {
            TPlainConnection other(Path);
            // BEGIN IMMEDIATE takes the write lock but still allows reads. Only the post is
            // refused.
            QVERIFY(other.Exec(QStringLiteral("BEGIN IMMEDIATE")));
            const QString message = MessageOf([&] { table.Post(); });
            QVERIFY2(message.contains(QLatin1String("locked")) && message.contains(QLatin1String("'Floor.db'")),
                     qPrintable(message));
            // The refused post leaves the table in Edit with its pending value, so after the
            // rollback the same Post can succeed without typing the value again.
            QCOMPARE(table.State(), TDataSetState::Edit);
            QCOMPARE(table.FieldText(2), QStringLiteral("0.02"));
            QVERIFY(other.Exec(QStringLiteral("ROLLBACK")));
        }
        table.Post();
        TPlainConnection plain(Path);
        // Row 1 now has R 0.02, which shows the post kept after the lock was released went
        // through.
        QCOMPARE(plain.Rows(QStringLiteral("SELECT R FROM Floor WHERE rowid = 1")).value(0).value(0).toDouble(), 0.02);
    }

    void aReadOnlyFileOpensForBrowsingOnly()
    {
        // Mode 0444 gives read access only. The open happens inside the probe so that root's
        // capabilities cannot ignore the mode.
        QVERIFY(QFile::setPermissions(Path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QByteArray before = Fixture::FileHash(Path);
        const QString output = Probe();
        // The first line of the probe's output reports a successful open: two rows, no modify
        // right, and the first row's name. The refusal text comes from the change the probe then
        // tries.
        QVERIFY2(output.startsWith(QLatin1String("open rows=2 canmodify=0 first=PVC\n")), qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("change refused: Table 'Floor.db' is read-only")), qPrintable(output));
        QCOMPARE(Fixture::FileHash(Path), before);
        QCOMPARE(QDir(World->Tables()).entryList(QDir::Files), QStringList{QStringLiteral("Floor.db")});
    }

    void anUnreadableFileFailsToOpen()
    {
        // Mode 0200 gives write access only, so opening for reading must fail.
        QVERIFY(QFile::setPermissions(Path, QFile::WriteOwner));
        const QString output = Probe();
        QVERIFY2(output.startsWith(QLatin1String("open failed: Cannot open table 'Floor.db'")) &&
                     output.contains(World->Tables()) && output.contains(QLatin1String("cannot be read")),
                 qPrintable(output));
        // The same probe on a writable file does change it: the child's check is real.
        QVERIFY(QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY2(Probe().contains(QLatin1String("posted")), "the probe could not change a writable file");
        // The first Name in Floor is now "changed", the value the probe writes when it is allowed
        // to.
        QCOMPARE(Fixture::Names(Path, QStringLiteral("Floor")).value(0), QStringLiteral("changed"));
    }

    void twoProgramsEditingTheSameRow()
    {
        // Both tables open the same file and stand on row 1. Theirs changes Name, mine changes R,
        // and theirs posts first.
        TTable mine;
        mine.OpenFile(Path);
        TTable theirs;
        theirs.OpenFile(Path);
        theirs.SetFieldText(0, QStringLiteral("PVC 2 mm"));
        mine.SetFieldText(2, QStringLiteral("0.03"));
        theirs.Post();

        // Mine is refused even though it edited a different column, so the check compares the
        // whole row with what mine read.
        const QString message = MessageOf([&] { mine.Post(); });
        QVERIFY2(message.contains(QLatin1String("'Floor.db'")) &&
                     message.contains(QLatin1String("changed by another program")),
                 qPrintable(message));
        // After the refusal mine stays in Edit with its own pending R and the Name it read.
        // Nothing of theirs is merged in.
        QCOMPARE(mine.State(), TDataSetState::Edit);
        QCOMPARE(mine.FieldText(2), QStringLiteral("0.03"));
        QCOMPARE(mine.FieldText(0), QStringLiteral("PVC"));
        TPlainConnection plain(Path);
        // The file holds their Name with the original R, 0.01, so nothing of the refused post was
        // written.
        QCOMPARE(plain.Rows(QStringLiteral("SELECT Name, R FROM Floor WHERE rowid = 1")).value(0),
                 QVariantList({QStringLiteral("PVC 2 mm"), 0.01}));

        // A move cannot leave the refused row either.
        QVERIFY(!MessageOf([&] { mine.Next(); }).isEmpty());
        // RecNo counts from 0, so the cursor is still on the first row.
        QCOMPARE(mine.RecNo(), 0);
        // Cancel drops the pending edit and Refresh reads the row again. Mine then sees their
        // Name, and the same change now posts.
        mine.Cancel();
        mine.Refresh();
        QCOMPARE(mine.FieldText(0), QStringLiteral("PVC 2 mm"));
        mine.SetFieldText(2, QStringLiteral("0.03"));
        mine.Post();
        QCOMPARE(plain.Rows(QStringLiteral("SELECT Name, R FROM Floor WHERE rowid = 1")).value(0),
                 QVariantList({QStringLiteral("PVC 2 mm"), 0.03}));

        // Deleting a row that the other program changed or removed is refused as well.
        theirs.Refresh();
        // Theirs moves to rowid 2, Linoleum, and the plain connection changes that row's Z behind
        // its back.
        theirs.Next();
        QVERIFY(plain.Exec(QStringLiteral("UPDATE Floor SET Z = 1 WHERE rowid = 2")));
        QVERIFY(MessageOf([&] { theirs.Delete(); }).contains(QLatin1String("changed by another program")));
        theirs.Refresh();
        QVERIFY(plain.Exec(QStringLiteral("DELETE FROM Floor WHERE rowid = 2")));
        // After Refresh the row is deleted externally. Both Delete and a Post of a new edit report
        // the deletion.
        QVERIFY(MessageOf([&] { theirs.Delete(); }).contains(QLatin1String("deleted by another program")));
        theirs.SetFieldText(0, QStringLiteral("gone"));
        QVERIFY(MessageOf([&] { theirs.Post(); }).contains(QLatin1String("deleted by another program")));
        // One row is left, so the refused Post did not insert the vanished row again.
        QCOMPARE(plain.Rows(QStringLiteral("SELECT count(*) FROM Floor")).value(0).value(0).toInt(), 1);
    }

    void rowsStoredByOtherProgramsAreShownAsTheyAre()
    {
        const QString path = World->Tables() + QStringLiteral("/City.db");
        // Extra has no declared type. The row puts text in the REAL column T, NULL in V, an
        // integer in the TEXT column Note and a blob in Extra.
        Fixture::MakeTable(path, QStringLiteral("City"), QStringLiteral("Stad TEXT, T REAL, V REAL, Note TEXT, Extra"),
                           {{QStringLiteral("Kiruna"), QStringLiteral("cold"), QVariant(), 7, QByteArray("raw")}});
        TTable table;
        table.OpenFile(path);
        QCOMPARE(table.FieldText(1), QStringLiteral("cold"));
        // A NULL cell shows as the empty string, and the blob shows as its bytes as text.
        QCOMPARE(table.FieldText(2), QString());
        QCOMPARE(table.FieldText(3), QStringLiteral("7"));
        QCOMPARE(table.FieldText(4), QStringLiteral("raw"));
        // Changing one cell leaves the others as they were stored.
        table.SetFieldText(2, QStringLiteral("3.75"));
        table.Post();
        TPlainConnection plain(path);
        // typeof(T) shows that the post did not turn the stored text into another storage class.
        // Extra is still the same blob, and only V holds the new real.
        QCOMPARE(plain.Rows(QStringLiteral("SELECT T, typeof(T), V, Extra FROM City")).value(0),
                 QVariantList({QStringLiteral("cold"), QStringLiteral("text"), 3.75, QByteArray("raw")}));

        // A table with fewer columns opens; reading past its last column is a message.
        const QString shortPath = World->Tables() + QStringLiteral("/SOIL.DB");
        Fixture::MakeTable(shortPath, QStringLiteral("SOIL"), QStringLiteral("Mark TEXT"), {{QStringLiteral("Lera")}});
        TTable soil;
        soil.OpenFile(shortPath);
        // Field 1 is past the one column of SOIL. The read throws a message that quotes the file
        // name and does not read past the end.
        QVERIFY(MessageOf([&] { soil.FieldText(1); }).contains(QLatin1String("'SOIL.DB'")));
    }

    void aFileWithSeveralTablesOpensTheOneOfItsName()
    {
        TPlainConnection plain(Path);
        // Another table is added to the same file. The open must still pick Floor and its three
        // columns.
        QVERIFY(plain.Exec(QStringLiteral("CREATE TABLE Another (x)")));
        TTable table;
        table.OpenFile(Path);
        QCOMPARE(table.FieldNames(), QStringList({"Name", "Z", "R"}));
        const QString dotted = World->Tables() + QStringLiteral("/Odd.db");
        // The only table in Odd.db carries the extension in its own name. The test shows that such
        // a table opens and posts, and that its Name becomes "two".
        Fixture::MakeTable(dotted, QStringLiteral("Odd.db"), QStringLiteral("Name TEXT"), {{QStringLiteral("one")}});
        TTable odd;
        odd.OpenFile(dotted);
        odd.SetFieldText(0, QStringLiteral("two"));
        odd.Post();
        QCOMPARE(Fixture::Names(dotted, QStringLiteral("Odd.db")), QStringList{QStringLiteral("two")});
    }
};

QTEST_GUILESS_MAIN(TTableFilesTest)
#include "tablefiles_test.moc"
