// Tables on a PostgreSQL server: an address never taken for a folder and never shown
// with its secrets (the address alone: serveraddress_test), a server that goes
// away and comes back while a change is pending, a table without its row number column,
// and copying the ten tables between a folder and a database, refusing what the server
// cannot hold as the file has it.
#include "DataFixture.h"

#include "data/tables/TDatabaseError.h"
#include "data/tables/TServerAddress.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableCopy.h"
#include "data/tables/TTableSeed.h"

#include <QProcess>

using ViloTest::TPostgresCluster;

namespace {

QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TDatabaseError& error) {
        return error.Message();
    }
    return QString();
}

// Every table of a folder: each one's rows, each row's cells as texts.
QMap<QString, QList<QStringList>> FolderTables(const QString& folder)
{
    QMap<QString, QList<QStringList>> tables;
    for (const QString& name : TTableSeed::FileNames()) {
        TTable table;
        table.OpenFile(folder + u'/' + name);
        QList<QStringList> rows;
        for (int row = 0; row < table.RecordCount(); ++row) {
            QStringList cells = table.FieldNames();
            for (int column = 0; column < table.FieldCount(); ++column)
                cells << table.CellText(row, column);
            rows << cells;
        }
        tables.insert(name, rows);
    }
    return tables;
}

}  // namespace

class ServerTest : public QObject {
    Q_OBJECT

private slots:
    void aServerThatWentAwayKeepsTheChangeUntilItIsBack()
    {
        Fixture::TWorld world;
        const Fixture::TPlace place(true, world);
        place.Make(QStringLiteral("Floor.db"), QStringLiteral("Name TEXT, Z REAL, R REAL"),
                   {{QStringLiteral("PVC"), 2e6, 0.01}, {QStringLiteral("Linoleum"), 3e5, 0.015}});
        TTable table;
        place.Open(table, QStringLiteral("Floor.db"));
        table.SetFieldText(2, QStringLiteral("0.02"));
        TPostgresCluster& cluster = TPostgresCluster::Shared();
        cluster.Stop();
        const QString gone = QStringLiteral(
                                 "Table 'Floor.db': the database server %1 cannot be reached; the row was "
                                 "not %2. Try again once the server is back")
                                 .arg(place.Uri());
        QCOMPARE(MessageOf([&] { table.Post(); }), gone.arg(QStringLiteral("written")));
        QCOMPARE(table.State(), TDataSetState::Edit);
        QCOMPARE(table.FieldText(2), QStringLiteral("0.02"));
        // A second try while it is still away says the same; a move cannot leave the row.
        QCOMPARE(MessageOf([&] { table.Next(); }), gone.arg(QStringLiteral("written")));
        QCOMPARE(table.RecNo(), 0);
        cluster.Start();
        table.Post();
        QCOMPARE(table.State(), TDataSetState::Browse);
        QCOMPARE(place.Stored(QStringLiteral("Floor.db")).value(0).value(2).toDouble(), 0.02);

        // A delete is refused the same way, and made once the server is back.
        table.Next();
        cluster.Stop();
        QCOMPARE(MessageOf([&] { table.Delete(); }), gone.arg(QStringLiteral("deleted")));
        QCOMPARE(table.RecordCount(), 2);
        cluster.Start();
        table.Delete();
        QCOMPARE(place.Names(QStringLiteral("Floor.db")), QStringList{QStringLiteral("PVC")});
        table.Refresh();
        QCOMPARE(table.ColumnValues(QStringLiteral("Name")), QStringList{QStringLiteral("PVC")});
    }

    void aTableWithoutItsRowColumnIsForBrowsing()
    {
        Fixture::TWorld world;
        const Fixture::TPlace place(true, world);
        place.Make(QStringLiteral("Soil.db"), QStringLiteral("Name TEXT, Lambda REAL"),
                   {{QStringLiteral("Clay"), 1.5}});
        QVERIFY(place.Exec(QStringLiteral("Soil.db"), QStringLiteral("ALTER TABLE %T DROP COLUMN %R")));
        TTable table;
        place.Open(table, QStringLiteral("Soil.db"));
        QCOMPARE(table.FieldNames(), QStringList({"Name", "Lambda"}));
        QCOMPARE(table.FieldText(0), QStringLiteral("Clay"));
        QVERIFY(!table.CanModify());
        QCOMPARE(MessageOf([&] { table.SetFieldText(1, QStringLiteral("2")); }),
                 QStringLiteral("Table 'Soil.db' cannot be changed: its rows have no row numbers to tell them apart "
                                "by (a table without its column vilo_row)"));
        // A table the database does not have is named with the server.
        QCOMPARE(MessageOf([&] { place.Open(table, QStringLiteral("Gone.db")); }),
                 QStringLiteral("Cannot open table 'Gone.db' on the database server %1: the database has no table "
                                "named 'Gone'")
                     .arg(place.Uri()));
    }

