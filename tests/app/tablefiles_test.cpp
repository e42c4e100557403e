// The whole program started over table files as users find them: damaged, locked by
// another program, read-only, with other column names or too few columns. Whatever
// the outcome, every file in the table directory keeps its bytes and nothing is left
// beside them.
#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QCheckBox>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include "app/TViloApplication.h"
#include "data/tables/TAlias.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "report/TPrintPreview.h"
#include "report/TReportRenderer.h"
#include "report/Unit6.h"
#include "report/Unit8.h"
#include "support/TestProgram.h"
#include "support/ViloTestSupport.h"
#include "ui/EditorTestSupport.h"
#include "ui/TFlagButton.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit7.h"
#include "ui/Unit9.h"

using namespace ViloTest;

namespace {

// Every entry of Directory, hidden ones too, with a checksum of its bytes.
QMap<QString, QByteArray> Contents(const QString& directory)
{
    // Entries are keyed by name alone, and only the directory's own level is listed. Hidden and
    // system entries count too, so any file the program leaves beside the tables, even one whose
    // name starts with a dot, adds a key.
    QMap<QString, QByteArray> contents;
    const QDir dir(directory);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(dir.filePath(name));
        // An entry that cannot be opened for reading still gets a key, with the fixed marker in
        // place of a hash, so its presence alone changes the map.
        contents.insert(name, file.open(QIODevice::ReadOnly)
                                  ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                  : QByteArray("unreadable"));
    }
    return contents;
}

// Replaces the whole content of Path with Bytes. Truncate makes sure a shorter write, such as half
// the file, leaves none of the old tail. An empty Bytes leaves a zero-length file. A failed check
// returns from this helper only, but the test is already marked failed.
void Overwrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Runs each statement on the file through a connection of its own; %1 stands for the
// file's table, %2 for its column at Position.
void Reshape(const QString& path, const QStringList& statements, int position = 0)
{
    TPlainConnection db(path);
    const QString table = db.TableName();
    const QString column =
        db.Rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)).value(position).value(1).toString();
    // Each statement gets the table and the column name, and a statement that fails stops the
    // helper with the connection's error text in the report.
    for (const QString& statement : statements)
        QVERIFY2(db.Exec(statement.arg(table, column)), qPrintable(db.LastError()));
}

int ColumnCount(const QString& path)
{
    TPlainConnection db(path);
    return db.Rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(db.TableName())).size();
}

// Every program here starts under this locale. The language of the calculation window is chosen
// separately through ChooseLanguage.
const QLocale SwedishLocale(QLocale::Swedish, QLocale::Sweden);

// Reads the ten result boxes Edit6 to Edit15 in a fixed order, so two runs can be compared field
// by field. Each name must exist as a QLineEdit child of the window.
QStringList ResultTexts(TCalcWindow* window)
{
    QStringList texts;
    for (const char* box :
         {"Edit6", "Edit7", "Edit8", "Edit9", "Edit10", "Edit11", "Edit12", "Edit13", "Edit14", "Edit15"})
        texts << window->findChild<QLineEdit*>(QLatin1String(box))->text();
    return texts;
}

// Presses OK of the details dialog and returns the page its preview shows.
TReportPage ReportPage(TDetailsDialog* dialog)
{
    TReportPage shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TPrintPreview* preview = TPrintPreview::OpenPreview();
        if (!preview || !preview->isVisible())
            return;
        poll.stop();
        shown = preview->Report().Page();
        preview->close();
    });
    // The timer starts before the click, so it keeps running even if the click returns only once
    // the preview has closed. Every 10 ms it looks for a visible preview, copies its page, stops
    // itself and closes the preview.
    poll.start();
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    // If no preview became visible, Shown is still a default-constructed page, and callers see
    // that as an empty report.
    return shown;
}

// Records whether any window other than a message box was shown.
class TWindowWatch : public QObject {
public:
    // The filter sees the events of every object in the application for as long as the watch
    // lives. The destructor removes it, which is why the tests keep the watch inside a block.
    TWindowWatch() { qApp->installEventFilter(this); }
    ~TWindowWatch() override { qApp->removeEventFilter(this); }
    // Object names of shown top-level windows, in order of showing. Message boxes are left out
    // because an error box is the one window a stopped start is expected to show.
    QStringList Shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only Show events of top-level widgets count. Child widgets and message boxes pass
        // without being recorded.
        if (event->type() == QEvent::Show && widget && widget->isWindow() && !qobject_cast<QMessageBox*>(widget)) {
            Shown << widget->objectName();
            // Should the program start after all, its event loop ends instead of hanging the test.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(2); });
        }
        // Returning false lets every event through unchanged, so the watch observes and never
        // blocks anything.
        return false;
    }
};

