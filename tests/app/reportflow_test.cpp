// The report road through the windows: the details dialog, OK, the preview and
// what the other windows do meanwhile and afterwards.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/TViloApplication.h"
#include "report/TPrintPreview.h"
#include "report/Unit6.h"
#include "report/Unit8.h"
#include "support/TestProgram.h"
#include "support/ViloTestSupport.h"
#include "ui/TFlagButton.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit7.h"
#include "ui/Unit9.h"
#include "support/CalcWindows.h"

using namespace ViloTest;

namespace {

// Every test here starts its program under this locale, whichever language window it then picks,
// so the text checks depend on the window chosen and not on the locale.
const QLocale SwedishLocale(QLocale::Swedish, QLocale::Sweden);

// Presses OK of Dialog; while the preview it opens is up, runs WhileOpen, then closes
// it. Returns whether OK returned only after the preview had closed.
bool ReportWithPreview(QPushButton* ok, const std::function<void(TPrintPreview*)>& WhileOpen)
{
    // Set only after WhileOpen has run, so it makes the result true and also makes any tick that
    // arrives during or after the close return early.
    bool closedByUs = false;
    bool sawPreview = false;
    // The timer can only fire inside the click below, while the handler of OK keeps events
    // running; if OK returns before the preview shows, no tick runs in time and the result is
    // false.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A tick before the preview exists or is visible just waits for the next one, 10 ms later.
        TPrintPreview* preview = TPrintPreview::OpenPreview();
        if (!preview || !preview->isVisible() || closedByUs)
            return;
        sawPreview = true;
        // Stopped before WhileOpen so that the clicks it makes cannot start the slot again.
        poll.stop();
        // A failed QCOMPARE or QVERIFY inside WhileOpen returns from this slot before closedByUs
        // is set, so the helper then returns false.
        WhileOpen(preview);
        closedByUs = true;
        // Closing the preview is what lets the handler of OK finish and the click below return.
        preview->close();
    });
    poll.start();
    QTest::mouseClick(ok, Qt::LeftButton);
    return sawPreview && closedByUs;
}

}  // namespace

