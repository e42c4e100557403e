// The program started over table files of the old format, made here with the old-format
// library's writer: the box in both languages, Convert and Cancel, a protected table's
// password, a damaged table, and a conversion killed at each of its steps followed by a
// start. Converted tables calculate as the same rows typed in do.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QTest>

#include <csignal>

#include "app/TViloApplication.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSeed.h"
#include "support/OldTableWriter.h"
#include "support/TestProgram.h"
#include "support/ViloTestSupport.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"

using namespace ViloTest;

namespace {

const QLocale SwedishLocale(QLocale::Swedish, QLocale::Sweden);

// Hashes a file's whole content with SHA-256. A file that cannot be opened yields the fixed bytes
// "unreadable" instead of a digest, so a missing file compares unequal to any real digest rather
// than stopping the test here.
QByteArray Hash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("unreadable");
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Every file under Folder, subfolders and hidden ones included, with a hash of its bytes.
QMap<QString, QByteArray> Contents(const QString& folder)
{
    // Keys are paths relative to the folder, so maps taken from two different folders, such as a
    // pristine home and the program's home, compare entry by entry.
    QMap<QString, QByteArray> contents;
    // Files, Hidden and System with Subdirectories make nested and dot-named files count as well,
    // so a backup folder or a leftover hidden file changes the map.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        contents.insert(QDir(folder).relativeFilePath(path), Hash(path));
    }
    return contents;
}

// The backup folder's name is "old-format-" followed by today's date in ISO form (year-month-day),
// so tests that build it must run on the same day as the conversion they check.
QString Backup()
{
    return QStringLiteral("old-format-") + QDate::currentDate().toString(Qt::ISODate);
}

// The English tables' files in upper case, as an old installation may have them.
QString OldName(const QString& table)
{
    // Only names that contain "Eng" are upper-cased. For example, "CityEng.DB" becomes
    // "CITYENG.DB" while "City.db" keeps its case, which is the mix the expected box text lists.
    return table.contains(QLatin1String("Eng")) ? table.toUpper() : table;
}

// Replaces the home's ten tables by old-format files of the same rows.
void MakeOldTables(const TTestHome& home)
{
    // QFile::remove fails when the file is absent, so each QVERIFY also checks that the seeded
    // table was there to be replaced.
    for (const QString& name : TTableSeed::FileNames())
        QVERIFY(QFile::remove(home.TablePath(name)));
    // OldName is passed as the writer's name mapping, so the old files get the mixed-case names
    // above rather than the seed's.
    QVERIFY(WriteOldDefaultTables(home.TablesDir(), ThreeCodePages, OldName));
}

// SOIL.DB again, protected by a password.
void ProtectSoil(const TTestHome& home)
{
    // Must run after MakeOldTables, since it overwrites the SOIL.DB that call wrote. It keeps the
    // default rows and column names but writes one alpha column 60 wide and one number column.
    const TDefaultRows soil = DefaultTableRows()[QStringLiteral("SOIL.DB")];
    TOldFile file;
    file.CodePage = 437;
    // The password is all lower case; the data test types "Hemlig" first so that a case-only
    // difference counts as a wrong password.
    file.Password = "hemlig";
    file.Columns = {{soil.Names[0], pxfAlpha, 60}, {soil.Names[1], pxfNumber}};
    file.Rows = soil.Rows;
    QVERIFY(WriteOldTable(home.TablePath(QStringLiteral("SOIL.DB")), file));
}

// The texts of the ten result boxes of both windows after Calculate with a floor
// structure, first over each table's first row, then over its last.
QStringList Results(TTestProgram& p)
{
    QStringList results;
    // The first pass puts every table of both table sets on its first row and the second pass on
    // its last, so the two passes read different rows.
    for (const bool last : {false, true}) {
        for (TTableSet* tables : {p.App->Form4->Tables(), p.App->Form5->Tables()})
            for (int number = 1; number <= 5; ++number)
                last ? tables->Table(number)->Last() : tables->Table(number)->First();
        for (TCalcWindow* window :
             {static_cast<TCalcWindow*>(p.App->Form3.get()), static_cast<TCalcWindow*>(p.App->FormEng.get())}) {
            // CheckBox1 is ticked before Button1 is clicked, so every calculation includes the
            // floor structure.
            window->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
            QTest::mouseClick(window->Button1, Qt::LeftButton);
            // The ten boxes are read in the fixed order Edit6 to Edit15. The list ends with 2
            // passes × 2 windows × 10 boxes = 40 texts, which two runs can compare position by
            // position.
            for (QLineEdit* box : {window->findChild<QLineEdit*>(QStringLiteral("Edit6")),
                                   window->findChild<QLineEdit*>(QStringLiteral("Edit7")),
                                   window->findChild<QLineEdit*>(QStringLiteral("Edit8")),
                                   window->findChild<QLineEdit*>(QStringLiteral("Edit9")),
                                   window->findChild<QLineEdit*>(QStringLiteral("Edit10")),
                                   window->findChild<QLineEdit*>(QStringLiteral("Edit11")),
                                   window->findChild<QLineEdit*>(QStringLiteral("Edit12")),
                                   window->findChild<QLineEdit*>(QStringLiteral("Edit13")),
                                   window->findChild<QLineEdit*>(QStringLiteral("Edit14")),
                                   window->findChild<QLineEdit*>(QStringLiteral("Edit15"))})
                results << box->text();
        }
    }
    return results;
}

