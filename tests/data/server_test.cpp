// Tables on a PostgreSQL server: the connection URI taken apart (never a password), a
// server that goes away and comes back while a change is pending, a table without its
// row number column, and copying the ten tables between a folder and a database.
#include "DataFixture.h"

#include "data/TAlias.h"
#include "data/TDatabaseError.h"
#include "data/TServerAddress.h"
#include "data/TTable.h"
#include "data/TTableCopy.h"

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
    for (const QString& name : TAlias::DefaultFileNames()) {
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
    void connectionUris_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("parameters");  // the connection string, or the start of the refusal
        const QString tail = QStringLiteral(" connect_timeout='10' application_name='vilo'");
        QTest::newRow("host and database") << "postgresql://db.office/vilo"
                                           << "host='db.office' dbname='vilo'" + tail;
        QTest::newRow("socket folder") << "postgresql:///vilo?host=/run/x"
                                       << "dbname='vilo' host='/run/x'" + tail;
        QTest::newRow("service") << "postgresql://?service=vilo"
                                 << "service='vilo'" + tail;
        QTest::newRow("user, port, escapes") << "postgres://anna@h:5433/vi%20lo"
                                             << "user='anna' host='h' port='5433' dbname='vi lo'" + tail;
        QTest::newRow("IPv6 and own timeout") << "postgresql://[::1]:5433/vilo?connect_timeout=3"
                                              << "host='::1' port='5433' dbname='vilo' connect_timeout='3' "
                                                 "application_name='vilo'";
        QTest::newRow("quotes quoted") << "postgresql://h/it's\\x"
                                       << "host='h' dbname='it\\'s\\\\x'" + tail;
        QTest::newRow("password as user information") << "postgresql://anna:pw123@h/vilo"
                                                      << "refused: it holds a password";
        QTest::newRow("password as a parameter") << "postgresql://h/vilo?password=pw123"
                                                 << "refused: it holds a password";
        QTest::newRow("port not a number") << "postgresql://h:54x/vilo"
                                           << "refused: the port '54x' is not a number";
        QTest::newRow("a ';' in a value") << "postgresql://h/vilo?sslmode=a;b"
                                          << "refused: the value of 'sslmode'";
        QTest::newRow("a broken escape") << "postgresql://h/vi%zzlo"
                                         << "refused: the database name holds a '%'";
        QTest::newRow("a parameter that is none") << "postgresql://h/vilo?host x=1"
                                                  << "refused: 'host x' is not a connection parameter";
    }
    void connectionUris()
    {
        QFETCH(QString, uri);
        QFETCH(QString, parameters);
        QString outcome;
        try {
            const TServerAddress address = TServerAddress::Parse(uri);
            outcome = address.ConnectionString();
            QCOMPARE(address.Text(), uri);
        } catch (const TDatabaseError& error) {
            outcome = QStringLiteral("refused: ") + error.Message();
        }
        QVERIFY2(outcome.startsWith(parameters), qPrintable(outcome));
        QVERIFY2(!outcome.contains(QLatin1String("pw123")), qPrintable(outcome));
    }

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
};

QTEST_GUILESS_MAIN(ServerTest)
#include "server_test.moc"