// The test data carries these as int, and they are cast back with TDamage(damageNumber).
enum class TDamage { Missing, Empty, Truncated, RandomBytes, NoTable, OtherTables, Locked };

}  // namespace

class TableFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseProgramFont(); }

    void aFileThatCannotBeOpenedStopsTheStart_data()
    {
        QTest::addColumn<int>("damageNumber");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");  // %1 the file, %2 the directory
        // Shared start of the message for every row whose file exists. The missing file has a
        // wording of its own. The reason in parentheses is the database library's own message.
        const QString cannot = QStringLiteral("Cannot open table '%1' in the directory '%2': ");
        QTest::newRow("missing") << int(TDamage::Missing) << "SOIL.DB"
                                 << "Cannot open table '%1': there is no such file in the directory '%2'";
        QTest::newRow("zero length") << int(TDamage::Empty) << "CityEng.DB" << cannot + "the file holds no table.";
        QTest::newRow("first half") << int(TDamage::Truncated) << "City.db"
                                    << cannot + "the file is not a readable table (database disk image is malformed)";
        QTest::newRow("random bytes") << int(TDamage::RandomBytes) << "INSULATEng.DB"
                                      << cannot + "the file is not a readable table (file is not a database)";
        QTest::newRow("no table") << int(TDamage::NoTable) << "Floor.db" << cannot + "the file holds no table.";
        // The file's table is renamed away and a second table is added, so two tables remain and
        // neither carries the file's base name.
        QTest::newRow("other tables only") << int(TDamage::OtherTables) << "ConcreteEng.DB"
                                           << cannot + "the file holds several tables and none is named 'ConcreteEng'";
        QTest::newRow("locked by another program")
            << int(TDamage::Locked) << "FloorEng.DB" << cannot + "the file is locked by another program.";
    }
    void aFileThatCannotBeOpenedStopsTheStart()
    {
        QFETCH(int, damageNumber);
        QFETCH(QString, file);
        QFETCH(QString, text);
        const auto damage = TDamage(damageNumber);
        TTestHome home;
        // Each row damages one file in a fresh home and leaves the other tables as they are.
        const QString path = home.TablePath(file);
        switch (damage) {
            case TDamage::Missing:
                // QFile::remove fails when nothing is there, so the file must exist before it is
                // taken away.
                QVERIFY(QFile::remove(path));
                break;
            case TDamage::Empty:
                Overwrite(path, {});
                break;
            case TDamage::Truncated: {
                QFile real(path);
                QVERIFY(real.open(QIODevice::ReadOnly));
                const QByteArray bytes = real.readAll();
                real.close();
                // Integer division keeps the first half: a file of 8193 bytes keeps 4096. The
                // start of the file survives, so the expected reason is a malformed image rather
                // than not a database.
                Overwrite(path, bytes.left(bytes.size() / 2));
                break;
            }
            case TDamage::RandomBytes: {
                // Same length as the real file. A fixed seed of 7 makes every run write the same
                // bytes, so the expected message holds each time.
                QByteArray bytes(int(QFileInfo(path).size()), '\0');
                QRandomGenerator random(7);
                for (char& byte : bytes)
                    byte = char(random.generate());
                Overwrite(path, bytes);
                break;
            }
            case TDamage::NoTable:
                // Removes the file's one table and leaves a database that holds no table.
                Reshape(path, {QStringLiteral("DROP TABLE \"%1\"")});
                break;
            case TDamage::OtherTables:
                Reshape(path, {QStringLiteral("ALTER TABLE \"%1\" RENAME TO Materials"),
                               QStringLiteral("CREATE TABLE Notes (Line TEXT)")});
                break;
            case TDamage::Locked:
                // The file is left as it is here. A separate process takes the lock only after the
                // snapshot below.
                break;
        }
        // Taken after the damage, so the final comparison asks only that the start changed nothing
        // further.
        const QMap<QString, QByteArray> before = Contents(home.TablesDir());

        QProcess other;
        if (damage == TDamage::Locked) {
            // The helper takes line commands on its standard input. The test waits for its reply,
            // so the lock is surely held before the program starts.
            other.start(QStringLiteral(VILO_TABLE_DRIVER), {});
            other.write(QStringLiteral("lock %1\n").arg(path).toUtf8());
            // Waits until a whole line is buffered, since one read may bring only part of it.
            // Thirty seconds without data fails the test.
            while (!other.canReadLine())
                QVERIFY(other.waitForReadyRead(30000));
            QCOMPARE(other.readLine(), QByteArray("ok locked\n"));
        }
        TBoxAnswerer boxes;
        int exitCode = 0;
        QStringList shown;
        {
            TWindowWatch watch;
            // With a table that cannot be opened, the start must end with code 1 and no window. If
            // a window shows anyway, the watch ends the loop with code 2, so the test fails on the
            // code instead of hanging.
            exitCode = TViloApplication::Run();
            shown = watch.Shown;
        }
        if (damage == TDamage::Locked) {
            // Unlocks and ends the helper whatever the outcome, so it is gone before the contents
            // are compared.
            other.write("unlock\nquit\n");
            QVERIFY(other.waitForFinished(30000));
        }

        QCOMPARE(exitCode, 1);
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u' ')));
        const QList<TBoxSeen> seen = boxes.Take();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QStringLiteral("Application Error"));
        QCOMPARE(seen[0].Icon, QMessageBox::Critical);
        QCOMPARE(seen[0].Text, text.arg(file, home.TablesDir()));
        // Every file keeps its bytes, and nothing was added.
        QCOMPARE(Contents(home.TablesDir()), before);
    }

    void theAliasIsReadWholeOrTheStartStops_data()
    {
        QTest::addColumn<QByteArray>("directory");  // the tables' directory, renamed to this
        QTest::addColumn<QByteArray>("entry");      // the alias as written by hand; %DIR% for that directory
        QTest::addColumn<QString>("text");  // the start-up error (%1 the settings file, %2 the directory), or none
        QTest::newRow("a comma in the name") << QByteArray("tables, 2024") << QByteArray("%DIR%") << QString();
        QTest::newRow("a name that is not UTF-8") << QByteArray(
                                                         "t\xe5"
                                                         "bles")
                                                  << QByteArray("%DIR%") << QString();
        QTest::newRow("empty") << QByteArray("tables") << QByteArray()
                               << "The database alias Vilo (key Aliases/Vilo in '%1') is empty: it names no directory.";
        QTest::newRow("a directory that does not exist") << QByteArray("tables") << QByteArray("%DIR%-gone")
                                                         << "The database alias Vilo (key Aliases/Vilo in '%1') names "
                                                            "the directory '%2-gone', which does not exist.";
    }
    void theAliasIsReadWholeOrTheStartStops()
    {
        QFETCH(QByteArray, directory);
        QFETCH(QByteArray, entry);
        QFETCH(QString, text);
        TTestProgram p(SwedishLocale, false);
        // Marks the first city so the check after the start proves the tables were read from the
        // renamed directory.
        Reshape(
            p.Home.TablePath(QStringLiteral("CityEng.DB")),
            {QStringLiteral("UPDATE \"%1\" SET \"%2\" = 'Marker City' WHERE rowid = (SELECT min(rowid) FROM \"%1\")")});
        // The path is handled as raw bytes and renamed through the C call, so a name that is not
        // UTF-8 reaches the file system byte for byte.
        const QByteArray tables = QFile::encodeName(p.Home.TablesDir());
        // Keeps everything up to and including the last slash and appends the row's name:
        // /h/x/tables with "tables, 2024" becomes "/h/x/tables, 2024".
        const QByteArray renamed = tables.left(tables.lastIndexOf('/') + 1) + directory;
        QCOMPARE(::rename(tables.constData(), renamed.constData()), 0);
        const QString settings = TAlias::SettingsFilePath();
        {
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The settings file is written by hand with the raw bytes. An empty entry writes
            // "Vilo=" with nothing after it.
            file.write("[Aliases]\nVilo=" + QByteArray(entry).replace("%DIR%", renamed) + '\n');
        }
        // The parent of the tables' directory plus data/Vilo. It must not exist at the end, so no
        // start may create or use a default directory there.
        const QString defaultTables = QFileInfo(p.Home.TablesDir()).absolutePath() + QStringLiteral("/data/Vilo");
        TBoxAnswerer boxes;
        if (text.isEmpty()) {
            p.Start();
            QCOMPARE(p.App->Form5->Tables()->Table(1)->FieldText(0), QStringLiteral("Marker City"));
            p.App->EndProgram();
        } else {
            int exitCode = 0;
            {
                TWindowWatch watch;
                exitCode = TViloApplication::Run();
                QVERIFY2(watch.Shown.isEmpty(), qPrintable(watch.Shown.join(u' ')));
            }
            QCOMPARE(exitCode, 1);
            const QList<TBoxSeen> seen = boxes.Take();
            QCOMPARE(seen.size(), 1);
            QCOMPARE(seen[0].Title, QStringLiteral("Application Error"));
            // The directory comes back through decodeName, the same way the message was expected
            // to show it.
            QCOMPARE(seen[0].Text, text.arg(settings, QFile::decodeName(renamed)));
        }
        QVERIFY(boxes.Take().isEmpty());
        // Whichever way the start went, no default table directory was made.
        QVERIFY(!QFileInfo::exists(defaultTables));
        // Renames the directory back to the path p.Home still holds.
        QCOMPARE(::rename(renamed.constData(), tables.constData()), 0);
    }

    void aFileItMayOnlyReadIsForBrowsing_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::newRow("read-only file") << false;
        QTest::newRow("writable file in a read-only directory") << true;
    }
    void aFileItMayOnlyReadIsForBrowsing()
    {
        QFETCH(bool, directory);
        TTestProgram p(SwedishLocale, false);
        const QString path = p.Home.TablePath(QStringLiteral("CityEng.DB"));
        const QList<QStringList> stored = EditorTest::StoredRows(path);
        // The read-only file keeps owner read only. The directory keeps read and execute, so its
        // files stay reachable but no file can be created, renamed or removed in it.
        QVERIFY(QFile::setPermissions(directory ? p.Home.TablesDir() : path,
                                      directory ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner));
        const QMap<QString, QByteArray> before = Contents(p.Home.TablesDir());
        TBoxAnswerer boxes;
        p.Start();
        TCalcWindow* window = p.ChooseLanguage(false);
        QVERIFY(window);
        QTest::mouseClick(window->Button2, Qt::LeftButton);
        TForm5* editor = p.App->Form5.get();
        QVERIFY(EditorTest::ShowActive(editor));
        TDBGrid* grid = editor->Grid(1);
        TDBNavigator* navigator = editor->Navigator(1);

        // The grid shows the stored rows and the navigator moves through them ...
        QCOMPARE(grid->model()->rowCount(), stored.size());
        QCOMPARE(grid->model()->index(1, 0).data().toString(), stored[1][0]);
        // Only the third and fourth of the ten navigator buttons are enabled while the current row
        // is the first.
        QCOMPARE(EditorTest::EnabledButtons(navigator), QStringLiteral("0011000000"));
        EditorTest::Press(navigator, TDBNavigator::Next);
        EditorTest::Press(navigator, TDBNavigator::Next);
        // Two Next presses from row 0 land on row 2.
        QCOMPARE(grid->currentIndex().row(), 2);
        EditorTest::Press(navigator, TDBNavigator::Last);
        QCOMPARE(grid->currentIndex().row(), stored.size() - 1);
        EditorTest::Press(navigator, TDBNavigator::First);
        QCOMPARE(grid->currentIndex().row(), 0);

        // ... but no key opens a cell, starts a row or removes one.
        grid->setFocus();
        EditorTest::Type(grid, QStringLiteral("5"));
        EditorTest::Key(grid, Qt::Key_F2);
        EditorTest::Key(grid, Qt::Key_Insert);
        EditorTest::Key(grid, Qt::Key_Delete, Qt::ControlModifier);
        // After the keys there is still no open editor, and the row count is unchanged.
        QVERIFY(!grid->Editing());
        QCOMPARE(grid->model()->rowCount(), stored.size());
        QVERIFY(boxes.Take().isEmpty());

        // The calculation reads the city as usual.
        QTest::mouseClick(editor->Button1, Qt::LeftButton);
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        // A filled Edit9 shows that the calculation went through with the read-only table.
        QVERIFY(!window->findChild<QLineEdit*>(QStringLiteral("Edit9"))->text().isEmpty());
        p.App->EndProgram();
        QVERIFY(p.App->Ended());
        QVERIFY(boxes.Take().isEmpty());
        // In both modes nothing on disk changed or was added.
        QCOMPARE(Contents(p.Home.TablesDir()), before);
    }

    void aChangeTheFileRefusesIsKeptPending()
    {
        // The directory turns read-only while the program runs: the journal cannot be made.
        TTestProgram p(SwedishLocale, false);
        const QString path = p.Home.TablePath(QStringLiteral("CityEng.DB"));
        TBoxAnswerer boxes;
        p.Start();
        TCalcWindow* window = p.ChooseLanguage(false);
        QTest::mouseClick(window->Button2, Qt::LeftButton);
        TForm5* editor = p.App->Form5.get();
        QVERIFY(EditorTest::ShowActive(editor));
        // The directory turns read-only only after the editor is open, so the start itself saw a
        // writable directory.
        QVERIFY(QFile::setPermissions(p.Home.TablesDir(), QFile::ReadOwner | QFile::ExeOwner));
        const QMap<QString, QByteArray> before = Contents(p.Home.TablesDir());
        TDBGrid* grid = editor->Grid(1);
        grid->setFocus();
        // Moves to the second column of the first row, types -5, leaves the cell with Tab and then
        // posts.
        EditorTest::Key(grid, Qt::Key_Right);
        EditorTest::Type(grid, QStringLiteral("-5"));
        EditorTest::Key(grid, Qt::Key_Tab);
        EditorTest::Press(editor->Navigator(1), TDBNavigator::Post);
        // The refused post must show exactly one box.
        const QList<TBoxSeen> seen = EditorTest::WaitForBoxes(boxes, 1);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QStringLiteral("Vilo"));
        QCOMPARE(seen[0].Text, QStringLiteral("Table 'CityEng.DB' is read-only; the row was not written."));
        // The grid still shows -5: the refused change stays pending in the model and is not thrown
        // away.
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("-5"));
        QCOMPARE(Contents(p.Home.TablesDir()), before);

        // Writable again, the same change is posted.
        QVERIFY(QFile::setPermissions(p.Home.TablesDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The same post, with nothing typed again, now stores the pending value in row 0, column
        // 1.
        EditorTest::Press(editor->Navigator(1), TDBNavigator::Post);
        QVERIFY(boxes.Take().isEmpty());
        QCOMPARE(EditorTest::StoredRows(path)[0][1], QStringLiteral("-5"));
    }

    void otherColumnNamesAreReadByPosition_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("table");
        QTest::addColumn<bool>("swedish");
        QTest::newRow("English cities") << "CityEng.DB" << 1 << false;
        QTest::newRow("English floors") << "FloorEng.DB" << 5 << false;
        QTest::newRow("Swedish concretes") << "Concrete.db" << 2 << true;
        QTest::newRow("Swedish soils") << "SOIL.DB" << 4 << true;
    }
    void otherColumnNamesAreReadByPosition()
    {
        QFETCH(QString, file);
        QFETCH(int, table);
        // Swedish selects both the window's language and the details dialog that makes the report.
        QFETCH(bool, swedish);
        struct TOutcome {
            QStringList Results;
            TReportPage Page;
        };
        // Calculate with a floor structure, then the report of the same rows.
        const auto run = [&](bool rename) -> TOutcome {
            // Each run builds a fresh program and home, so the usual run and the renamed run start
            // from equal tables.
            TTestProgram p(SwedishLocale, false);
            const QString path = p.Home.TablePath(file);
            if (rename) {
                TPlainConnection db(path);
                const QString name = db.TableName();
                const QList<QVariantList> columns = db.Rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(name));
                // Renames column c to "Column c+1", keeping order and types: three columns become
                // Column 1 to Column 3.
                for (int c = 0; c < columns.size(); ++c)
                    db.Exec(QStringLiteral("ALTER TABLE \"%1\" RENAME COLUMN \"%2\" TO \"Column %3\"")
                                .arg(name, columns[c][1].toString())
                                .arg(c + 1));
            }
            const QMap<QString, QByteArray> before = Contents(p.Home.TablesDir());
            TBoxAnswerer boxes;
            p.Start();
            TCalcWindow* window = p.ChooseLanguage(swedish);
            // No window means the start failed. The empty outcome then fails the checks below.
            if (!window)
                return {};
            window->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
            QTest::mouseClick(window->Button1, Qt::LeftButton);
            TOutcome outcome{ResultTexts(window), {}};
            QTest::mouseClick(window->Button5, Qt::LeftButton);
            // The Swedish run uses Form9 as its details dialog and the English run Form7, both
            // driven as a TDetailsDialog.
            outcome.Page = ReportPage(swedish ? static_cast<TDetailsDialog*>(p.App->Form9.get()) : p.App->Form7.get());
            // Any box, or any change in the directory, empties the outcome, which fails the checks
            // below.
            if (!boxes.Take().isEmpty() || Contents(p.Home.TablesDir()) != before)
                return {};
            return outcome;
        };
        const TOutcome usual = run(false);
        const TOutcome renamed = run(true);
        // The usual run must fill all ten fields, so equal lists mean the renamed table gave the
        // same numbers read by column position.
        QVERIFY(!usual.Results.isEmpty() && !usual.Results.contains(QString()));
        QCOMPARE(renamed.Results, usual.Results);

        int dataTexts = 0;
        for (const TReportBand& band : usual.Page.Bands) {
            for (const TReportElement& element : band.Elements) {
                if (element.Kind != TElementKind::DataText)
                    continue;
                ++dataTexts;
                const QString text = renamed.Page.Element(element.Name).Text;
                QVERIFY2(!element.Text.isEmpty(), qPrintable(element.Name));
                // In the renamed run, every data text from the renamed table must be empty, and
                // every text from another table must match the usual run.
                QCOMPARE(text, TableNumber(element.Table) == table ? QString() : element.Text);
            }
        }
        // At least one data text, so the loop cannot pass by checking nothing.
        QVERIFY(dataTexts > 0);
    }

    void tooFewColumnsStopTheCalculation_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("dropped");  // the table ends before this position
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<bool>("floor");
        QTest::addColumn<QString>("text");
        QTest::newRow("soil without conductivity")
            << "SOILEng.DB" << 1 << false << false
            << "Table 'SOILEng.DB' has no column at position 1 (its columns are at positions 0 to 0)";
        QTest::newRow("city without July")
            << "City.db" << 4 << true << false
            << "Table 'City.db' has no column at position 4 (its columns are at positions 0 to 3)";
        QTest::newRow("floor without heat resistance")
            << "FloorEng.DB" << 2 << false << true
            << "Table 'FloorEng.DB' has no column at position 2 (its columns are at positions 0 to 1)";
    }
    void tooFewColumnsStopTheCalculation()
    {
        QFETCH(QString, file);
        QFETCH(int, dropped);
        QFETCH(bool, swedish);
        QFETCH(bool, floor);
        QFETCH(QString, text);
        // The loop drops from the last column down to Dropped, so the positions still to be looked
        // up never shift. With columns at 0 to 5 and Dropped 4, it drops 5 and then 4, leaving 0
        // to 3.
        TTestProgram p(SwedishLocale, false);
        // The last column goes until the table ends before the position (the floor table's
        // critical RH goes with its heat resistance).
        for (int last = ColumnCount(p.Home.TablePath(file)) - 1; last >= dropped; --last)
            Reshape(p.Home.TablePath(file), {QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN \"%2\"")}, last);
        const QMap<QString, QByteArray> before = Contents(p.Home.TablesDir());
        TBoxAnswerer boxes;
        p.Start();
        TCalcWindow* window = p.ChooseLanguage(swedish);
        QVERIFY(window);
        if (floor) {
            // Without a floor structure the floor's heat resistance is not read.
            QTest::mouseClick(window->Button1, Qt::LeftButton);
            QVERIFY(boxes.Take().isEmpty());
            // A filled Edit6 shows that the first calculation went through despite the shortened
            // floor table.
            QVERIFY(!window->findChild<QLineEdit*>(QStringLiteral("Edit6"))->text().isEmpty());
            window->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        }
        // Results before the failing calculation, kept to show it leaves them untouched.
        const QStringList shown = ResultTexts(window);
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        const QList<TBoxSeen> seen = boxes.Take();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QStringLiteral("Vilo"));
        QCOMPARE(seen[0].Icon, QMessageBox::Critical);
        QCOMPARE(seen[0].Text, text);
        // Fields unchanged and the window still shown: the error stops this calculation only, not
        // the program.
        QCOMPARE(ResultTexts(window), shown);
        QVERIFY(window->isVisible());
        QCOMPARE(Contents(p.Home.TablesDir()), before);
    }
};

int main(int argc, char** argv)
{
    DropFileModeOverride();
    // A widget application, because the tests show windows, dialogs and a preview.
    QApplication app(argc, argv);
    TableFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tablefiles_test.moc"