    // A NUL typed or pasted into a text is refused as such; the change stays to be corrected.
    void aPostRefusesANulInAText()
    {
        Fixture::TWorld world;
        const Fixture::TPlace place(true, world);
        place.Make(QStringLiteral("Floor.db"), QStringLiteral("Name TEXT, Z REAL, R REAL"),
                   {{QStringLiteral("PVC"), 2e6, 0.01}});
        TTable table;
        place.Open(table, QStringLiteral("Floor.db"));
        table.SetFieldText(0, QStringLiteral("P%1C").arg(QChar(0)));
        QCOMPARE(MessageOf([&] { table.Post(); }),
                 QStringLiteral("Table 'Floor.db': the row was not written (column 'Name' holds a NUL character, which "
                                "the database server cannot store in a text)"));
        QCOMPARE(table.State(), TDataSetState::Edit);
        QCOMPARE(place.Names(QStringLiteral("Floor.db")), QStringList{QStringLiteral("PVC")});
    }

    void copiesAreWholeOrNothing()
    {
        Fixture::TWorld world;
        const QString uri = TPostgresCluster::Shared().NewDatabase();
        const QString defaults = world.Root() + QStringLiteral("/defaults");
        const QString back = world.Root() + QStringLiteral("/back");
        TTableCopy::Copy({true, QString()}, {false, defaults}, false);
        TTableCopy::Copy({true, QString()}, {false, uri}, false);
        TTableCopy::Copy({false, uri}, {false, back}, false);
        QCOMPARE(FolderTables(back), FolderTables(defaults));

        // One table gone, the others there: without --replace nothing is copied at all.
        const auto exec = [&](const QString& sql) {
            QProcess psql;
            psql.start(QStringLiteral("psql"),
                       {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                        QStringLiteral("-d"), uri, QStringLiteral("-c"), sql});
            return psql.waitForFinished(30000) && psql.exitCode() == 0;
        };
        QVERIFY(exec(QStringLiteral("DROP TABLE \"SOILEng\"")));
        const QString refused = MessageOf([&] { TTableCopy::Copy({false, defaults}, {false, uri}, false); });
        QVERIFY2(refused.startsWith(QLatin1String("Table 'City.db' is already in the database")), qPrintable(refused));
        QVERIFY(!exec(QStringLiteral("SELECT 1 FROM \"SOILEng\"")));
        TTableCopy::Copy({false, defaults}, {false, uri}, true);
        QVERIFY(exec(QStringLiteral("SELECT 1 FROM \"SOILEng\"")));

        // A folder that holds the tables: refused, and nothing is left beside them.
        const QStringList before = QDir(back).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY(MessageOf([&] {
                    TTableCopy::Copy({false, uri}, {false, back}, false);
                }).startsWith(QLatin1String("Table 'City.db' is already in the folder")));
        QCOMPARE(QDir(back).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);

        // The command: its exit status and its words.
        const auto run = [](const QStringList& arguments, QString* error) {
            QProcess command;
            command.start(QStringLiteral(VILO_TABLES), arguments);
            command.waitForFinished(60000);
            *error = QString::fromUtf8(command.readAllStandardError());
            return command.exitCode();
        };
        QString error;
        QCOMPARE(run({QStringLiteral("copy"), QStringLiteral("--replace"), QStringLiteral("--defaults"), back}, &error),
                 0);
        QCOMPARE(run({QStringLiteral("copy"), QStringLiteral("--defaults"), back}, &error), 1);
        QVERIFY2(error.startsWith(QLatin1String("vilo-tables: Table 'City.db' is already in the folder")),
                 qPrintable(error));
        QCOMPARE(run({QStringLiteral("copy"), back}, &error), 2);
        QCOMPARE(run({QStringLiteral("copy"), QStringLiteral("--defaults"),
                      QStringLiteral("postgresql://anna:pw123@/x?host=/nowhere")},
                     &error),
                 1);
        QVERIFY2(error.contains(QLatin1String("holds a password")) && !error.contains(QLatin1String("pw123")),
                 qPrintable(error));
    }