// Each test builds its own TTestProgram on the stack and drives the windows only through clicks
// and field texts.
class ReportFlowTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test, so every test runs with the program's font.
    void initTestCase() { UseProgramFont(); }

    void englishReportWhileTheOtherWindowsStayUsable()
    {
        TTestProgram p(SwedishLocale);
        // Image1 opens the English window FormEng; the Swedish test uses Image2 and gets Form3.
        QTest::mouseClick(p.App->FormLanguage->Image1, Qt::LeftButton, {}, QPoint(28, 20));
        QTest::mouseClick(p.App->FormEng->Button5, Qt::LeftButton);
        QTest::mouseClick(p.App->FormEng->Button5, Qt::LeftButton);  // the same single dialog
        QVERIFY(p.App->Form7->isVisible());
        int dialogs = 0;
        // Counting every top-level widget by object name would also catch a second copy of the
        // dialog that was hidden.
        for (QWidget* w : QApplication::topLevelWidgets())
            dialogs += w->objectName() == QLatin1String("Form7");
        QCOMPARE(dialogs, 1);
        p.App->Form7->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("A. Engineer"));

        bool calculatedMeanwhile = false;
        // OK has hidden the details dialog by the time the preview shows, so the dialog check
        // belongs inside the callback.
        const bool okWaited = ReportWithPreview(p.App->Form7->Button1, [&](TPrintPreview* preview) {
            QVERIFY(!p.App->Form7->isVisible());
            QCOMPARE(preview->windowTitle(), QString("Print Preview"));
            // The calculation window works while the preview is open ...
            QTest::mouseClick(p.App->FormEng->Button1, Qt::LeftButton);
            // A non-empty Edit6 shows that Calculate ran while the preview was still open.
            calculatedMeanwhile = !p.App->FormEng->findChild<QLineEdit*>(QStringLiteral("Edit6"))->text().isEmpty();
            // ... and a switch to Swedish in the meantime.
            QTest::mouseClick(p.App->FormEng->Button4, Qt::LeftButton);
            // Button4 hides the English window here, yet it is visible again after the preview
            // closes.
            QVERIFY(!p.App->FormEng->isVisible());
        });
        QVERIFY(okWaited);
        QVERIFY(calculatedMeanwhile);
        // Closing the English preview shows the English window beside the Swedish one.
        QVERIFY(p.App->FormEng->isVisible());
        QVERIFY(p.App->Form3->isVisible());
        // Read after the preview closed: the report keeps the name typed into Edit1 of the dialog.
        QCOMPARE(p.App->Form6->QuickRep1.Element("QRLabel10").Text, QString("A. Engineer"));
    }

    void swedishDialogClosesWithoutReportAndKeepsItsTexts()
    {
        TTestProgram p(SwedishLocale);
        QTest::mouseClick(p.App->FormLanguage->Image2, Qt::LeftButton, {}, QPoint(28, 20));
        QTest::mouseClick(p.App->Form3->Button5, Qt::LeftButton);
        QVERIFY(p.App->Form9->isVisible());
        p.App->Form9->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("Villa Ek"));
        // Closing the dialog itself makes no report, which the null OpenPreview on the next line
        // shows.
        p.App->Form9->close();
        QVERIFY(!p.App->Form9->isVisible());
        QVERIFY(TPrintPreview::OpenPreview() == nullptr);
        QTest::mouseClick(p.App->Form3->Button5, Qt::LeftButton);
        // Opening the dialog again shows the place typed before, so closing it keeps its fields.
        QCOMPARE(p.App->Form9->findChild<QLineEdit*>(QStringLiteral("Edit2"))->text(), QString("Villa Ek"));

        // The Swedish report prints the Swedish window's texts; its preview closing
        // brings nothing back.
        p.App->Form3->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("21"));
        // Calculate first so that Edit10 holds a result to compare with QRLabel26 of the Swedish
        // report.
        QTest::mouseClick(p.App->Form3->Button1, Qt::LeftButton);
        const QString groundTemp = p.App->Form3->findChild<QLineEdit*>(QStringLiteral("Edit10"))->text();
        QVERIFY(ReportWithPreview(p.App->Form9->Button1, [&](TPrintPreview*) {
            QCOMPARE(p.App->Form8->QuickRep1.Element("QRLabel26").Text, groundTemp);
            QCOMPARE(p.App->Form8->QuickRep1.Element("QRLabel11").Text, QString("Villa Ek"));
        }));
        // The English window stays hidden because this test never opened it.
        QVERIFY(!p.App->FormEng->isVisible());
    }

    // Five rows, not every combination: English covers all three answers, Swedish covers Calculate
    // now and Report anyway, and each kind of change appears in both languages.
    void resultsThatDoNotBelongAreAskedAboutFirst_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QString>("change");  // "input" or "result": what changes after Calculate
        QTest::addColumn<int>("answer");
        QTest::newRow("English, input, Cancel") << false << "input" << int(QMessageBox::Cancel);
        QTest::newRow("English, input, Report anyway") << false << "input" << int(QMessageBox::Ignore);
        QTest::newRow("English, result, Calculate now") << false << "result" << int(QMessageBox::Yes);
        QTest::newRow("Swedish, input, Calculate now") << true << "input" << int(QMessageBox::Yes);
        QTest::newRow("Swedish, result, Report anyway") << true << "result" << int(QMessageBox::Ignore);
    }
    // Generate Report / Rapport with results that do not belong to the inputs asks first, in
    // the window's language. Report anyway says so on page one; Calculate now calculates and
    // the report is plain; Cancel makes no report.
    void resultsThatDoNotBelongAreAskedAboutFirst()
    {
        QFETCH(bool, swedish);
        QFETCH(QString, change);
        QFETCH(int, answer);
        TTestProgram p(SwedishLocale);
        TCalcWindow* window = p.ChooseLanguage(swedish);
        // The two branches have different types, so a cast to the common base is needed for the
        // conditional.
        QWidget* dialog = swedish ? static_cast<QWidget*>(p.App->Form9.get()) : p.App->Form7.get();
        QPushButton* ok = swedish ? p.App->Form9->Button1 : p.App->Form7->Button1;
        TReportForm* report = swedish ? static_cast<TReportForm*>(p.App->Form8.get()) : p.App->Form6.get();
        TBoxAnswerer boxes;
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        // The result of the unchanged inputs, kept to tell later whether Calculate now
        // recalculated.
        const QString calculated = window->findChild<QLineEdit*>(QStringLiteral("Edit13"))->text();
        if (change == QLatin1String("input"))
            Type(window->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("25"));
        else
            Type(window->findChild<QLineEdit*>(QStringLiteral("Edit13")), QStringLiteral("50.0000"));
        // Changing an input or a result alone raises no box; the question comes only at Generate
        // Report.
        QCOMPARE(boxes.TakeTexts(), QStringList());

        // Queued before the click because the box is shown during the handler of Button5.
        boxes.Queue(QMessageBox::StandardButton(answer));
        QTest::mouseClick(window->Button5, Qt::LeftButton);
        const QList<TBoxSeen> seen = boxes.Take();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, window->WindowTexts().Caption);
        QCOMPARE(seen[0].Icon, QMessageBox::Warning);
        QCOMPARE(seen[0].Text,
                 swedish ? QString::fromUtf8("Resultaten h\u00f6r inte till indata (n\u00e5got har \u00e4ndrats sedan "
                                             "Ber\u00e4kna).")
                         : QString("The results do not belong to the inputs (changed since Calculate)."));
        QCOMPARE(seen[0].Buttons.size(), 3);
        const QStringList buttons = swedish ? QStringList{QString::fromUtf8("&Ber\u00e4kna nu"),
                                                          QString::fromUtf8("&Rapport \u00e4nd\u00e5"), "Avbryt"}
                                            : QStringList{"&Calculate now", "&Report anyway", "Cancel"};
        for (const QString& button : buttons)
            QVERIFY2(seen[0].Buttons.contains(button), qPrintable(seen[0].Buttons.join('|')));
        // With Cancel the details dialog never opens.
        if (answer == QMessageBox::Cancel) {
            QVERIFY(!dialog->isVisible());
            return;
        }
        QVERIFY(dialog->isVisible());
        // Calculate now wrote the inputs' own results; Report anyway left them.
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("Edit13"))->text() ==
                     (change == QLatin1String("input") ? calculated : "50.0000"),
                 answer == QMessageBox::Ignore);
        QVERIFY(ReportWithPreview(ok, [&](TPrintPreview*) {
            const TReportElement& note = report->QuickRep1.Element("QRLabel48");
            // The note is enabled only for Report anyway, but its text is checked in both cases.
            QCOMPARE(note.Enabled, answer == QMessageBox::Ignore);
            QCOMPARE(note.Text, swedish ? QString::fromUtf8("Obs! Resultaten h\u00f6r inte till indata ovan "
                                                            "(\u00e4ndrade efter ber\u00e4kningen).")
                                        : QString("Note: these results do not belong to the inputs above (changed "
                                                  "after they were calculated)."));
            // The report prints whatever Edit13 shows now, recalculated or not.
            QCOMPARE(report->QuickRep1.Element("QRLabel31").Text,
                     window->findChild<QLineEdit*>(QStringLiteral("Edit13"))->text());
        }));
        // OK of the dialog asks no more than Generate Report did.
        QCOMPARE(boxes.TakeTexts(), QStringList());
    }

    // Changed while the details dialog is open, the results are asked about again at OK;
    // a report whose results belong asks nothing.
    void okAsksAgainAfterAChange()
    {
        TTestProgram p(SwedishLocale);
        TCalcWindow* window = p.ChooseLanguage(false);
        TBoxAnswerer boxes;
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        QTest::mouseClick(window->Button5, Qt::LeftButton);
        QCOMPARE(boxes.TakeTexts(), QStringList());
        QVERIFY(p.App->Form7->isVisible());
        p.App->Form7->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("A. Engineer"));
        // Changing an input while the dialog is open makes the results stale again, so OK asks
        // even though Generate Report asked nothing.
        Type(window->findChild<QLineEdit*>(QStringLiteral("Edit3")), QStringLiteral("16"));
        // Cancel at OK stops the report: no preview opens and the typed name stays.
        boxes.Queue(QMessageBox::Cancel);
        QTest::mouseClick(p.App->Form7->Button1, Qt::LeftButton);
        QCOMPARE(boxes.TakeTexts().size(), 1);
        QVERIFY(TPrintPreview::OpenPreview() == nullptr);
        QCOMPARE(p.App->Form7->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(),
                 QString("A. Engineer"));  // kept for the next try
    }

    void thicknessThatIsNoNumberStopsBeforeThePreview()
    {
        TTestProgram p(SwedishLocale);
        QTest::mouseClick(p.App->FormLanguage->Image1, Qt::LeftButton, {}, QPoint(28, 20));
        p.App->FormEng->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral("abc"));
        QTest::mouseClick(p.App->FormEng->Button5, Qt::LeftButton);
        TBoxAnswerer boxes;
        // The error about Edit4 comes at OK of the dialog, not at Generate Report, under the title
        // Vilo.
        QTest::mouseClick(p.App->Form7->Button1, Qt::LeftButton);
        const QList<TBoxSeen> seen = boxes.Take();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QString("Vilo"));
        QCOMPARE(seen[0].Text, QString("'abc' is not a valid floating point value."));
        QVERIFY(TPrintPreview::OpenPreview() == nullptr);
        // After the error the dialog is hidden and no preview is open.
        QVERIFY(!p.App->Form7->isVisible());
        // Corrected, the next report works.
        p.App->FormEng->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral(",2"));
        QTest::mouseClick(p.App->FormEng->Button5, Qt::LeftButton);
        QVERIFY(ReportWithPreview(p.App->Form7->Button1, [](TPrintPreview*) {}));
        QCOMPARE(p.App->Form6->QuickRep1.Element("QRLabel7").Text, QString(",2"));
    }
};

// QTEST_MAIN creates the application object and runs the private slots as tests, with each data
// row run once.
QTEST_MAIN(ReportFlowTest)
#include "reportflow_test.moc"
