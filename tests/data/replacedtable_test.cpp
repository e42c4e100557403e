// A table file that another program replaces under an open table by a rename over it (a
// folder change, a conversion, any mv): the table reads in the file now at its path and
// lets go of the old one, says so when that file cannot be read, and never reads anew
// under a row the user is busy with, nor writes into the file renamed away.
#include "DataFixture.h"

#include "data/tables/TDatabaseError.h"
#include "data/tables/TTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// Descriptors of this process open on File, whatever name it has now or none.
int DescriptorsOn(const struct stat& File)
{
    int found = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat status {};
        const QByteArray path = QByteArray("/proc/self/fd/") + entry->d_name;
        if (entry->d_name[0] != '.' && ::stat(path.constData(), &status) == 0 && status.st_dev == File.st_dev &&
            status.st_ino == File.st_ino)
            ++found;
    }
    ::closedir(fds);
    return found;
}

struct stat StatOf(const QString& Path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(Path).constData(), &status) != 0)
        qFatal("cannot stat %s", qPrintable(Path));
    return status;
}

// The first cell of every row, as the table holds them now.
QStringList Names(const TTable& Table)
{
    QStringList names;
    for (int row = 0; row < Table.RecordCount(); ++row)
        names << Table.CellText(row, 0);
    return names;
}

// A row of the Floor tables here.
QVariantList Floor(const QString& Name, double Z = 1.0, double R = 2.0)
{
    return {Name, Z, R};
}

QString MessageOf(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const TDatabaseError& error) {
        return error.Message();
    }
    return QString();
}

}  // namespace

class TReplacedTableTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture::TWorld> World;
    QString Path;

    // Puts a Floor table of Rows in place of the file at Path by a rename, as a folder
    // change does.
    void Replace(const QList<QVariantList>& rows)
    {
        const QString staging = World->Root() + QStringLiteral("/staging.db");
        Fixture::MakeTable(staging, QStringLiteral("Floor"), QStringLiteral("Name TEXT, Z REAL, R REAL"), rows);
        QVERIFY(::rename(QFile::encodeName(staging).constData(), QFile::encodeName(Path).constData()) == 0);
    }