// Each table file of the folder holds the default rows.
void HoldsTheDefaultRows(const QString& folder)
{
    // The defaults map is built once outside the loop. Each file in the folder is opened directly
    // and its rows are compared with the default rows stored under the same file name.
    const QMap<QString, TDefaultRows> defaults = DefaultTableRows();
    for (const QString& name : TTableSeed::FileNames()) {
        TPlainConnection db(QDir(folder).filePath(name));
        QCOMPARE(db.Rows(), defaults[name].Rows);
    }
}

// The data rows store this as an int, and the test casts it back with TSetUp(setUp).
enum class TSetUp { Old, ProtectedSoil, DamagedSoil, ReadOnlyFolder };

}  // namespace

class OldTablesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseProgramFont(); }

    void convertedTablesCalculateAsTheSameRowsTypedIn()
    {
        // The inner block ends the first program, which uses the tables as seeded, before the
        // second program is built. Its results serve as the reference for the converted tables.
        QStringList typedIn;
        {
            TTestProgram p(SwedishLocale);
            typedIn = Results(p);
        }
        // An empty box in the reference would make an empty-against-empty comparison pass, so
        // every box must hold text.
        QVERIFY(!typedIn.contains(QString()));

        // Unlike the first program, this one is started only later, by Start, after its tables
        // have been replaced by old-format files.
        TTestProgram p(SwedishLocale, false);
        MakeOldTables(p.Home);
        // The originals are hashed before the start, so the backup can later be checked byte for
        // byte against them.
        const QMap<QString, QByteArray> originals = Contents(p.Home.TablesDir());
        TBoxAnswerer boxes;
        // Ok is queued before Start so that the conversion question raised during the start gets
        // its answer.
        boxes.Queue(QMessageBox::Ok);
        p.Start();
        const QList<TBoxSeen> seen = boxes.Take();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QStringLiteral("Vilo"));
        QCOMPARE(seen[0].Icon, QMessageBox::Question);
        // Swedish tables come first, then English ones, in the case written by OldName.
        const QString files = QStringLiteral(
            "City.db, Concrete.db, INSULAT.DB, SOIL.DB, Floor.db, CITYENG.DB, CONCRETEENG.DB, INSULATENG.DB, "
            "SOILENG.DB, FLOORENG.DB");
        const QString backup = p.Home.TablePath(Backup());
        QCOMPARE(seen[0].Text,
                 QStringLiteral("These table files are in an old format and will be converted to the current one: "
                                "%1.\nThe original files will be kept in the folder %2.\n\n"
                                "De här tabellfilerna har ett gammalt format och konverteras till det nya: %1.\n"
                                "Originalfilerna sparas i mappen %2.")
                     .arg(files, backup));

        // Both languages' tables calculate as the same rows did, in the user's locale.
        QCOMPARE(Results(p), typedIn);
        // Calculating over converted tables must not raise any further box.
        QVERIFY(boxes.Take().isEmpty());
        // A number cell reads back in the user's decimal separator.
        p.App->Form4->Tables()->Table(2)->First();
        // The second table's second field of the first row reads "1,7", with the comma of the
        // Swedish locale.
        QCOMPARE(p.App->Form4->Tables()->Table(2)->FieldText(1), QStringLiteral("1,7"));
        // Every original file must be found unchanged, under the same relative name, in the backup
        // folder.
        for (auto it = originals.begin(); it != originals.end(); ++it)
            QCOMPARE(Hash(QDir(backup).filePath(it.key())), it.value());
        p.App->EndProgram();
    }

    void whatTheUserAnswersDecides_data()
    {
        QTest::addColumn<int>("setUp");
        QTest::addColumn<bool>("convert");       // the answer in the first box
        QTest::addColumn<QStringList>("typed");  // the passwords typed in turn; "-" cancels
        QTest::addColumn<QString>("error");      // the start's error; empty: the program starts
        // The Cancel row expects the start to fail and list every table that was left unconverted.
        QTest::newRow("convert") << int(TSetUp::Old) << true << QStringList() << QString();
        QTest::newRow("cancel") << int(TSetUp::Old) << false << QStringList()
                                << "Cannot open the tables in the directory '%1': the files City.db, Concrete.db, "
                                   "INSULAT.DB, SOIL.DB, Floor.db, CITYENG.DB, CONCRETEENG.DB, INSULATENG.DB, "
                                   "SOILENG.DB, FLOORENG.DB are in the old table format and were not converted.";
        // "Hemlig" differs from the stored "hemlig" only in case, so two password boxes are
        // expected, the second one carrying the retry line.
        QTest::newRow("the password at the second try")
            << int(TSetUp::ProtectedSoil) << true << QStringList{"Hemlig", "hemlig"} << QString();
        QTest::newRow("the password box cancelled")
            << int(TSetUp::ProtectedSoil) << true << QStringList{"-"}
            << "Cannot convert table 'SOIL.DB' in the directory '%1': it is protected by a password, and none was "
               "given.";
        // The SOIL.DB file is cut to 3000 bytes, which is shorter than the size the expected error
        // says the header requires.
        QTest::newRow("a damaged table")
            << int(TSetUp::DamagedSoil) << true << QStringList()
            << "Cannot convert table 'SOIL.DB' in the directory '%1': the data blocks are cut short (the header "
               "counts 1 blocks of 2 KiB, which take 4096 bytes with the header, but the file has 3000)";
        QTest::newRow("a folder that cannot be written")
            << int(TSetUp::ReadOnlyFolder) << true << QStringList()
            << "Cannot convert the tables in the directory '%1': it cannot be written (Permission denied); nothing "
               "was converted.";
    }
    void whatTheUserAnswersDecides()
    {
        QFETCH(int, setUp);
        QFETCH(bool, convert);
        QFETCH(QStringList, typed);
        QFETCH(QString, error);
        // The program is not started at construction; the set-up below changes the tables first.
        TTestProgram p(SwedishLocale, false);
        MakeOldTables(p.Home);
        if (TSetUp(setUp) == TSetUp::ProtectedSoil)
            ProtectSoil(p.Home);
        if (TSetUp(setUp) == TSetUp::DamagedSoil)
            QVERIFY(QFile::resize(p.Home.TablePath(QStringLiteral("SOIL.DB")), 3000));
        if (TSetUp(setUp) == TSetUp::ReadOnlyFolder)
            QVERIFY(QFile::setPermissions(p.Home.TablesDir(), QFile::ReadOwner | QFile::ExeOwner));
        // Taken after every set-up, so the failing rows can check that the start left the folder
        // exactly as it found it.
        const QMap<QString, QByteArray> before = Contents(p.Home.TablesDir());

        TBoxAnswerer boxes;
        // The first queued button answers the conversion question. Password texts follow in order,
        // with "-" turned into an empty QString, which stands for a cancelled password box.
        boxes.Queue(convert ? QMessageBox::Ok : QMessageBox::Cancel);
        for (const QString& password : typed)
            boxes.QueueText(password == QLatin1String("-") ? QString() : password);
        int exitCode = 0;
        // The success rows start through the test program. The failing rows call
        // TViloApplication::Run, so its exit code can be checked.
        if (error.isEmpty())
            p.Start();
        else
            exitCode = TViloApplication::Run();

        QList<TBoxSeen> seen = boxes.Take();
        QVERIFY(!seen.isEmpty());
        // The first box is always the conversion question, whatever the row.
        QCOMPARE(seen.takeFirst().Title, QStringLiteral("Vilo"));
        // There is one password box per typed entry. Box 0 has no prefix, and every later one
        // begins with the bilingual wrong-password line.
        for (int i = 0; i < typed.size(); ++i) {
            QVERIFY(!seen.isEmpty());
            const TBoxSeen box = seen.takeFirst();
            QCOMPARE(box.Title, QStringLiteral("Enter password"));
            QVERIFY(box.HiddenInput);
            QCOMPARE(box.Text, QStringLiteral("%1Table 'SOIL.DB' is protected by a password.\nTabellen 'SOIL.DB' är "
                                              "skyddad med ett lösenord.")
                                   .arg(i == 0 ? QString()
                                               : QStringLiteral("That password is not right. / Lösenordet stämmer "
                                                                "inte.\n")));
        }
        if (error.isEmpty()) {
            // After the password boxes nothing else may have been asked; a leftover box's text is
            // shown on failure.
            QVERIFY2(seen.isEmpty(), qPrintable(seen.value(0).Text));
            HoldsTheDefaultRows(p.Home.TablesDir());
            // The fourth table of Form4's set must hold as many records as SOIL.DB's default rows,
            // so the protected table was converted with all its data.
            QCOMPARE(p.App->Form4->Tables()->Table(4)->RecordCount(),
                     int(DefaultTableRows()[QStringLiteral("SOIL.DB")].Rows.size()));
            p.App->EndProgram();
        } else {
            // Every failing row ends the run with exit code 1 and exactly one "Application Error"
            // box whose text names the tables folder.
            QCOMPARE(exitCode, 1);
            QCOMPARE(seen.size(), 1);
            QCOMPARE(seen[0].Title, QStringLiteral("Application Error"));
            QCOMPARE(seen[0].Text, error.arg(p.Home.TablesDir()));
            // A failed or refused conversion must leave every file in the folder byte-identical to
            // the snapshot.
            QCOMPARE(Contents(p.Home.TablesDir()), before);
        }
    }

    void aKillAtEachStepIsFollowedByAStartInOneConsistentState()
    {
        // The old-format files are made once, in a separate home, and copied into each run's fresh
        // folder.
        TTestHome pristine;
        MakeOldTables(pristine);
        const QMap<QString, QByteArray> originals = Contents(pristine.TablesDir());
        int killed = 0;
        // There is no upper bound: the loop ends only when the import is no longer killed, that
        // is, once the step number passes the last step.
        for (int step = 1;; ++step) {
            TTestProgram p(SwedishLocale, false);
            const QString folder = p.Home.TablesDir();
            // The folder is emptied and made again, so nothing from an earlier step, such as a
            // backup or journal, is left behind.
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QDir().mkpath(folder));
            for (auto it = originals.begin(); it != originals.end(); ++it)
                QVERIFY(QFile::copy(QDir(pristine.TablesDir()).filePath(it.key()), QDir(folder).filePath(it.key())));

            QProcess import;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // VILO_CONVERSION_STOP_AFTER tells the import to be killed after the given step; the
            // test expects that to show up as SIGKILL.
            environment.insert(QStringLiteral("VILO_CONVERSION_STOP_AFTER"), QString::number(step));
            import.setProcessEnvironment(environment);
            import.start(QStringLiteral(VILO_TABLES), {QStringLiteral("import"), folder, folder});
            // If the import does not end within 60 seconds, the test fails rather than wait.
            QVERIFY(import.waitForFinished(60000));
            if (import.exitStatus() == QProcess::NormalExit) {
                // Past the last step the conversion runs to its end.
                QCOMPARE(import.exitCode(), 0);
                break;
            }
            // A killed run must report SIGKILL's number as its exit code; any other ending fails
            // the test.
            QCOMPARE(import.exitCode(), int(SIGKILL));
            ++killed;
            // Whatever the step, every original is in the folder or in the backup folder.
            for (auto it = originals.begin(); it != originals.end(); ++it) {
                const QString inPlace = QDir(folder).filePath(it.key());
                const QString kept = QDir(folder).filePath(Backup() + u'/' + it.key());
                // After any step, each original must still exist either in place or in the backup
                // folder; the failure message names the step and the file.
                QVERIFY2(Hash(kept) == it.value() || Hash(inPlace) == it.value(),
                         qPrintable(QStringLiteral("step %1: %2").arg(step).arg(it.key())));
            }

            // The next start completes the conversion, or rolls it back and asks again.
            TBoxAnswerer boxes;
            // Ok is queued in case the start rolls the conversion back and asks again.
            boxes.Queue(QMessageBox::Ok);
            p.Start();
            const QList<TBoxSeen> seen = boxes.Take();
            // At most one box may appear. seen.value(1) gives an empty box, and so an empty
            // message, when there is no second box.
            QVERIFY2(seen.size() <= 1, qPrintable(seen.value(1).Text));
            if (!seen.isEmpty())
                QCOMPARE(seen[0].Title, QStringLiteral("Vilo"));
            HoldsTheDefaultRows(folder);
            for (auto it = originals.begin(); it != originals.end(); ++it)
                QCOMPARE(Hash(QDir(folder).filePath(Backup() + u'/' + it.key())), it.value());
            // After the start the folder must hold only the table files and the backup folder, so
            // no journal or temporary folder may remain.
            QStringList expected = TTableSeed::FileNames();
            expected << Backup();
            expected.sort();
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                     expected);
            p.App->EndProgram();
        }
        // The journal, the temporary and the backup folder, ten new files written, the
        // journal marked complete, ten originals moved, ten new files put in place, the
        // temporary folder and the journal removed.
        QCOMPARE(killed, 3 + 10 + 1 + 10 + 10 + 2);
    }
};

int main(int argc, char** argv)
{
    DropFileModeOverride();
    // The QApplication is made after DropFileModeOverride and before the test object, since the
    // tests build widgets.
    QApplication app(argc, argv);
    OldTablesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "oldtables_test.moc"
