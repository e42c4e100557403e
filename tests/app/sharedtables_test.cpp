// The program over tables that an office shares: its alias naming a database on a
// server as well as a folder. A folder start loads nothing of the server's client; a
// server that cannot be used stops the start naming it, never a password; and what
// another program changes shows in the grids and lookup boxes on its own, but never
// under a row, a cell or a list that the user is busy with; so do tables that another
// program puts in place of the folder's files.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/TViloApplication.h"
#include "data/tables/TAlias.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableCopy.h"
#include "data/tables/TTableKind.h"
#include "data/tables/TTableSet.h"
#include "support/CalcWindows.h"
#include "support/PostgresCluster.h"
#include "support/TableDriver.h"
#include "support/TestProgram.h"
#include "support/ViloTestSupport.h"
#include "ui/EditorTestSupport.h"
#include "ui/TDBGrid.h"
#include "ui/TDBLookupComboBox.h"
#include "ui/Unit2.h"
#include "ui/Unit5.h"

using namespace ViloTest;

namespace {

// The shared libraries this process has loaded whose path holds Name.
QStringList Loaded(const QString& Name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/self/maps cannot be read")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (line.contains('/') && path.contains(Name) && !found.contains(path))
            found << path;
    }
    return found;
}

void PointAlias(const QString& Value)
{
    QSettings engine(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vilo"), QStringLiteral("engine"));
    engine.setValue(QStringLiteral("Aliases/Vilo"), Value);
    engine.sync();
}

// Runs vilo-tables with Arguments: empty when it ended well, else what it said.
QString RunTables(const QStringList& Arguments)
{
    QProcess process;
    process.start(QStringLiteral(VILO_TABLES), Arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("did not end: ") + process.errorString();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return QString();
    return QStringLiteral("exit %1: %2").arg(process.exitCode()).arg(QString::fromUtf8(process.readAllStandardError()));
}

}  // namespace

class SharedTablesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseProgramFont(); }

    // First: no other test of this program may have reached a server yet.
    void aFolderStartLoadsNothingOfTheServerClient()
    {
        {
            TTestProgram p;
            QVERIFY(p.ChooseLanguage(false));
            QCOMPARE(Loaded(QStringLiteral("libpq")), QStringList());
            QCOMPARE(Loaded(QStringLiteral("qsqlpsql")), QStringList());
        }
        // The same look finds the client once the tables are on a server.
        TTestProgram p(QLocale::c(), false);
        const QString uri = TPostgresCluster::Shared().NewDatabase();
        TTableCopy::Copy({true, QString()}, {false, uri}, false);
        PointAlias(uri);
        p.Start();
        QVERIFY(!Loaded(QStringLiteral("libpq")).isEmpty());
    }

    void aServerThatCannotBeUsedStopsTheStart_data()
    {
        QTest::addColumn<QString>("alias");     // %S the cluster's socket folder
        QTest::addColumn<QString>("expected");  // the start of the box's text, %1 the settings file
        const QString cannot = QStringLiteral("Cannot open table 'City.db': Cannot connect to the database server ");
        const QString unusable = QStringLiteral(
            "The database alias Vilo (key Aliases/Vilo in '%1') names a database server that cannot "
            "be used: it holds a password");
        QTest::newRow("no server at the socket")
            << "postgresql:///vilo?host=/nonexistent&user=vilo"
            << cannot + "postgresql:///vilo?host=/nonexistent&user=vilo: connection to server on socket";
        QTest::newRow("no such database")
            << "postgresql:///nosuch?host=%S&user=vilo"
            << cannot + "postgresql:///nosuch?host=%S&user=vilo: connection to server on socket";
        QTest::newRow("password as user information") << "postgresql://vilo:S3cret-pw@/vilo?host=%S" << unusable;
        QTest::newRow("password as a parameter") << "postgresql:///vilo?host=%S&password=S3cret-pw" << unusable;
        // An address is never taken for a folder, whatever is wrong with it.
        QTest::newRow("scheme in capitals")
            << "POSTGRESQL:///nosuch?host=%S&user=vilo"
            << cannot + "POSTGRESQL:///nosuch?host=%S&user=vilo: connection to server on socket";
        QTest::newRow("capitals with a password") << "Postgresql://vilo:S3cret-pw@/vilo?host=%S" << unusable;
        QTest::newRow("one slash")
            << "postgresql:/vilo:S3cret-pw@/vilo?host=%S"
            << "The database alias Vilo (key Aliases/Vilo in '%1') names a database server that cannot be used: "
               "postgresql: is not followed by two slashes";
        QTest::newRow("white space before it")
            << " postgresql://vilo:S3cret-pw@/vilo?host=%S"
            << "The database alias Vilo (key Aliases/Vilo in '%1') names a database server that cannot be used: it "
               "starts with white space";
        QTest::newRow("password of the key") << "postgresql:///vilo?host=%S&sslpassword=S3cret-pw" << unusable;
        QTest::newRow("a password in the driver's words")
            << "postgresql:///vilo?host=%S&user=vilo:S3cret-pw@x"
            << cannot + "postgresql:///***@x: connection to server on socket";
    }
    void aServerThatCannotBeUsedStopsTheStart()
    {
        QFETCH(QString, alias);
        QFETCH(QString, expected);
        const QString socket = TPostgresCluster::Shared().SocketDir();
        TTestHome home;
        PointAlias(alias.replace(QStringLiteral("%S"), socket));
        TBoxAnswerer boxes;
        QCOMPARE(TViloApplication::Run(), 1);
        const QList<TBoxSeen> seen = boxes.Take();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QStringLiteral("Application Error"));
        expected.replace(QStringLiteral("%S"), socket);
        if (expected.contains(QLatin1String("%1")))
            expected = expected.arg(TAlias::SettingsFilePath());
        QVERIFY2(seen[0].Text.startsWith(expected), qPrintable(seen[0].Text));
        QVERIFY2(!seen[0].Text.contains(QLatin1String("S3cret")), qPrintable(seen[0].Text));
        QCOMPARE(TTestProgram::VisibleWindows(), QStringList());
    }

    void anotherProgramsChangesShowWhenTheUserIsFree_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("folder") << false;
        QTest::newRow("server") << true;
    }
    void anotherProgramsChangesShowWhenTheUserIsFree()
    {
        QFETCH(bool, server);
        TTestProgram p(QLocale::c(), false);
        QString spec = p.Home.TablePath(QStringLiteral("CityEng.DB"));
        if (server) {
            const QString uri = TPostgresCluster::Shared().NewDatabase();
            TTableCopy::Copy({true, QString()}, {false, uri}, false);
            PointAlias(uri);
            spec = QStringLiteral("server %1 CityEng.DB").arg(uri);
        }
        TBoxAnswerer boxes;
        p.Start();
        TCalcWindow* window = p.ChooseLanguage(false);
        QVERIFY(window);
        QTest::mouseClick(window->Button2, Qt::LeftButton);
        TForm5* editor = p.App->Form5.get();
        QVERIFY(EditorTest::ShowActive(editor));
        TDBGrid* grid = editor->Grid(1);
        TTable* table = editor->Tables()->Table(1);
        TDBLookupComboBox* box = window->CityLookupComboBox;
        const auto cell = [grid](int row) { return grid->model()->index(row, 0).data().toString(); };
        table->MoveTo(1);
        const QString current = table->FieldText(0);

        TTableDriver other(QStringLiteral(VILO_TABLE_DRIVER));
        QVERIFY(other.Send(QStringLiteral("open ") + spec).startsWith(QLatin1String("ok")));
        QCOMPARE(other.Send(QStringLiteral("set 0 Live City")), QStringLiteral("ok"));
        QCOMPARE(other.Send(QStringLiteral("post")), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(cell(0), QStringLiteral("Live City"), 2000);
        QCOMPARE(box->itemText(0), QStringLiteral("Live City"));
        // A row put before the current one: the current row stays the same row.
        QCOMPARE(other.Send(QStringLiteral("insert")), QStringLiteral("ok"));
        QCOMPARE(other.Send(QStringLiteral("set 0 New City")), QStringLiteral("ok"));
        QCOMPARE(other.Send(QStringLiteral("post")), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(cell(0), QStringLiteral("New City"), 2000);
        QCOMPARE(table->RecNo(), 2);
        QCOMPARE(table->FieldText(0), current);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(box->ShownName(), current);

        // An open cell holds the change back; it shows once the cell is left.
        grid->setFocus();
        EditorTest::Key(grid, Qt::Key_F2);
        QVERIFY(grid->Editing());
        QCOMPARE(other.Send(QStringLiteral("set 0 Held City")), QStringLiteral("ok"));
        QCOMPARE(other.Send(QStringLiteral("post")), QStringLiteral("ok"));
        QTest::qWait(1500);
        QCOMPARE(cell(0), QStringLiteral("New City"));
        QVERIFY(grid->Editing());
        EditorTest::Key(grid, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(cell(0), QStringLiteral("Held City"), 2000);

        // So does a row with a change not yet posted, and an open lookup list.
        EditorTest::Key(grid, Qt::Key_Right);
        EditorTest::Type(grid, QStringLiteral("-3"));
        EditorTest::Key(grid, Qt::Key_Tab);
        QCOMPARE(table->State(), TDataSetState::Edit);
        QCOMPARE(other.Send(QStringLiteral("set 0 Pending City")), QStringLiteral("ok"));
        QCOMPARE(other.Send(QStringLiteral("post")), QStringLiteral("ok"));
        QTest::qWait(1500);
        QCOMPARE(cell(0), QStringLiteral("Held City"));
        QCOMPARE(table->FieldText(1), QStringLiteral("-3"));
        EditorTest::Press(editor->Navigator(1), TDBNavigator::Post);
        QTRY_COMPARE_WITH_TIMEOUT(cell(0), QStringLiteral("Pending City"), 2000);
        QCOMPARE(table->FieldText(1), QStringLiteral("-3"));

        box->showPopup();
        QCOMPARE(other.Send(QStringLiteral("set 0 Listed City")), QStringLiteral("ok"));
        QCOMPARE(other.Send(QStringLiteral("post")), QStringLiteral("ok"));
        QTest::qWait(1500);
        QCOMPARE(box->itemText(0), QStringLiteral("Pending City"));
        box->hidePopup();
        QTRY_COMPARE_WITH_TIMEOUT(box->itemText(0), QStringLiteral("Listed City"), 2000);
        QCOMPARE(table->FieldText(0), current);
        QVERIFY(boxes.Take().isEmpty());
    }

    // vilo-tables copy --replace puts new files in place of the folder's while the program
    // runs: the lookup box and the next Calculate use the new rows, and no table is told a
    // failure for the moment a file is missing in between.
    void aTableFolderReplacedUnderTheProgramIsReadIn()
    {
        TTestProgram p(QLocale::c(), false);
        const QString fresh = p.Home.Root() + QStringLiteral("/new");
        QCOMPARE(RunTables({QStringLiteral("copy"), QStringLiteral("--defaults"), fresh}), QString());
        // The new tables' first city has the fifth one's climate, under a name of its own.
        {
            TPlainConnection db(fresh + QStringLiteral("/CityEng.DB"));
            const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT rowid, * FROM \"CityEng\" ORDER BY rowid"));
            QStringList sets;
            for (const QVariantList& column : db.Rows(QStringLiteral("PRAGMA table_info(\"CityEng\")")))
                sets << QStringLiteral("\"%1\" = ?").arg(column.value(1).toString());
            QVariantList values = rows.value(4).mid(1);
            values[0] = QStringLiteral("Replaced City");
            values << rows.value(0).value(0);
            QVERIFY(db.Exec(
                QStringLiteral("UPDATE \"CityEng\" SET %1 WHERE rowid = ?").arg(sets.join(QStringLiteral(", "))),
                values));
        }
        TBoxAnswerer boxes;
        p.Start();
        TCalcWindow* window = p.ChooseLanguage(false);
        QVERIFY(window);
        auto* box = window->findChild<TDBLookupComboBox*>(QStringLiteral("CityLookupComboBox"));
        auto* calculate = window->findChild<QPushButton*>(QStringLiteral("Button1"));
        QVERIFY(box && calculate);
        std::vector<std::unique_ptr<QSignalSpy>> failures;
        for (const TTableKind kind : AllTableKinds)
            failures.push_back(std::make_unique<QSignalSpy>(p.App->EnglishTables.Table(kind), &TTable::RefreshFailed));
        TTable* city = p.App->EnglishTables.Table(TTableKind::City);
        city->MoveTo(4);
        QTest::mouseClick(calculate, Qt::LeftButton);
        const QStringList fifth = ResultTexts(window);
        city->MoveTo(0);
        QTest::mouseClick(calculate, Qt::LeftButton);
        QVERIFY(ResultTexts(window) != fifth);
        QCOMPARE(box->ShownName(), QStringLiteral("Malmo"));

        QCOMPARE(RunTables({QStringLiteral("copy"), QStringLiteral("--replace"), fresh, p.Home.TablesDir()}),
                 QString());
        QTRY_COMPARE_WITH_TIMEOUT(box->ShownName(), QStringLiteral("Replaced City"), 2000);
        QCOMPARE(box->itemText(0), QStringLiteral("Replaced City"));
        QTest::mouseClick(calculate, Qt::LeftButton);
        QCOMPARE(ResultTexts(window), fifth);
        for (const auto& failed : failures)
            QCOMPARE(failed->count(), 0);
        QVERIFY(boxes.Take().isEmpty());
    }
};

QTEST_MAIN(SharedTablesTest)
#include "sharedtables_test.moc"