private slots:
    void init()
    {
        World = std::make_unique<Fixture::TWorld>();
        Path = World->Tables() + QStringLiteral("/Floor.db");
        Fixture::MakeTable(Path, QStringLiteral("Floor"), QStringLiteral("Name TEXT, Z REAL, R REAL"),
                           {Floor(QStringLiteral("PVC"), 2e6, 0.01), Floor(QStringLiteral("Linoleum"), 3e5, 0.015)});
    }
    void cleanup() { World.reset(); }

    void aFileRenamedOverTheTableIsReadIn()
    {
        TTable table;
        table.OpenFile(Path);
        QSignalSpy resets(&table, &TTable::Reset);
        QSignalSpy refreshed(&table, &TTable::Refreshed);
        QSignalSpy failed(&table, &TTable::RefreshFailed);
        const struct stat old = StatOf(Path);
        QVERIFY(DescriptorsOn(old) > 0);

        Replace({Floor(QStringLiteral("Cork")), Floor(QStringLiteral("PVC")), Floor(QStringLiteral("Tiles"))});
        QTRY_COMPARE_WITH_TIMEOUT(Names(table), QStringList({"Cork", "PVC", "Tiles"}), 2000);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(DescriptorsOn(old), 0);
        // Writes go into the new file.
        table.SetFieldText(0, QStringLiteral("Cork board"));
        table.Post();
        QCOMPARE(Fixture::Names(Path, QStringLiteral("Floor")), QStringList({"Cork board", "PVC", "Tiles"}));

        // A file with the same rows is read in as well: told, with nothing to show anew.
        Replace({Floor(QStringLiteral("Cork board")), Floor(QStringLiteral("PVC")), Floor(QStringLiteral("Tiles"))});
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 2, 2000);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(failed.count(), 0);
    }

    // What takes the file's place cannot be read: told once, with the reason, the rows kept
    // and writes refused; a good file renamed in after it is read in.
    void aFileThatCannotBeReadIsToldUntilAGoodOneComes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("not a database") << "text"
                                        << "the file is not a readable table (file is not a database)" << 2000;
        QTest::newRow("a directory") << "directory"
                                     << "it is a directory, not a table file" << 2000;
        // Longer than the moment a folder change leaves the path empty.
        QTest::newRow("no file") << "none"
                                 << "there is no such file in the directory" << 6000;
    }
    void aFileThatCannotBeReadIsToldUntilAGoodOneComes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(int, waitMs);
        TTable table;
        table.OpenFile(Path);
        QSignalSpy refreshed(&table, &TTable::Refreshed);
        QSignalSpy failed(&table, &TTable::RefreshFailed);
        const struct stat old = StatOf(Path);
        // The old file is kept under another name, to see that nothing reaches it.
        const QString away = World->Root() + QStringLiteral("/away.db");
        QVERIFY(QFile::rename(Path, away));
        if (kind == QLatin1String("text")) {
            QFile text(Path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("Name;Z;R\nCork;1;2\n");
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkdir(Path));
        }
        const QByteArray placed = Fixture::FileHash(Path);

        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, waitMs);
        const QString why = failed.first().first().toString();
        QVERIFY2(
            why.startsWith(QStringLiteral("Table 'Floor.db' could not be read again: Cannot open table 'Floor.db'")),
            qPrintable(why));
        QVERIFY2(why.contains(reason) && why.contains(World->Tables()), qPrintable(why));
        QCOMPARE(Names(table), QStringList({"PVC", "Linoleum"}));
        QCOMPARE(DescriptorsOn(old), 0);
        table.SetFieldText(0, QStringLiteral("PVC floor"));
        const QString refusal = MessageOf([&] { table.Post(); });
        QVERIFY2(refusal.contains(QLatin1String("the row was not written")), qPrintable(refusal));
        QCOMPARE(table.State(), TDataSetState::Edit);
        table.Cancel();
        QCOMPARE(Fixture::FileHash(Path), placed);
        QCOMPARE(QDir(World->Tables()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 kind == QLatin1String("none") ? QStringList() : QStringList{"Floor.db"});
        QCOMPARE(Fixture::Names(away, QStringLiteral("Floor")), QStringList({"PVC", "Linoleum"}));
        QCOMPARE(refreshed.count(), 0);

        if (kind == QLatin1String("directory"))
            QVERIFY(QDir().rmdir(Path));
        Replace({Floor(QStringLiteral("Cork"))});
        QTRY_COMPARE_WITH_TIMEOUT(Names(table), QStringList{"Cork"}, 2000);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(failed.count(), 1);
    }

    // A row pending when the file is replaced: nothing is read in under it, a post that
    // comes before the replacement is seen is refused rather than lost in the old file,
    // and once the row is posted or cancelled the new file's rows show.
    void aPendingRowHoldsTheNewFileBack_data()
    {
        QTest::addColumn<bool>("postAtOnce");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("posted once seen") << false << false << QStringList({"PVC floor", "Vinyl"});
        QTest::newRow("posted before seen") << true << false << QStringList({"PVC floor", "Vinyl"});
        QTest::newRow("cancelled") << false << true << QStringList({"PVC", "Vinyl"});
    }
    void aPendingRowHoldsTheNewFileBack()
    {
        QFETCH(bool, postAtOnce);
        QFETCH(bool, cancel);
        QFETCH(QStringList, expected);
        TTable table;
        table.OpenFile(Path);
        const struct stat old = StatOf(Path);
        const QString kept = World->Root() + QStringLiteral("/kept.db");
        QVERIFY(::link(QFile::encodeName(Path).constData(), QFile::encodeName(kept).constData()) == 0);
        table.SetFieldText(0, QStringLiteral("PVC floor"));
        // The row being edited is in the new file as it was read; another row changed.
        Replace({Floor(QStringLiteral("PVC"), 2e6, 0.01), Floor(QStringLiteral("Vinyl"))});
        if (postAtOnce) {
            const QString refusal = MessageOf([&] { table.Post(); });
            QCOMPARE(refusal, QStringLiteral("Table 'Floor.db': another program put a new file in its place; the row "
                                             "was not written"));
        }

        QTRY_VERIFY_WITH_TIMEOUT(table.RefreshPending(), 2000);
        QCoreApplication::processEvents();
        QCOMPARE(table.State(), TDataSetState::Edit);
        QCOMPARE(Names(table), QStringList({"PVC floor", "Linoleum"}));
        QCOMPARE(DescriptorsOn(old), 0);
        QCOMPARE(Fixture::Names(kept, QStringLiteral("Floor")), QStringList({"PVC", "Linoleum"}));

        if (cancel)
            table.Cancel();
        else
            table.Post();
        QTRY_COMPARE_WITH_TIMEOUT(Names(table), expected, 2000);
        QCOMPARE(Fixture::Names(Path, QStringLiteral("Floor")), expected);
    }
};

QTEST_GUILESS_MAIN(TReplacedTableTest)
#include "replacedtable_test.moc"