    // What a server would cut or refuse with a text about something else is refused
    // before anything is written, naming the table, the column and the row.
    void copiesRefuseWhatTheServerCannotHold_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("name");  // a text cell
        QTest::addColumn<QString>("refusal");
        const QString long63 = QString(63, u'c');
        QTest::newRow("a name of 63 bytes") << long63 << "PVC"
                                            << "";
        QTest::newRow("a name of 64 bytes")
            << long63 + u'c' << "PVC"
            << "the column name '" + long63 + "c' is 64 bytes long, and the server takes names of at most 63 bytes";
        QTest::newRow("32 letters of two bytes")
            << QString(32, QChar(0xe5)) << "PVC"
            << "the column name '" + QString(32, QChar(0xe5)) +
                   "' is 64 bytes long, and the server takes names of at most 63 bytes";
        QTest::newRow("a NUL in a text") << "Name" << QStringLiteral("P%1C").arg(QChar(0))
                                         << "row 2 holds a NUL character in column 'Name', and the server cannot store "
                                            "one in a text";
    }
    void copiesRefuseWhatTheServerCannotHold()
    {
        QFETCH(QString, column);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        Fixture::TWorld world;
        const QString uri = TPostgresCluster::Shared().NewDatabase();
        Fixture::MakeTable(world.Tables() + QStringLiteral("/Floor.db"), QStringLiteral("Floor"),
                           QStringLiteral("\"%1\" TEXT, Z REAL").arg(column),
                           {{QStringLiteral("Linoleum"), 1.0}, {name, 2.0}});
        const QString message = MessageOf([&] {
            TTableCopy::Copy({false, world.Tables()}, {false, uri}, false, {QStringLiteral("Floor.db")});
        });
        if (refusal.isEmpty()) {
            QCOMPARE(message, QString());
            TTable table;
            table.OpenServer(TServerAddress::Parse(uri), QStringLiteral("Floor.db"));
            QCOMPARE(table.FieldNames().value(0), column);
            return;
        }
        QCOMPARE(message, QStringLiteral("Cannot copy table 'Floor.db' to the database %1: %2; nothing was copied")
                              .arg(uri, refusal));
        TTable table;
        QVERIFY(MessageOf([&] {
                    table.OpenServer(TServerAddress::Parse(uri), QStringLiteral("Floor.db"));
                }).contains(QLatin1String("the database has no table named 'Floor'")));
    }

    // A value that looks like an address is never a folder: copy creates nothing beside
    // itself and shows no secret, whatever is wrong with the address.
    void addressesAreNeverFolders_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("error");  // the start of the message after "vilo-tables: "
        const QString cannot = QStringLiteral("The database address '%1' cannot be used: ");
        QTest::newRow("capitals with a password")
            << "POSTGRESQL://vilo:S3cret@/vilo" << cannot.arg("POSTGRESQL://***@/vilo") + "it holds a password";
        QTest::newRow("one slash") << "postgresql:/vilo:S3cret@/vilo"
                                   << cannot.arg("postgresql:/***@/vilo") + "postgresql: is not followed";
        QTest::newRow("white space before it")
            << " postgresql://vilo:S3cret@/vilo" << cannot.arg(" postgresql://***@/vilo") + "it starts with white";
        QTest::newRow("another scheme") << "https://vilo:S3cret@server/tables"
                                        << cannot.arg("https://***@server/tables") + "only postgresql://";
        QTest::newRow("a key's password") << "postgresql:///vilo?sslpassword=S3cret"
                                          << cannot.arg("postgresql:///vilo?sslpassword=***") + "it holds a password";
    }
    void addressesAreNeverFolders()
    {
        QFETCH(QString, to);
        QFETCH(QString, error);
        QTemporaryDir work;
        QProcess command;
        command.setWorkingDirectory(work.path());
        command.start(QStringLiteral(VILO_TABLES), {QStringLiteral("copy"), QStringLiteral("--defaults"), to});
        QVERIFY(command.waitForFinished(60000));
        const QString message = QString::fromUtf8(command.readAllStandardError());
        QCOMPARE(command.exitCode(), 1);
        QVERIFY2(message.startsWith(QStringLiteral("vilo-tables: ") + error), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("S3cret")), qPrintable(message));
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // The scheme's letter case does not matter: the copy goes to the server.
    void anAddressInCapitalsIsAServer()
    {
        QTemporaryDir work;
        const QString uri = TPostgresCluster::Shared().NewDatabase();
        const QString capitals = QStringLiteral("POSTGRESQL") + uri.mid(uri.indexOf(u':'));
        QProcess command;
        command.setWorkingDirectory(work.path());
        command.start(QStringLiteral(VILO_TABLES), {QStringLiteral("copy"), QStringLiteral("--defaults"), capitals});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 0);
        const QString said = QString::fromUtf8(command.readAllStandardOutput());
        QVERIFY2(said.endsWith(QStringLiteral(" to %1.\n").arg(capitals)), qPrintable(said));
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        TTable table;
        table.OpenServer(TServerAddress::Parse(uri), QStringLiteral("CityEng.DB"));
        QVERIFY(table.RecordCount() > 0);
    }
};

QTEST_GUILESS_MAIN(ServerTest)
#include "server_test.moc"
