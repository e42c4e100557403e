// Cases through the whole program: a case opens in the window of its language from File,
// Open Recent or a drop; a file that is not a whole case is refused and changes nothing;
// unsaved changes are asked about before a case is replaced or the program ends; the
// Help menu's manual and About box.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "data/case/TCaseFile.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "support/TestProgram.h"
#include "support/ViloTestSupport.h"
#include "ui/TCaseDocument.h"
#include "ui/TManualWindow.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit9.h"

using namespace ViloTest;

namespace {

// A locale whose decimal separator is a point, which the expected texts such as "17.5" rely on.
const QLocale PointLocale(QLocale::English, QLocale::UnitedKingdom);

// A case of the given language; the project text carries the temperature, so 17.5 gives "Project
// 17.5" and the case that was opened can be told from the Details window.
TCase SomeCase(TLanguage language, float indoorTemp)
{
    TCase c;
    c.Language = language;
    c.IndoorTemp = indoorTemp;
    c.MoistureSupplement = 4;
    c.Length = 15;
    c.Width = 10;
    c.ConcreteThickness = 0.1f;
    c.InsulationThickness = 0.1f;
    c.Details.Project = QStringLiteral("Project %1").arg(indoorTemp);
    return c;
}

// What a window shows and reads, to see that a refused file changed none of it.
QStringList WindowState(TCalcWindow* w, const TCaseDocument& c)
{
    // Title, file path and CheckBox1 state come first; two snapshots are compared whole, so any
    // changed entry fails the test.
    QStringList state = {w->windowTitle(), c.FilePath(),
                         w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked() ? "ticked" : "clear"};
    for (QLineEdit* box : w->findChildren<QLineEdit*>())
        state << box->objectName() + u'=' + box->text();
    // One record number for each table kind, so a moved table cursor shows as a changed entry.
    for (TTableKind kind : AllTableKinds)
        state << QString::number(w->Tables()->Table(kind)->RecNo());
    return state;
}

// Sends a drag-enter event and then a drop event with the file's URL to the target at point (5,
// 5), both at once through sendEvent, in the order a real drag delivers them.
void Drop(QWidget* target, const QString& file)
{
    // The mime data lives on the stack until both events have been sent.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
}

}  // namespace

// Dir is one temporary directory for every slot; each slot writes its case files under names of
// its own.
class CasesTest : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

