// Where the alias points, and the default tables written on first use.
#include "DataFixture.h"

#include "data/tables/TAlias.h"
#include "data/tables/TTableSeed.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TTable.h"

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens Floor.db through the alias Vilo and turns the outcome into text: the TDatabaseError
// message when opening fails, or "<opened>" when it succeeds, so a test can compare the whole
// message with QCOMPARE.
QString OpenMessage()
{
    try {
        TTable table;
        table.Open(QStringLiteral("Vilo"), QStringLiteral("Floor.db"));
    } catch (const TDatabaseError& error) {
        return error.Message();
    }
    return QStringLiteral("<opened>");
}

// Stands for what anAliasThatNamesNoDirectoryStopsTheStart puts at %ROOT%/x before opening:
// nothing, an empty file, a FIFO, a link to itself or a link to x-gone, which is never made.
// SettingsFifo instead puts a FIFO where the settings file goes. The data rows carry it as an int,
// and the test casts it back.
enum class TEntry { None, File, Fifo, Loop, Dangling, SettingsFifo };

}  // namespace

// Each test function and each data row gets a fresh TWorld from init, and cleanup drops it.
// Settings, tables and default folders from one case therefore never reach the next. Every open
// goes through TTable::Open("Vilo", ...), which resolves the alias.
class TAliasTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture::TWorld> World;

    // Opens Floor.db through the alias; its one row names the directory it came from.
    QString OpenedMarker()
    {
        // Errors come back as their message, so a failed comparison shows why the open failed
        // instead of only that it did.
        try {
            TTable table;
            table.Open(QStringLiteral("Vilo"), QStringLiteral("Floor.db"));
            return table.FieldText(0);
        } catch (const TDatabaseError& error) {
            return error.Message();
        }
    }
    // Root()/data is where AppDataLocation lands for these tests, as
    // theDefaultTablesAreSeededOnceAndLeftAlone checks. If the folder exists, the engine fell back
    // to the default tables instead of using the configured alias.
    bool DefaultDirectoryMade() const { return QFileInfo::exists(World->Root() + QStringLiteral("/data")); }

