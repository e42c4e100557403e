// Converting a folder's table files of the old format: which files are the tables, the
// ten tables converted whole with every original kept, a file that cannot be read
// changing nothing, and vilo-tables import into a folder, a server or where they are.
#include "DataFixture.h"

#include "data/tables/TDatabaseError.h"
#include "data/oldformat/TOldTableConversion.h"
#include "data/oldformat/TOldTableFolder.h"
#include "data/tables/TSqliteStore.h"
#include "data/tables/TTableSeed.h"
#include "support/OldTableWriter.h"

#include <QDirIterator>
#include <QMap>
#include <QProcess>

using Fixture::TPlainConnection;

namespace {

// The date is fixed so the backup folder's name is known in advance: old-format-2024-05-02.
const QDate kToday(2024, 5, 2);

// Runs the action and returns the message of any TDatabaseError it throws. Other exceptions pass
// through. "(no error)" makes a missing failure show plainly in a comparison.
QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TDatabaseError& error) {
        return error.Message();
    }
    return QStringLiteral("(no error)");
}

// Every file under Folder (hidden ones and those in subfolders too) with a hash of its bytes.
QMap<QString, QByteArray> Contents(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    // Hidden and system entries are included so a leftover journal shows. Subdirectories are
    // included so the backup folder's files are listed too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths are relative to the folder, so a file moved into the backup folder keeps its name
        // behind the "old-format-…/" prefix.
        contents.insert(QDir(folder).relativeFilePath(path), Fixture::FileHash(path));
    }
    return contents;
}

// Lists the top-level names only, sorted, hidden ones included, without "." and "..". A stray
// journal or temporary folder would show up here.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The English tables' files in upper case, as an old installation may have them.
QString OldName(const QString& table)
{
    // For example "SOILEng.DB" becomes "SOILENG.DB", while a name without "Eng" is kept as it is.
    return table.contains(QLatin1String("Eng")) ? table.toUpper() : table;
}

// Checks that each of the ten tables in Folder holds the default rows, read by a
// connection of its own, with the declared types of a name and numbers.
void HasDefaultRows(const QString& folder)
{
    // The default rows are keyed by the same file names that TTableSeed::FileNames() gives.
    const QMap<QString, ViloTest::TDefaultRows> defaults = ViloTest::DefaultTableRows();
    for (const QString& name : TTableSeed::FileNames()) {
        const QString path = QDir(folder).filePath(name);
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        TPlainConnection db(path);
        // The table inside each file is named after the file name up to its first dot, for example
        // City.db holds City.
        QCOMPARE(db.TableName(), name.section(u'.', 0, 0));
        // In each row of table_info, element 1 is the column name and element 2 its declared type.
        const QList<QVariantList> columns = db.Rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(db.TableName()));
        QCOMPARE(columns.size(), defaults[name].Names.size());
        for (int c = 0; c < columns.size(); ++c) {
            QCOMPARE(columns[c][1].toString(), defaults[name].Names[c]);
            // Only the first column, the name, is TEXT, and every other column is REAL.
            QCOMPARE(columns[c][2].toString(), c == 0 ? QStringLiteral("TEXT") : QStringLiteral("REAL"));
        }
        const QList<QVariantList> rows = db.Rows();
        QCOMPARE(rows.size(), defaults[name].Rows.size());
        // Every cell is compared as a QVariant, and a failure names the table, row, column and the
        // value found.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < columns.size(); ++c)
                QVERIFY2(
                    rows[r][c] == defaults[name].Rows[r][c],
                    qPrintable(
                        QStringLiteral("%1 row %2 column %3: %4").arg(name).arg(r).arg(c).arg(rows[r][c].toString())));
    }
}

}  // namespace

class TConversionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture::TWorld> World;
    // Folder is the tables folder as text. Native is the same path in the local 8-bit encoding,
    // which Find, Plan, Recover and the store take.
    QString Folder;
    QByteArray Native;