private slots:
    void initTestCase() { UseProgramFont(); }

    // From the English window, File → Open of a Swedish case shows the Swedish window
    // with the case in place of the English one; Open Recent and a drop go back.
    void aCaseOpensInTheWindowOfItsLanguage()
    {
        TTestProgram p(PointLocale);
        TBoxAnswerer answerer;
        // ChooseLanguage(false) picks English and returns the English calculation window.
        TCalcWindow* eng = p.ChooseLanguage(false);
        QVERIFY(eng);
        const QString swedish = Dir.filePath(QStringLiteral("hus.vilo"));
        const QString english = Dir.filePath(QStringLiteral("house.vilo"));
        WriteCaseFile(swedish, SomeCase(TLanguage::Swedish, 17.5f));
        WriteCaseFile(english, SomeCase(TLanguage::English, 22));

        // The queued path answers the file dialog that Open shows.
        answerer.QueueFile(swedish);
        eng->OpenAction->trigger();
        QCOMPARE(TTestProgram::VisibleWindows(), QStringList{"Form3"});
        QCOMPARE(p.App->Form3->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString("17.5"));
        QCOMPARE(p.App->Form9->Project(), QString("Project 17.5"));
        QTRY_COMPARE(p.App->Form3->windowTitle(), QString("Vilo Sve - hus.vilo"));
        // The English window keeps the value it showed before, 20, so the Swedish case did not
        // reach it.
        QCOMPARE(eng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString("20"));

        WriteCaseFile(english, SomeCase(TLanguage::English, 22));
        p.App->RecentCases.Add(english);
        // aboutToShow is emitted by hand, as opening the File menu would, before the Recent menu's
        // first action is triggered.
        emit p.App->Form3->FileMenu->aboutToShow();
        p.App->Form3->RecentMenu->actions().value(0)->trigger();
        QCOMPARE(TTestProgram::VisibleWindows(), QStringList{"FormEng"});
        QCOMPARE(eng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString("22"));

        Drop(eng->findChild<QLineEdit*>(QStringLiteral("Edit3")), swedish);
        // QTRY_COMPARE because the drop may open the case only after queued events have run.
        QTRY_COMPARE(TTestProgram::VisibleWindows(), QStringList{"Form3"});
        // Only one box was seen, the file dialog of Open: neither Open Recent nor the drop asked
        // anything.
        QCOMPARE(answerer.TakeTexts(), QStringList{"<file dialog>"});
    }

    void aFileThatIsNotAWholeCaseChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message");  // %1: the file
        // A whole, valid English case as JSON; the damaged rows are built by cutting or editing
        // it.
        const QByteArray whole = CaseJson(SomeCase(TLanguage::English, 21));
        QTest::newRow("missing") << QByteArray("<none>")
                                 << "Cannot open the case file '%1': No such file or directory.";
        QTest::newRow("empty") << QByteArray() << "The case file '%1' is empty.";
        // The first half of the bytes, so the JSON ends partway through.
        QTest::newRow("truncated") << whole.left(whole.size() / 2) << "The case file '%1' is damaged: ";
        // A second colon after the key makes the text invalid JSON.
        QTest::newRow("damaged") << QByteArray(whole).replace("\"width\"", "\"width\"::")
                                 << "The case file '%1' is damaged: ";
        QTest::newRow("unknown version") << QByteArray(whole).replace("\"version\": 1", "\"version\": 2")
                                         << "The case file '%1' has format version 2; this program reads version 1.";
        QTest::newRow("foreign JSON") << QByteArray("{\"type\": \"FeatureCollection\", \"features\": []}")
                                      << "The file '%1' is not a Vilo case.";
        // The length of 16 is given so the zero bytes inside the literal are kept.
        QTest::newRow("foreign bytes") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                       << "The case file '%1' is damaged: ";
        QTest::newRow("a member missing") << QByteArray(whole).replace("\"ticks\"", "\"tocks\"")
                                          << "The case file '%1' is damaged: \"ticks\" is missing.";
    }
    // Refused in the error box naming the file and the fault; no question first, even over
    // a case with unsaved changes, and no window changes.
    void aFileThatIsNotAWholeCaseChangesNothing()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        TTestProgram p(PointLocale);
        TBoxAnswerer answerer;
        TCalcWindow* eng = p.ChooseLanguage(false);
        // Saving first gives the case a file, so the edits below leave it with unsaved changes.
        QVERIFY(p.App->CaseEng->SaveTo(Dir.filePath(QStringLiteral("before.vilo"))));
        eng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("23"));
        // A moved table row is one more change to the snapshot taken below.
        p.App->FormEng->Tables()->Table(TTableKind::City)->MoveTo(3);
        // Pending events are processed before the snapshot, so both snapshots are taken with the
        // windows settled.
        QCoreApplication::processEvents();
        const QStringList before = WindowState(eng, *p.App->CaseEng);
        const QStringList swedishBefore = WindowState(p.App->Form3.get(), *p.App->CaseSve);

        const QString path = Dir.filePath(QStringLiteral("refused.vilo"));
        QFile::remove(path);
        if (contents != "<none>") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QVERIFY(!p.App->OpenCase(path, eng));
        const QList<TBoxSeen> boxes = answerer.Take();
        // Exactly one box, the error: no question about the unsaved changes came first.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].Title, QString("Vilo"));
        QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
        // startsWith, since the damaged messages go on with a detail after the colon.
        QVERIFY2(boxes[0].Text.startsWith(message.arg(path)), qPrintable(boxes[0].Text));
        // Events are processed again, so a change made later through the event loop would still
        // show in the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(WindowState(eng, *p.App->CaseEng), before);
        QCOMPARE(WindowState(p.App->Form3.get(), *p.App->CaseSve), swedishBefore);
        QCOMPARE(TTestProgram::VisibleWindows(), QStringList{"FormEng"});
    }

    // Opening another case over unsaved changes asks first; Cancel keeps the case.
    void openingOverUnsavedChangesAsks()
    {
        TTestProgram p(PointLocale);
        TBoxAnswerer answerer;
        TCalcWindow* eng = p.ChooseLanguage(false);
        const QString other = Dir.filePath(QStringLiteral("other.vilo"));
        WriteCaseFile(other, SomeCase(TLanguage::English, 19));
        QVERIFY(p.App->CaseEng->SaveTo(Dir.filePath(QStringLiteral("mine.vilo"))));
        eng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("24"));

        // Cancel answers the question about unsaved changes, so the open is refused and the edited
        // 24 stays.
        answerer.Queue(QMessageBox::Cancel);
        QVERIFY(!p.App->OpenCase(other, eng));
        QCOMPARE(eng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString("24"));
        QVERIFY(p.App->CaseEng->FilePath().endsWith(QLatin1String("mine.vilo")));
        // Discard lets the other case replace the edited one.
        answerer.Queue(QMessageBox::Discard);
        QVERIFY(p.App->OpenCase(other, eng));
        QCOMPARE(eng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString("19"));
        // mine.vilo still holds 20, the value saved before the edit, so Discard wrote nothing.
        QCOMPARE(ReadCaseFile(Dir.filePath(QStringLiteral("mine.vilo"))).IndoorTemp, 20.0f);
        // Two boxes in all, one question for each attempt.
        QCOMPARE(answerer.TakeTexts().size(), 2);
    }

    // Both windows' unsaved cases are asked about before the pending rows are written;
    // Cancel leaves the program, the cases and the pending rows as they were.
    void theWayOutAsksAboutEveryUnsavedCase()
    {
        TTestProgram p(PointLocale);
        TBoxAnswerer answerer;
        TCalcWindow* eng = p.ChooseLanguage(false);
        const QString english = Dir.filePath(QStringLiteral("end-en.vilo"));
        const QString swedish = Dir.filePath(QStringLiteral("end-sv.vilo"));
        QVERIFY(p.App->CaseEng->SaveTo(english));
        QVERIFY(p.App->CaseSve->SaveTo(swedish));
        eng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("21"));
        p.App->Form3->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("22"));
        TTable* soils = p.App->Form4->Tables()->Table(4);
        // A field edited in Form4's table 4 gives a pending row that is written only on the way
        // out.
        soils->SetFieldText(1, QStringLiteral("1.25"));

        // Answers are used in order: Save for the English question, Cancel for the Swedish one.
        answerer.Queue(QMessageBox::Save);
        answerer.Queue(QMessageBox::Cancel);
        p.App->EndProgram();
        // Cancel stops the ending after the English case has already been saved.
        QVERIFY(!p.App->Ended());
        QCOMPARE(answerer.Take().size(), 2);
        QCOMPARE(ReadCaseFile(english).IndoorTemp, 21.0f);
        // The Swedish case on disk keeps its saved 20, not the edited 22.
        QCOMPARE(ReadCaseFile(swedish).IndoorTemp, 20.0f);
        QVERIFY(soils->Modified());

        // The English case is saved now: only the Swedish one is asked about.
        answerer.Queue(QMessageBox::Discard);
        // Button3 of the English window ends the program, with only the Swedish case still
        // unsaved.
        eng->Button3->click();
        QVERIFY(p.App->Ended());
        const QList<TBoxSeen> boxes = answerer.Take();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].Title, QString("Vilo Sve"));
        QVERIFY(!soils->Modified());  // written on the way out
        QCOMPARE(ReadCaseFile(swedish).IndoorTemp, 20.0f);
    }

    void helpMenuShowsTheManualAndAbout()
    {
        TTestProgram p(PointLocale);
        TBoxAnswerer answerer;
        TCalcWindow* eng = p.ChooseLanguage(false);
        // Each window's Manual action opens the manual of its own language.
        eng->ManualAction->trigger();
        QVERIFY(p.App->ManualEng && p.App->ManualEng->isVisible());
        QCOMPARE(p.App->ManualEng->windowTitle(), QString("Vilo Manual"));
        p.App->Form3->ManualAction->trigger();
        QVERIFY(p.App->ManualSve && p.App->ManualSve->isVisible());
        QCOMPARE(p.App->ManualSve->windowTitle(), QString("Vilo Handbok"));
        p.App->Form3->AboutAction->trigger();
        eng->AboutAction->trigger();
        const QList<TBoxSeen> boxes = answerer.Take();
        // The About boxes come in trigger order, so the Swedish one comes first.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].Title, QString("Om Vilo"));
        QCOMPARE(boxes[1].Title, QString("About Vilo"));
    }
};

// QTEST_MAIN makes the application object and runs every private slot in order.
QTEST_MAIN(CasesTest)
#include "cases_test.moc"