private slots:
    void initTestCase()
    {
        // Before any other settings call: the engine's file under XDG_CONFIG_HOME (set in main).
        QCOMPARE(TAlias::SettingsFilePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Vilo/engine.ini"));
    }

    // A new world per case, with an empty tables folder and the alias not yet pointed anywhere.
    void init() { World = std::make_unique<Fixture::TWorld>(); }
    void cleanup() { World.reset(); }

    void aConfiguredAliasIsUsedAsItIs()
    {
        // A configured alias is taken as it stands. Directory() returns it unchanged, nothing is
        // seeded into it, and no default folder is made. An alias name that is not configured
        // ("Other") throws instead of falling back.
        World->PointAlias(World->Tables());
        QCOMPARE(TAlias::Directory(), World->Tables());
        QVERIFY(QDir(World->Tables()).isEmpty());
        QVERIFY(!QFile::exists(World->Root() + QStringLiteral("/data")));
        QVERIFY_THROWS_EXCEPTION(TDatabaseError, TAlias::Directory(QStringLiteral("Other")));
    }

    // Values the settings format treats specially must still resolve to the directory written.
    // Commas, semicolons, '#' and '=' are kept. Spaces around the value go unless quoted. Escapes
    // are decoded only inside quotes. A relative value is resolved from the folder that holds the
    // settings file: "../tables,relative" read from config/Vilo gives config/tables,relative. Only
    // [Aliases] counts, a ';' line is ignored, and of two keys the last wins. A byte order mark
    // and CR LF line ends are accepted.
    void aHandWrittenAliasIsReadAsWritten_data()
    {
        QTest::addColumn<QByteArray>("settings");   // %ROOT% stands for the test's root
        QTest::addColumn<QByteArray>("directory");  // under the root
        QTest::newRow("comma") << QByteArray("[Aliases]\nVilo=%ROOT%/tables, 2024\n") << QByteArray("tables, 2024");
        QTest::newRow("semicolon, hash, equals")
            << QByteArray("[Aliases]\nVilo=%ROOT%/a;b #c=d\n") << QByteArray("a;b #c=d");
        QTest::newRow("spaces around") << QByteArray("[Aliases]\nVilo = %ROOT%/spaced \t\n") << QByteArray("spaced");
        QTest::newRow("quoted, spaces kept")
            << QByteArray("[Aliases]\nVilo=\"%ROOT%/ both ends \"\n") << QByteArray(" both ends ");
        QTest::newRow("quotes inside") << QByteArray("[Aliases]\nVilo=%ROOT%/say \"cheese\"\n")
                                       << QByteArray("say \"cheese\"");
        QTest::newRow("backslash by hand")
            << QByteArray("[Aliases]\nVilo=%ROOT%/back\\slash\n") << QByteArray("back\\slash");
        QTest::newRow("escapes of the settings format")
            << QByteArray("[Aliases]\nVilo=\"%ROOT%/a\\\\b, \\\"c\\\"\"\n") << QByteArray("a\\b, \"c\"");
        QTest::newRow("not ASCII") << QByteArray("[Aliases]\nVilo=%ROOT%/G\xc3\xb6teborg\n")
                                   << QByteArray("G\xc3\xb6teborg");
        QTest::newRow("not UTF-8") << QByteArray(
                                          "[Aliases]\nVilo=%ROOT%/t\xe5"
                                          "bles\n")
                                   << QByteArray(
                                          "t\xe5"
                                          "bles");
        QTest::newRow("relative to the settings file")
            << QByteArray("[Aliases]\nVilo=../tables,relative\n") << QByteArray("config/tables,relative");
        QTest::newRow("other sections, the last of two")
            << QByteArray(
                   "[Other]\nVilo=%ROOT%/wrong\n[Aliases]\nVilo=%ROOT%/first\n; Vilo=%ROOT%/wrong\n"
                   "Vilo=%ROOT%/second\n")
            << QByteArray("second");
        QTest::newRow("byte order mark, CR LF")
            << QByteArray("\xef\xbb\xbf[Aliases]\r\nVilo=%ROOT%/crlf\r\n") << QByteArray("crlf");
    }
    // A marked Floor.db is made in the expected directory, so the marker read back proves that
    // this exact directory was opened. No default folder proves the engine did not fall back.
    void aHandWrittenAliasIsReadAsWritten()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, directory);
        // The settings file's folder must exist before WriteSettings can write into it.
        QVERIFY(QDir().mkpath(World->Root() + QStringLiteral("/config/Vilo")));
        // The directory is built from raw bytes rather than a QString, so the "not UTF-8" row
        // reaches the file system byte for byte.
        World->MakeMarkedTable(World->NativeRoot() + '/' + directory, QStringLiteral("Floor.db"),
                               QStringLiteral("the directory named"));
        QVERIFY(World->WriteSettings(settings));
        QCOMPARE(OpenedMarker(), QStringLiteral("the directory named"));
        QVERIFY(!DefaultDirectoryMade());
    }

    // Here the alias is written by PointAlias instead of by hand, so each name must survive being
    // encoded by the settings format and decoded again. The loop points the alias at a new
    // directory each time, so a stale value would show up as the previous marker.
    void anAliasWrittenByTheSettingsFormatReadsBack()
    {
        for (const QString name : {"a,b", " lead", "trail ", "semi;colon", "eq=uals", "hash#", "quo\"te", "back\\slash",
                                   "tab\tname", "@at", "\u00c5re"}) {
            const QString directory = World->Root() + u'/' + name;
            // encodeName gives the local 8-bit form of the path, which MakeMarkedTable passes
            // straight to mkdir and rename.
            World->MakeMarkedTable(QFile::encodeName(directory), QStringLiteral("Floor.db"), name);
            World->PointAlias(directory);
            QCOMPARE(OpenedMarker(), name);
        }
        QVERIFY(!DefaultDirectoryMade());
    }

    // Each row names an alias that cannot be used and the whole message expected. Empty, blank and
    // "" all give the same "is empty" text. "below a file" reuses a plain file at x with the alias
    // at x/tables, so one step of the path is not a directory. In "NUL in the name", the settings
    // escape reads as a NUL, which the message shows escaped.
    void anAliasThatNamesNoDirectoryStopsTheStart_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("entry");        // what is made at %ROOT%/x
        QTest::addColumn<QString>("message");  // %1 the settings file, %2 the root
        const QString alias = QStringLiteral("The database alias Vilo (key Aliases/Vilo in '%1') ");
        const QString empty = alias + QStringLiteral("is empty: it names no directory");
        QTest::newRow("empty") << QByteArray("[Aliases]\nVilo=\n") << int(TEntry::None) << empty;
        QTest::newRow("spaces only") << QByteArray("[Aliases]\nVilo=  \n") << int(TEntry::None) << empty;
        QTest::newRow("empty quotes") << QByteArray("[Aliases]\nVilo=\"\"\n") << int(TEntry::None) << empty;
        QTest::newRow("missing") << QByteArray("[Aliases]\nVilo=%ROOT%/x\n") << int(TEntry::None)
                                 << alias + QStringLiteral("names the directory '%2/x', which does not exist");
        QTest::newRow("a file") << QByteArray("[Aliases]\nVilo=%ROOT%/x\n") << int(TEntry::File)
                                << alias + QStringLiteral("names '%2/x', which is a file, not a directory");
        QTest::newRow("a FIFO") << QByteArray("[Aliases]\nVilo=%ROOT%/x\n") << int(TEntry::Fifo)
                                << alias +
                                       QStringLiteral("names '%2/x', which is a FIFO (named pipe), not a directory");
        QTest::newRow("a loop of links") << QByteArray("[Aliases]\nVilo=%ROOT%/x\n") << int(TEntry::Loop)
                                         << alias + QStringLiteral("names '%2/x', which is a loop of symbolic links");
        QTest::newRow("a link to nothing")
            << QByteArray("[Aliases]\nVilo=%ROOT%/x\n") << int(TEntry::Dangling)
            << alias + QStringLiteral("names '%2/x', which is a symbolic link to something that does not exist");
        QTest::newRow("below a file")
            << QByteArray("[Aliases]\nVilo=%ROOT%/x/tables\n") << int(TEntry::File)
            << alias + QStringLiteral(
                           "names '%2/x/tables', which cannot be reached: a part of its path is not a directory");
        QTest::newRow("NUL in the name") << QByteArray("[Aliases]\nVilo=%ROOT%/x\\0y\n") << int(TEntry::None)
                                         << alias +
                                                QStringLiteral(
                                                    "names '%2/x\\0y', but no directory name holds a NUL character");
        QTest::newRow("settings file a FIFO")
            << QByteArray() << int(TEntry::SettingsFifo)
            << QStringLiteral(
                   "The settings file '%1' of the database engine cannot be read: it is a FIFO (named pipe), "
                   "not a file");
    }
    // The entry is made with POSIX calls, so its kind is exact. For SettingsFifo no settings are
    // written, which leaves the FIFO in place of the settings file. The %1 and %2 replacements
    // change message itself, and the settings path goes in first.
    void anAliasThatNamesNoDirectoryStopsTheStart()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, entry);
        QFETCH(QString, message);
        const QByteArray x = World->NativeRoot() + "/x";
        switch (TEntry(entry)) {
            case TEntry::File:
                QVERIFY(QFile(QFile::decodeName(x)).open(QIODevice::WriteOnly));
                break;
            case TEntry::Fifo:
                QCOMPARE(::mkfifo(x.constData(), 0600), 0);
                break;
            case TEntry::Loop:
                // A link whose target is itself: resolving it loops.
                QCOMPARE(::symlink(x.constData(), x.constData()), 0);
                break;
            case TEntry::Dangling:
                // The target x-gone is never created, so the link dangles.
                QCOMPARE(::symlink((x + "-gone").constData(), x.constData()), 0);
                break;
            case TEntry::SettingsFifo:
                QVERIFY(QDir().mkpath(World->Root() + QStringLiteral("/config/Vilo")));
                // mkfifo makes no parent folders, so config/Vilo is made first.
                QCOMPARE(::mkfifo(QFile::encodeName(TAlias::SettingsFilePath()).constData(), 0600), 0);
                break;
            case TEntry::None:
                break;
        }
        if (TEntry(entry) != TEntry::SettingsFifo)
            QVERIFY(World->WriteSettings(settings));
        QCOMPARE(OpenMessage(), message.replace(QLatin1String("%1"), TAlias::SettingsFilePath())
                                    .replace(QLatin1String("%2"), World->Root()));
        // Each failure stops the start without making the default folder.
        QVERIFY(!DefaultDirectoryMade());
    }

    // With no alias configured, Directory() falls back to AppDataLocation/tables. The organization
    // and application names set in main put that at data/Vilo/vilo/tables. That folder then holds
    // exactly the files TTableSeed::FileNames lists, with nothing else beside it.
    void theDefaultTablesAreSeededOnceAndLeftAlone()
    {
        const QString expected =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/tables");
        QCOMPARE(expected, World->Root() + QStringLiteral("/data/Vilo/vilo/tables"));
        QCOMPARE(TAlias::Directory(), expected);
        QStringList files = QDir(expected).entryList(QDir::Files);
        files.sort();
        QStringList names = TTableSeed::FileNames();
        names.sort();
        QCOMPARE(files, names);
        // Nothing but the table directory itself is left beside it.
        QCOMPARE(
            QDir(expected + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("tables")});

        // A change made by the user survives the next start.
        {
            // The block closes the table after the delete, before Directory() is asked again and
            // the table reopened.
            TTable table;
            table.Open(QStringLiteral("Vilo"), QStringLiteral("SOIL.DB"));
            QCOMPARE(table.FieldText(0), QStringLiteral("Lera eller silt"));
            table.Delete();
        }
        QCOMPARE(TAlias::Directory(), expected);
        TTable table;
        table.Open(QStringLiteral("Vilo"), QStringLiteral("SOIL.DB"));
        // The first row was deleted, so the former second row is now first. A reseed would have
        // brought "Lera eller silt" back.
        QCOMPARE(table.FieldText(0), QStringLiteral("Sand eller grus"));

        // A file removed later is a start-up error, never seeded again.
        QVERIFY(QFile::remove(expected + QStringLiteral("/CityEng.DB")));
        // The opening error must name both the missing file and the directory, and the file must
        // stay missing afterwards.
        TTable city;
        try {
            city.Open(QStringLiteral("Vilo"), QStringLiteral("CityEng.DB"));
            QFAIL("opened a removed table");
        } catch (const TDatabaseError& error) {
            QVERIFY(error.Message().contains(QLatin1String("'CityEng.DB'")) && error.Message().contains(expected));
        }
        QVERIFY(!QFile::exists(expected + QStringLiteral("/CityEng.DB")));
    }

    // A default folder that already exists, even an empty one, is returned by Directory() with
    // nothing seeded into it.
    void anExistingDefaultDirectoryIsNeverFilled()
    {
        const QString expected =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/tables");
        QVERIFY(QDir().mkpath(expected));
        QCOMPARE(TAlias::Directory(), expected);
        QVERIFY(QDir(expected).isEmpty());
    }

    // The file names are spelled as the seed writes them. An empty column name accepts any header,
    // but the list length still fixes the column count: City tables have five columns, and only
    // the first is named.
    void theDefaultTablesCarryTheirColumnNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("columns");  // leading columns; an empty name stands for any
        QTest::addColumn<int>("minimumRows");
        QTest::newRow("City.db") << "City.db" << QStringList{"Stad", "", "", "", ""} << 18;
        QTest::newRow("Concrete.db") << "Concrete.db"
                                     << QStringList{"Betong", "Värmeledningsförmåga", "Ångpermeabilitet"} << 6;
        QTest::newRow("INSULAT.DB") << "INSULAT.DB"
                                    << QStringList{"Isolering", "Värmekonduktivitet", "Ångpermeabilitet"} << 10;
        QTest::newRow("SOIL.DB") << "SOIL.DB" << QStringList{"Mark", "Värmeledningsförmågan"} << 7;
        QTest::newRow("Floor.db") << "Floor.db"
                                  << QStringList{"Golv", "Tot Ånggenomgåndsmotstånd", "Total Värmemotstånd",
                                                 "Kritisk RF (%)"}
                                  << 9;
        QTest::newRow("CityEng.DB") << "CityEng.DB" << QStringList{"City", "", "", "", ""} << 26;
        QTest::newRow("ConcreteEng.DB") << "ConcreteEng.DB"
                                        << QStringList{"Concrete", "Thermal conductivity", "Permeability"} << 6;
        QTest::newRow("INSULATEng.DB") << "INSULATEng.DB"
                                       << QStringList{"Insulation", "Thermal conductivity", "Permeability"} << 10;
        QTest::newRow("SOILEng.DB") << "SOILEng.DB" << QStringList{"Soil", "Thermal Conductivity (uf)"} << 7;
        QTest::newRow("FloorEng.DB") << "FloorEng.DB"
                                     << QStringList{"Floor construction", "Tot water vapour resist.",
                                                    "Total heat resistance", "Critical RH (%)"}
                                     << 9;
    }
    // Column 0 must be text and every other column numeric. Names in column 0 must be unique: a
    // duplicate makes the set smaller than the list. Every number cell must hold text, with one
    // exception.
    void theDefaultTablesCarryTheirColumnNames()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, columns);
        QFETCH(int, minimumRows);
        TTable table;
        table.Open(QStringLiteral("Vilo"), file);
        QCOMPARE(table.FieldCount(), columns.size());
        for (int i = 0; i < columns.size(); ++i) {
            if (!columns[i].isEmpty())
                QCOMPARE(table.FieldName(i), columns[i]);
            QCOMPARE(table.FieldIsNumeric(i), i > 0);
        }
        QVERIFY(table.RecordCount() >= minimumRows);
        // No name twice, no number cell empty but the critical RH where no floor is laid.
        const QStringList names = table.ColumnValues(table.FieldName(0));
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        for (int row = 0; row < table.RecordCount(); ++row)
            for (int i = 1; i < columns.size(); ++i) {
                // The one exception: in Floor.db and FloorEng.DB, row 0, column 3 (the critical
                // RH) must be empty, and every other number cell must not be.
                const bool noFloor = i == 3 && file.startsWith(QLatin1String("Floor")) && row == 0;
                QCOMPARE(table.CellText(row, i).isEmpty(), noFloor);
            }
    }

    // The critical RH of each floor construction, the same in both languages, row by row.
    void theFloorTablesCarryACriticalRH()
    {
        // Row 0 is empty, as allowed above. QCOMPARE on the lists also requires exactly nine rows
        // in each of the two floor tables.
        const QStringList expected = {"", "85", "90", "85", "95", "75", "95", "95", "75"};
        for (const char* file : {"Floor.db", "FloorEng.DB"}) {
            TTable table;
            table.Open(QStringLiteral("Vilo"), QLatin1String(file));
            QStringList values;
            for (int row = 0; row < table.RecordCount(); ++row)
                values << table.CellText(row, 3);
            QCOMPARE(values, expected);
        }
    }
};

// XDG_CONFIG_HOME is set before QCoreApplication exists and before any settings call, so
// initTestCase finds the settings path inside the temporary folder. That folder is removed when
// config is destroyed, after qExec returns. The organization and application names shape the
// AppDataLocation path that the default-table tests expect.
int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vilo"));
    QCoreApplication::setApplicationName(QStringLiteral("vilo"));
    TAliasTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "alias_test.moc"