private slots:
    void init()
    {
        World = std::make_unique<Fixture::TWorld>();
        World->PointAlias(World->Tables());
        Folder = World->Tables();
        Native = QFile::encodeName(Folder);
    }
    void cleanup() { World.reset(); }

    void theTablesAreFoundByNameWhateverTheirCase_data()
    {
        // In each row these files are written into the tables folder, after which Find's answer is
        // rendered as text or taken from its error message.
        QTest::addColumn<QStringList>("old");      // files of the old format made
        QTest::addColumn<QStringList>("current");  // SQLite table files made
        QTest::addColumn<QStringList>("other");    // files of other bytes made
        QTest::addColumn<QString>("found");        // "file>table:companions; ...", or the error
        QTest::newRow("exact names") << QStringList{"City.db", "SOILEng.DB"} << QStringList() << QStringList()
                                     << "City.db>City.db:; SOILEng.DB>SOILEng.DB:";
        QTest::newRow("other letter case and ending") << QStringList{"CITY.DB", "soileng.db"} << QStringList()
                                                      << QStringList() << "CITY.DB>City.db:; soileng.db>SOILEng.DB:";
        // A file in the current format with the table's exact name is the table, so the old
        // CITY.DB beside it is not offered for conversion and the result is empty.
        QTest::newRow("the exact name in the current format is the table")
            << QStringList{"CITY.DB"} << QStringList{"City.db"} << QStringList() << "";
        // Any file with the exact name, whatever its bytes, wins the same way.
        QTest::newRow("the exact name of other bytes is the table")
            << QStringList{"CITY.DB"} << QStringList() << QStringList{"City.db"} << "";
        // Two old files that match the same table only by letter case leave the choice open, so
        // Find throws instead of picking one.
        QTest::newRow("two files could be the table")
            << QStringList{"CITY.DB", "city.db"} << QStringList() << QStringList()
            << "Two files in the directory '%1' could be table 'City.db': 'CITY.DB' and 'city.db'; keep one of them";
        // Only files with the table's own stem and an index-like ending count as companions,
        // whatever their case. CITYENG.PX belongs to another table, while CITY.TXT and CITY belong
        // to none. They are listed in byte order, capitals first.
        QTest::newRow("companions whatever their case")
            << QStringList{"CITY.DB"} << QStringList()
            << QStringList{"CITY.PX", "city.mb", "City.Val", "CITY.X02", "CITY.YG0", "CITYENG.PX", "CITY.TXT", "CITY"}
            << "CITY.DB>City.db:CITY.PX,CITY.X02,CITY.YG0,City.Val,city.mb";
    }
    void theTablesAreFoundByNameWhateverTheirCase()
    {
        QFETCH(QStringList, old);
        QFETCH(QStringList, current);
        QFETCH(QStringList, other);
        QFETCH(QString, found);
        ViloTest::TOldFile table;
        // This is the smallest old-format table: one alpha column of width 10 holding a single
        // row.
        table.Columns = {{QStringLiteral("Namn"), pxfAlpha, 10}};
        table.Rows = {{QStringLiteral("a")}};
        for (const QString& name : old)
            QVERIFY(ViloTest::WriteOldTable(QDir(Folder).filePath(name), table));
        for (const QString& name : current)
            Fixture::MakeTable(QDir(Folder).filePath(name), name.section(u'.', 0, 0), QStringLiteral("Namn TEXT"), {});
        for (const QString& name : other) {
            QFile file(QDir(Folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // These bytes are not an old-format table and serve as a companion or as an unrelated
            // file.
            file.write("companion or other bytes");
        }
        QString got;
        try {
            QStringList parts;
            for (const TOldTableFile& file : TOldTableFolder::Find(Native)) {
                QStringList companions;
                for (const QByteArray& name : file.Companions)
                    companions << QString::fromLatin1(name);
                parts << QStringLiteral("%1>%2:%3")
                             .arg(QString::fromLatin1(file.Name), file.TableName, companions.join(u','));
                // Only the row with companions has a memo file here, and it is the lower-case
                // city.mb.
                if (!file.MemoName.isEmpty())
                    QCOMPARE(file.MemoName, QByteArray("city.mb"));
            }
            got = parts.join(QStringLiteral("; "));
        } catch (const TDatabaseError& error) {
            got = error.Message();
        }
        // The error row holds %1 for the folder's path, which is only known at run time.
        QCOMPARE(got, found.contains(QLatin1String("%1")) ? found.arg(Folder) : found);
    }

    void theTenTablesAreConvertedWholeWithEveryOriginalKept()
    {
        // The tables are written with three code pages, and the English ones get upper-case names.
        QVERIFY(ViloTest::WriteOldDefaultTables(Folder, ViloTest::ThreeCodePages, OldName));
        // The companions are mixed in case. CITYENG.PX belongs to the English city table, not to
        // City.db.
        for (const char* companion : {"City.PX", "CITY.VAL", "city.X02", "CITYENG.PX"}) {
            QFile file(QDir(Folder).filePath(QLatin1String(companion)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("an index of ") + companion);
        }
        const QMap<QString, QByteArray> before = Contents(Folder);

        // Plan returns nothing when no old table is found, which is what the later check relies
        // on.
        const std::optional<TConversionPlan> plan = TOldTableConversion::Plan(Native, kToday);
        QVERIFY(plan);
        QCOMPARE(plan->Files.size(), 10);
        // The backup folder is named from the given date and lies inside the tables folder.
        QCOMPARE(plan->Backup, QByteArray("old-format-2024-05-02"));
        QCOMPARE(plan->BackupText(), Folder + QStringLiteral("/old-format-2024-05-02"));
        // The files are listed by their names as found on disk, with the five tables first and
        // their English counterparts after.
        QCOMPARE(plan->FileList(), QStringLiteral("City.db, Concrete.db, INSULAT.DB, SOIL.DB, Floor.db, CITYENG.DB, "
                                                  "CONCRETEENG.DB, INSULATENG.DB, SOILENG.DB, FLOORENG.DB"));
        // Convert returns the number of rows it wrote, which should be the sum over all ten
        // default tables.
        int rows = 0;
        for (const ViloTest::TDefaultRows& table : ViloTest::DefaultTableRows())
            rows += int(table.Rows.size());
        QCOMPARE(TOldTableConversion::Convert(*plan, {}), rows);

        HasDefaultRows(Folder);
        // Every original, companions included, is in the backup folder byte for byte.
        const QMap<QString, QByteArray> after = Contents(Folder);
        // Each original file, keyed by its relative path before the conversion, must be in the
        // backup folder under the same name with the same hash.
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(after.value(QStringLiteral("old-format-2024-05-02/") + it.key()), it.value());
        // Afterwards the folder holds only the ten new table files and the backup folder.
        QStringList expected = TTableSeed::FileNames();
        expected << QStringLiteral("old-format-2024-05-02");
        expected.sort();
        QCOMPARE(Entries(Folder), expected);  // no journal, no temporary folder
        // Each new file opens as the program opens its tables.
        TSqliteStore store;
        store.Open(Native + "/CityEng.DB");
        QVERIFY(store.Writable());
        // The first stored name of the English city table must read back as "City".
        QCOMPARE(store.Read().Names.value(0), QStringLiteral("City"));

        // Nothing is left to convert; an old file brought in later keeps its own backup folder.
        QVERIFY(!TOldTableConversion::Plan(Native, kToday));
        QVERIFY(QFile::remove(QDir(Folder).filePath(QStringLiteral("SOIL.DB"))));
        QVERIFY(QFile::copy(QDir(Folder).filePath(QStringLiteral("old-format-2024-05-02/SOIL.DB")),
                            QDir(Folder).filePath(QStringLiteral("SOIL.DB"))));
        // When the dated backup folder already exists, a new plan takes the next free name by
        // appending "-2".
        QCOMPARE(TOldTableConversion::Plan(Native, kToday)->Backup, QByteArray("old-format-2024-05-02-2"));
    }

    void aFileThatCannotBeReadChangesNothing()
    {
        QVERIFY(ViloTest::WriteOldDefaultTables(Folder, [](const QString&) { return 1252; }));
        const QString soil = QDir(Folder).filePath(QStringLiteral("SOIL.DB"));
        // Cutting SOIL.DB to 1000 bytes ends it inside its 2048-byte header, so reading it fails
        // partway through the set.
        QVERIFY(QFile::resize(soil, 1000));
        const QMap<QString, QByteArray> before = Contents(Folder);
        const std::optional<TConversionPlan> plan = TOldTableConversion::Plan(Native, kToday);
        QVERIFY(plan);
        QCOMPARE(MessageOf([&] { TOldTableConversion::Convert(*plan, {}); }),
                 QStringLiteral("Cannot convert table 'SOIL.DB' in the directory '%1': the file ends inside its "
                                "header (the header takes 2048 bytes, the file has 1000)")
                     .arg(Folder));
        // A failure on one table leaves every file as it was, with no backup folder made and
        // nothing moved.
        QCOMPARE(Contents(Folder), before);
        // The ten old files are still the only entries.
        QCOMPARE(Entries(Folder).size(), 10);
    }

    // Each row occupies the new table's name with something that is not a regular file, along with
    // the wording the error uses for it.
    void aNewFileNeverTakesTheNameOfSomethingElse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::newRow("a directory") << "directory"
                                     << "a directory";
        QTest::newRow("a FIFO") << "fifo"
                                << "a FIFO (named pipe)";
        QTest::newRow("a broken link") << "link"
                                       << "a symbolic link";
    }
    void aNewFileNeverTakesTheNameOfSomethingElse()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        QVERIFY(ViloTest::WriteOldDefaultTables(
            Folder, [](const QString&) { return 1252; }, OldName));
        // SOILEng.DB is the name the converted English soil table takes, beside the old file
        // written as SOILENG.DB.
        const QString taken = QDir(Folder).filePath(QStringLiteral("SOILEng.DB"));
        if (kind == QLatin1String("directory"))
            QVERIFY(QDir().mkdir(taken));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(taken).constData(), 0600) == 0);
        else
            QVERIFY(QFile::link(QStringLiteral("nowhere"), taken));
        const QMap<QString, QByteArray> before = Fixture::FolderContents(Folder);
        const std::optional<TConversionPlan> plan = TOldTableConversion::Plan(Native, kToday);
        QVERIFY(plan);
        // The occupied name is found before any table is converted, so the whole conversion stops.
        QCOMPARE(MessageOf([&] { TOldTableConversion::Convert(*plan, {}); }),
                 QStringLiteral("Cannot convert the tables in the directory '%1': 'SOILEng.DB' there is %2, not a "
                                "table file; nothing was converted")
                     .arg(Folder, named));
        QCOMPARE(Fixture::FolderContents(Folder), before);
    }

    void theStoreNamesAnOldFileItMeets()
    {
        ViloTest::TOldFile file;
        file.Columns = {{QStringLiteral("Mark"), pxfAlpha, 20}};
        // An old-format file with one column and no rows is enough for the store to recognise it.
        QVERIFY(ViloTest::WriteOldTable(QDir(Folder).filePath(QStringLiteral("SOIL.DB")), file));
        TSqliteStore store;
        QCOMPARE(
            MessageOf([&] {
                // The store is expected to fail at Open or at Read with the message that points to
                // the conversion.
                store.Open(Native + "/SOIL.DB");
                store.Read();
            }),
            QStringLiteral("Cannot open table 'SOIL.DB' in the directory '%1': the file is in the old table format "
                           "and has not been converted (Vilo converts it at start-up; or run vilo-tables import)")
                .arg(Folder));
    }

    void aJournalThatCannotBeUnderstoodStopsAndChangesNothing()
    {
        QVERIFY(ViloTest::WriteOldDefaultTables(Folder, [](const QString&) { return 1252; }));
        QFile journal(QDir(Folder).filePath(QStringLiteral(".vilo-conversion")));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        // This journal's lines are ones Recover cannot make sense of.
        journal.write("vilo old-format conversion 1\nstate moving\nstaging 2e78\n");
        journal.close();
        const QMap<QString, QByteArray> before = Contents(Folder);
        // Recover must stop with this message rather than guess, and leave every file as it found
        // it.
        QCOMPARE(MessageOf([&] { TOldTableConversion::Recover(Native); }),
                 QStringLiteral("The journal in the table directory '%1' ('.vilo-conversion') cannot be understood; "
                                "the files are as it left them")
                     .arg(Folder));
        QCOMPARE(Contents(Folder), before);
    }

    void importConvertsIntoAnotherPlace_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("a folder") << false;
        QTest::newRow("a database on a server") << true;
    }
    void importConvertsIntoAnotherPlace()
    {
        QFETCH(bool, server);
        // The old tables live in a folder of their own, apart from the destination.
        const QString old = World->Root() + QStringLiteral("/old");
        QVERIFY(QDir().mkpath(old));
        QVERIFY(ViloTest::WriteOldDefaultTables(
            old, [](const QString&) { return 1252; }, OldName));
        const QMap<QString, QByteArray> before = Contents(old);
        // The destination folder is removed, so in the folder case the import has to make it.
        QVERIFY(QDir(Folder).removeRecursively());
        const Fixture::TPlace place(server, *World);
        // The destination is the server's URI or the now-missing tables folder.
        const TTableCopy::TPlace to{false, server ? place.Uri() : Folder};

        // The import runs without replace and with the fixed date.
        const TOldTableConversion::TImport done = TOldTableConversion::Import(old, to, false, kToday, {});
        QCOMPARE(done.Tables, 10);
        // Importing elsewhere moves nothing out of the old folder, so no backup is made.
        QVERIFY(done.Backup.isEmpty());
        QCOMPARE(Contents(old), before);  // the old folder is only read
        const QMap<QString, ViloTest::TDefaultRows> defaults = ViloTest::DefaultTableRows();
        int rows = 0;
        for (const QString& name : TTableSeed::FileNames()) {
            const QList<QVariantList> stored = place.Stored(name);
            QCOMPARE(stored.size(), defaults[name].Rows.size());
            // An empty cell is NULL in both, whatever type each driver gives it.
            const auto cells = [](QVariantList row) {
                for (QVariant& cell : row)
                    if (cell.isNull())
                        cell = QVariant();
                return row;
            };
            for (int r = 0; r < stored.size(); ++r)
                QCOMPARE(cells(stored[r]), cells(defaults[name].Rows[r]));
            rows += int(stored.size());
        }
        // The row count Import reports equals the rows actually stored.
        QCOMPARE(done.Rows, rows);
        // A second import finds the tables there and changes nothing without --replace.
        QVERIFY(MessageOf([&] {
                    TOldTableConversion::Import(old, to, false, kToday, {});
                }).startsWith(QStringLiteral("Table 'City.db' is already in the ")));
        // With replace set, the same import must pass over the existing tables without throwing.
        TOldTableConversion::Import(old, to, true, kToday, {});
    }

    void importOnTheCommandLine_data()
    {
        // %OLD% and %ROOT% are replaced by real paths before the program starts.
        QTest::addColumn<QStringList>("arguments");  // %OLD% the old folder
        QTest::addColumn<QByteArray>("input");       // standard input: the passwords
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");  // what it prints (standard output or error)
        // %ROWS% and %DATE% are also filled in before comparing.
        const QString converted =
            "Converted 10 tables (%ROWS% rows) in %OLD%; the original files are in %OLD%/old-format-%DATE%.\n";
        // The program reads passwords from standard input one line at a time: the first is refused
        // and the second opens SOIL.DB.
        QTest::newRow("where they are, by the alias, the password at the second try")
            << QStringList{"import", "%OLD%"} << QByteArray("fel\nhemlig\n") << 0 << converted;
        // Empty input means no password, so the protected table stops the conversion with status
        // 1.
        QTest::newRow("no password given")
            << QStringList{"import", "%OLD%"} << QByteArray() << 1
            << "vilo-tables: Cannot convert table 'SOIL.DB' in the directory '%OLD%': it is protected by a password, "
               "and none was given\n";
        // The world's root holds no old tables, only the tables folder below it.
        QTest::newRow("a folder without old tables")
            << QStringList{"import", "%ROOT%"} << QByteArray() << 1
            << "vilo-tables: The directory '%ROOT%' holds none of the ten tables in the old format; nothing was "
               "converted\n";
        // Status 2 is a usage error, and only the start of its text is checked.
        QTest::newRow("too many folders") << QStringList{"import", "a", "b", "c"} << QByteArray() << 2 << "";
    }
    void importOnTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, output);
        QVERIFY(ViloTest::WriteOldDefaultTables(Folder, [](const QString&) { return 1252; }));
        // SOIL.DB again, protected.
        const ViloTest::TDefaultRows soil = ViloTest::DefaultTableRows()[QStringLiteral("SOIL.DB")];
        ViloTest::TOldFile file;
        // SOIL.DB is rewritten with the default soil rows, code page 1252 and a password, so it is
        // the one table that needs one.
        file.CodePage = 1252;
        file.Password = "hemlig";
        file.Columns = {{soil.Names[0], pxfAlpha, 60}, {soil.Names[1], pxfNumber}};
        file.Rows = soil.Rows;
        QVERIFY(ViloTest::WriteOldTable(QDir(Folder).filePath(QStringLiteral("SOIL.DB")), file));
        const QMap<QString, QByteArray> before = Contents(Folder);

        int rows = 0;
        for (const ViloTest::TDefaultRows& table : ViloTest::DefaultTableRows())
            rows += int(table.Rows.size());
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("%OLD%"), Folder).replace(QStringLiteral("%ROOT%"), World->Root());
        QProcess tables;
        tables.start(QStringLiteral(VILO_TABLES), arguments);
        tables.write(input);
        // Closing standard input gives the program end of input after the given passwords.
        tables.closeWriteChannel();
        QVERIFY(tables.waitForFinished(60000));
        QCOMPARE(tables.exitCode(), status);
        const QString printed =
            QString::fromUtf8(status == 0 ? tables.readAllStandardOutput() : tables.readAllStandardError());
        if (status == 2) {
            QVERIFY(printed.startsWith(QStringLiteral("vilo-tables: import takes an OLD_FOLDER")));
        } else {
            QCOMPARE(printed, QString(output)
                                  .replace(QStringLiteral("%ROWS%"), QString::number(rows))
                                  .replace(QStringLiteral("%DATE%"), QDate::currentDate().toString(Qt::ISODate))
                                  .replace(QStringLiteral("%OLD%"), Folder)
                                  .replace(QStringLiteral("%ROOT%"), World->Root()));
        }
        // On success the tables are converted in place. On any failure the folder is exactly as
        // before.
        if (status == 0)
            HasDefaultRows(Folder);
        else
            QCOMPARE(Contents(Folder), before);
    }
};

QTEST_GUILESS_MAIN(TConversionTest)

#include "conversion_test.moc"
