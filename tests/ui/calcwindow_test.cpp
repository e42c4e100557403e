// The calculation windows driven as a user drives them: typing, ticking, picking,
// Calculate, and what the result boxes and message boxes then show.
#include <QCheckBox>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "data/TErrorGuard.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "support/CalcWindows.h"
#include "support/ViloTestSupport.h"
#include "ui/TDBLookupComboBox.h"
#include "ui/TErrorBox.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "support/StandaloneEditors.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"

using namespace ViloTest;

class CalcWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test function. Errors reported while the windows work are routed to
    // ShowErrorBox, so parse and arithmetic errors during Calculate come up as message boxes. The
    // TBoxAnswerer in each test then reads them back.
    void initTestCase()
    {
        UseProgramFont();
        SetErrorHandler([](const QString& message) { ShowErrorBox(message); });
    }
    // Tests change the process-wide default locale, and a window built after that picks it up.
    // Going back to C after every test function keeps one test's separator from leaking into the
    // next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // There is one row per window. The English window runs under a full-stop locale with "0.1" and
    // the Swedish window under a comma locale with ",1", so both mean one tenth. The last two
    // columns name the boxes that hold the ground temperature and the ground vapour content. These
    // are Edit9 and Edit10 in the English window and the other way round in the Swedish one.
    void workedExampleLandsInItsBoxes_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("thickness");
        QTest::addColumn<QString>("groundTempBox");
        QTest::addColumn<QString>("groundVapourBox");
        QTest::newRow("English, full stop") << false << PointLocale << "0.1"
                                            << "Edit9"
                                            << "Edit10";
        QTest::newRow("Swedish, comma, crossed boxes") << true << CommaLocale << ",1"
                                                       << "Edit10"
                                                       << "Edit9";
    }
    void workedExampleLandsInItsBoxes()
    {
        QFETCH(bool, swedish);
        QFETCH(QLocale, locale);
        QFETCH(QString, thickness);
        QLocale::setDefault(locale);
        TWindows windows;
        // The windows are built after setDefault, so their default texts and their reading of
        // numbers follow the row's locale.
        TCalcWindow* w = windows.Window(swedish);
        // The expected numbers below hold only for the tables as UseExampleRows leaves them, so
        // this must happen before Calculate reads them.
        UseExampleRows(w->Tables());
        // Edit4 (insulation) and Edit5 (concrete) both get one tenth, written with the row's own
        // separator.
        Type(w->findChild<QLineEdit*>(QStringLiteral("Edit4")), thickness);
        Type(w->findChild<QLineEdit*>(QStringLiteral("Edit5")), thickness);
        // A real click ticks CheckBox1, the floor structure. With it ticked, Edit14 is also
        // written by Calculate.
        QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
        // The answerer must exist before Calculate so that it catches every box shown. An empty
        // list afterwards means Calculate raised none.
        TBoxAnswerer boxes;
        // The button is clicked with the mouse rather than by calling Button1Click, so the
        // button's own click handling is what starts the calculation.
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(boxes.TakeTexts(), QStringList());

        // Length 15 with a floor structure and no barrier.
        auto box = [&](const char* name) { return w->findChild<QLineEdit*>(QLatin1String(name))->text(); };
        // Results are written with four decimals and a full stop in both rows, even under the
        // comma locale of the Swedish row.
        QCOMPARE(box("Edit6"), QString("3.0666"));
        QCOMPARE(box("Edit7"), QString("6.1332"));
        QCOMPARE(box("Edit8"), QString("0.4189"));
        QFETCH(QString, groundTempBox);
        QFETCH(QString, groundVapourBox);
        // The ground rows are looked up by the box names from the data row. The same value is
        // therefore expected from whichever box holds it in this window.
        QCOMPARE(box(qPrintable(groundTempBox)), QString("12.4456"));
        QCOMPARE(box(qPrintable(groundVapourBox)), QString("10.9606"));
        QCOMPARE(box("Edit11"), QString("19.4334"));
        QCOMPARE(box("Edit12"), QString("11.3554"));
        QCOMPARE(box("Edit13"), QString("64.8001"));
        QCOMPARE(box("Edit14"), QString("67.6842"));
        QCOMPARE(box("Edit15"), QString("7.5544"));
    }

    // Covers all four pairs of locale and window. A fresh TWindows is built after each setDefault,
    // so the defaults come from that locale.
    void defaultThicknessesUseTheUsersSeparator()
    {
        for (const QLocale& locale : {PointLocale, CommaLocale}) {
            QLocale::setDefault(locale);
            // The expected default is the locale's separator followed by 1: ".1" under the
            // full-stop locale and ",1" under the comma locale.
            const QString tenth = locale.decimalPoint() + QStringLiteral("1");
            TWindows windows;
            for (bool swedish : {false, true}) {
                TCalcWindow* w = windows.Window(swedish);
                QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit4"))->text(), tenth);
                QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit5"))->text(), tenth);
                // A new user's first Calculate computes with the first rows, no message,
                // full stops in the results.
                TBoxAnswerer boxes;
                // Button1Click runs Calculate without showing the window or sending a mouse event.
                w->Button1Click();
                QCOMPARE(boxes.TakeTexts(), QStringList());
                // Only the full stop is checked, not a value, because the rows used are whatever
                // each window starts on.
                QVERIFY(w->findChild<QLineEdit*>(QStringLiteral("Edit6"))->text().contains(QLatin1Char('.')));
                // CheckBox1 starts unticked, so Edit14 stays as it was, which is empty.
                QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit14"))->text(),
                         QString());  // no floor structure: not written
            }
        }
    }

    void thicknessWithTheOtherSeparatorIsRefused()
    {
        // Under the full-stop locale, ",1" has the wrong separator in both windows.
        QLocale::setDefault(PointLocale);
        TWindows windows;
        for (bool swedish : {false, true}) {
            TCalcWindow* w = windows.Window(swedish);
            Type(w->findChild<QLineEdit*>(QStringLiteral("Edit4")), QStringLiteral(",1"));
            TBoxAnswerer boxes;
            w->Button1Click();
            // The error comes before any range message, and no result box changes.
            const QList<TBoxSeen> seen = boxes.Take();
            // There is exactly one box. The parse error ends Calculate before its range checks, so
            // no warning follows.
            QCOMPARE(seen.size(), 1);
            QCOMPARE(seen[0].Text, QString("',1' is not a valid floating point value."));
            QCOMPARE(seen[0].Title, QString("Vilo"));
            // The parse error box has the title "Vilo" and the Critical icon, whichever window
            // raised it.
            QCOMPARE(seen[0].Icon, QMessageBox::Critical);
            // All ten result texts are still empty, so nothing was written to any result box.
            QCOMPARE(ResultTexts(w), QStringList(10, QString()));
        }
    }

    // The rows run under the comma locale. Spaces around a number are accepted and a full stop is
    // refused. An empty box is refused, and the message shows it as empty quotes. The message
    // quotes the text exactly as typed, spaces included. 1e39 lies beyond the range of a
    // single-precision float, so it gives an overflow message instead of a parse message.
    void numberTexts_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("spaces around") << "Edit3"
                                       << "  12  "
                                       << "";
        QTest::newRow("other separator") << "Edit3"
                                         << "1.5"
                                         << "'1.5' is not a valid floating point value.";
        QTest::newRow("empty") << "Edit1"
                               << ""
                               << "'' is not a valid floating point value.";
        QTest::newRow("spaces kept in the message") << "Edit16"
                                                    << " 4 x "
                                                    << "' 4 x ' is not a valid floating point value.";
        QTest::newRow("beyond float") << "Edit1"
                                      << "1e39"
                                      << "Floating point overflow.";
    }
    void numberTexts()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QLocale::setDefault(CommaLocale);
        TWindows windows;
        TCalcWindow* w = windows.Window(false);
        // setText changes the box without key presses, so only the reading of the number is tested
        // here.
        w->findChild<QLineEdit*>(box)->setText(text);
        TBoxAnswerer boxes;
        w->Button1Click();
        // At most one message appears: the row's error, or none when the row's error is empty.
        QCOMPARE(boxes.TakeTexts(), error.isEmpty() ? QStringList() : QStringList{error});
        // Edit6 is empty in a fresh window, so it holds a result only when the text was read as a
        // number.
        QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit6"))->text().isEmpty(), !error.isEmpty());
    }

    // Range checks warn but let Calculate go on, while an arithmetic error after them stops it.
    // Rows with only warnings still write results; negative insulation and zero width both end in
    // a floating-point error and write nothing. The limits let width 5, a width equal to the
    // length, and 0 insulation pass without a word. The warnings come in a fixed order: minimum
    // width, width against length, concrete, insulation.
    void rangeWarningsThenResults_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("concrete");
        QTest::addColumn<QString>("insulation");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("written");
        QTest::newRow("limits pass") << false << "5"
                                     << "5"
                                     << "0,1"
                                     << "0" << QStringList() << true;
        QTest::newRow("narrow and wider than long")
            << false << "4"
            << "3"
            << "0,1"
            << "0,1" << QStringList{"The slab must be at least 5 m wide", "The width is larger than the length"}
            << true;
        QTest::newRow("no concrete") << false << "10"
                                     << "15"
                                     << "0"
                                     << "0,1" << QStringList{"You must have concrete!"} << true;
        // The Swedish window gives the same four warnings in Swedish, while the arithmetic error
        // that follows stays in English.
        QTest::newRow("Swedish texts") << true << "4"
                                       << "3"
                                       << "0"
                                       << "-0,1"
                                       << QStringList{QString::fromUtf8("Byggnaden måste har en bredd på minst 5 m"),
                                                      QString::fromUtf8(
                                                          "Byggnadens bredd är storre an byggnadens längd."),
                                                      QString::fromUtf8("Det måste finnas betong!"),
                                                      QString::fromUtf8("Du kan inte har mindre an 0 cm isolering!"),
                                                      "Invalid floating point operation."}
                                       << false;
        QTest::newRow("negative insulation then the arithmetic error")
            << false << "10"
            << "15"
            << "0,1"
            << "-1" << QStringList{"You can not have less than 0 cm insulation.", "Invalid floating point operation."}
            << false;
        QTest::newRow("zero width then division by zero")
            << false << "0"
            << "15"
            << "0,1"
            << "0,1" << QStringList{"The slab must be at least 5 m wide", "Floating point division by zero."} << false;
    }
    void rangeWarningsThenResults()
    {
        QFETCH(bool, swedish);
        QFETCH(QStringList, messages);
        QFETCH(bool, written);
        QLocale::setDefault(CommaLocale);
        TWindows windows;
        TCalcWindow* w = windows.Window(swedish);
        QFETCH(QString, width);
        QFETCH(QString, length);
        QFETCH(QString, concrete);
        QFETCH(QString, insulation);
        w->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(width);
        w->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(length);
        w->findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(concrete);
        w->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(insulation);
        // This text is a marker in Edit6. It is replaced only if Calculate writes its results,
        // which the last comparison turns into the row's written flag.
        w->findChild<QLineEdit*>(QStringLiteral("Edit6"))->setText(QStringLiteral("typed by the user"));
        TBoxAnswerer boxes;
        w->Button1Click();
        const QList<TBoxSeen> seen = boxes.Take();
        QStringList texts;
        for (const TBoxSeen& box : seen) {
            texts << box.Text;
            // Only boxes without an icon have their title checked against the range title of the
            // window's language. The arithmetic error box is counted in the texts, but its title
            // is not checked.
            if (box.Icon == QMessageBox::NoIcon)
                QCOMPARE(box.Title, swedish ? QString::fromUtf8("Värdet är utanfor dataområdet.")
                                            : QString("Value outside of range."));
        }
        QCOMPARE(texts, messages);
        QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit6"))->text() != QStringLiteral("typed by the user"),
                 written);
    }

    // Empties one table cell at a time and watches which message Calculate gives. This shows which
    // cells it reads and at what point.
    void tableCellsAreReadInOrder()
    {
        QLocale::setDefault(CommaLocale);
        TWindows windows;
        TCalcWindow* w = windows.Window(false);
        TTableSet* tables = w->Tables();
        TBoxAnswerer boxes;

        // City column 3 is never used but must still be a number.
        tables->Table(1)->SetFieldText(3, QString());
        // Calculate sees the cell edited but not posted, and refuses its empty text.
        w->Button1Click();
        QCOMPARE(boxes.TakeTexts(), QStringList{"'' is not a valid floating point value."});
        // Cancel drops the unposted edit, so the city row is whole again for the rest of the test.
        tables->Table(1)->Cancel();

        // Floor column 1 counts without a floor structure, column 2 only with one,
        // and then after the range messages.
        tables->Table(5)->SetFieldText(2, QString());
        // Posted, so the empty floor cell stays for every later Calculate.
        tables->Table(5)->Post();
        // A width of 4 always gives the width warning. That warning marks where a later read error
        // falls in Calculate.
        w->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("4"));
        w->Button1Click();
        // Only the warning appears, because the empty column 2 is not read while CheckBox1 is
        // unticked.
        QCOMPARE(boxes.TakeTexts(), QStringList{"The slab must be at least 5 m wide"});
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        // Edit6 is cleared so the next check can show whether anything was written.
        w->findChild<QLineEdit*>(QStringLiteral("Edit6"))->clear();
        w->Button1Click();
        // Once ticked, the warning comes first and the empty column 2 second, and Edit6 stays
        // empty because the failed read writes nothing.
        QCOMPARE(boxes.TakeTexts(),
                 (QStringList{"The slab must be at least 5 m wide", "'' is not a valid floating point value."}));
        QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit6"))->text(), QString());
    }

    void floorStructureControls()
    {
        QLocale::setDefault(CommaLocale);
        TWindows windows;
        for (bool swedish : {false, true}) {
            TCalcWindow* w = windows.Window(swedish);
            // Floor row 1 has a heat resistance. Ticking or unticking CheckBox1 therefore changes
            // Edit6, which the untick step below relies on.
            w->Tables()->Table(5)->MoveTo(1);  // a floor with a heat resistance
            // isVisible reports true only on a shown window, so the window is shown before the
            // checks.
            w->show();
            QVERIFY(!w->findChild<QLineEdit*>(QStringLiteral("Edit14"))->isVisible());
            QVERIFY(!w->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isVisible());
            QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
            QVERIFY(w->findChild<QLineEdit*>(QStringLiteral("Edit14"))->isVisible() &&
                    w->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isVisible() &&
                    w->DBLookupComboBox1->isVisible());
            QVERIFY(w->Label6->isVisible() && w->Label28->isVisible() && w->Label29->isVisible());
            // Label30 exists only in the English window.
            QCOMPARE(w->Label30 != nullptr, !swedish);
            // Ticks CheckBox2, the vapour barrier, which stays ticked while it is hidden below.
            QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("CheckBox2")), Qt::LeftButton);
            TBoxAnswerer boxes;
            w->Button1Click();
            // With the floor structure ticked, Calculate fills Edit14.
            const QString july = w->findChild<QLineEdit*>(QStringLiteral("Edit14"))->text();
            QVERIFY(!july.isEmpty());

            // Unticked: the July box and the barrier hide with their contents kept.
            QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
            QVERIFY(!w->findChild<QLineEdit*>(QStringLiteral("Edit14"))->isVisible() &&
                    !w->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isVisible());
            QVERIFY(w->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isChecked());
            // Keeps Edit6 from the run with the floor ticked, to compare with an unticked
            // Calculate.
            const QString withFloor = w->findChild<QLineEdit*>(QStringLiteral("Edit6"))->text();
            w->Button1Click();
            // An unticked Calculate neither clears nor rewrites Edit14, so its earlier text
            // remains.
            QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit14"))->text(), july);
            QVERIFY(w->findChild<QLineEdit*>(QStringLiteral("Edit6"))->text() !=
                    withFloor);  // the floor's heat resistance is gone
            QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
            QVERIFY(w->findChild<QLineEdit*>(QStringLiteral("Edit14"))->isVisible() &&
                    w->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isChecked());
            QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit14"))->text(), july);
            QCOMPARE(boxes.TakeTexts(), QStringList());
            // The window is hidden before the other window is tested.
            w->hide();
        }
    }

    // Enter runs Calculate only in the Swedish window, and only from a focused control that is not
    // a button. With Button2 focused it does not calculate, and the English window never
    // calculates on Enter.
    void enterPressesCalculateOnlyInTheSwedishWindow_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("calculates");
        // Any control but a button: a tick box and a lookup box are no buttons.
        for (const char* control : {"Edit1", "CheckBox1", "CityLookupComboBox", "Edit6"}) {
            // addRow writes the control's name into the row's title.
            QTest::addRow("Swedish, %s", control) << true << control << true;
            QTest::addRow("English, %s", control) << false << control << false;
        }
        QTest::newRow("Swedish, a button") << true << "Button2" << false;
    }
    void enterPressesCalculateOnlyInTheSwedishWindow()
    {
        QFETCH(bool, swedish);
        QFETCH(QString, focus);
        QFETCH(bool, calculates);
        QLocale::setDefault(CommaLocale);
        TWindows windows;
        TCalcWindow* w = windows.Window(swedish);
        // The window must be shown and active before focus and key events reach the control.
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QWidget* control = w->findChild<QWidget*>(focus);
        control->setFocus();
        QCOMPARE(QApplication::focusWidget(), control);
        // Remembers the tick so the last check can show that Return did not toggle CheckBox1.
        const bool ticked = w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked();
        QTest::keyClick(control, Qt::Key_Return);
        // Edit7 is empty in a fresh window, so it holds text only if Return ran Calculate.
        QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit7"))->text().isEmpty(), !calculates);
        QCOMPARE(w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked(), ticked);  // Enter does not tick
    }

    void tabOrderAndAccessibleNames()
    {
        TWindows windows;
        for (bool swedish : {false, true}) {
            TCalcWindow* w = windows.Window(swedish);
            // CheckBox1 is ticked first so that the floor-structure controls are visible and take
            // part in the order.
            w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
            w->show();
            QStringList order;
            QWidget* start = w->CityLookupComboBox;
            QWidget* next = start;
            // Walks the focus chain once round from CityLookupComboBox and keeps the visible
            // widgets that take Tab focus. The walk ends on coming back to the start, and the cap
            // of 60 entries ends it if the chain never comes back.
            do {
                if (next->isVisible() && next->focusPolicy() & Qt::TabFocus)
                    order << next->objectName();
                next = next->nextInFocusChain();
            } while (next != start && order.size() < 60);
            QStringList expected = {"CityLookupComboBox",
                                    "Edit1",
                                    "Edit3",
                                    "Edit2",
                                    "Edit4",
                                    "Edit5",
                                    "CheckBox1",
                                    "DBLookupComboBox1",
                                    "CheckBox2",
                                    "DBLookupComboBox2",
                                    "DBLookupComboBox3",
                                    "DBLookupComboBox4",
                                    "Button1",
                                    "Button2",
                                    "Button3",
                                    "Edit6",
                                    "Edit7",
                                    "Edit8",
                                    "Edit9"};
            const QStringList frame = {"Edit10", "Edit11", "Edit12", "Edit13", "Edit14", "Edit15"};
            // Button4 sits before the run Edit10 to Edit15 in the Swedish window and after it in
            // the English one.
            expected << (swedish ? QStringList{"Button4"} + frame : frame + QStringList{"Button4"});
            expected << "Edit16"
                     << "Button5";
            QCOMPARE(order, expected);

            QCOMPARE(
                w->findChild<QLineEdit*>(QStringLiteral("Edit1"))->accessibleName(),
                swedish ? QString::fromUtf8("Inomhustemperatur (°C)") : QString::fromUtf8("Indoor Temperature (°C)"));
            QCOMPARE(w->CityLookupComboBox->accessibleName(), swedish ? QString("Stad") : QString("City"));
            // Edit14's accessible name is checked only in the English window.
            if (!swedish)
                QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit14"))->accessibleName(),
                         QString("RH under the floor assembly during July in the selected City:"));
            QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit15"))->accessibleName(), QString("Delta T"));
            QCOMPARE(w->Button1->accessibleName(), swedish ? QString::fromUtf8("Beräkna") : QString("Calculate"));
            w->hide();
        }
    }

    // Each control emits exactly one of the four action signals. The empty control stands for
    // closing the window.
    void buttonsAndTheCloseButtonAnnounceTheirActions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");
        QTest::newRow("Exit") << "Button3"
                              << "OnExit";
        QTest::newRow("close button") << ""
                                      << "OnExit";
        QTest::newRow("Edit Databases") << "Button2"
                                        << "OnEditDatabases";
        QTest::newRow("Generate Report") << "Button5"
                                         << "OnReport";
        QTest::newRow("language switch") << "Button4"
                                         << "OnSwitchLanguage";
    }
    void buttonsAndTheCloseButtonAnnounceTheirActions()
    {
        QFETCH(QString, control);
        QFETCH(QString, action);
        TWindows windows;
        TCalcWindow* w = windows.Window(false);
        w->show();
        QSignalSpy exit(w, &TCalcWindow::OnExit);
        QSignalSpy editDatabases(w, &TCalcWindow::OnEditDatabases);
        QSignalSpy report(w, &TCalcWindow::OnReport);
        QSignalSpy switchLanguage(w, &TCalcWindow::OnSwitchLanguage);
        // close() stands in for the window's close button.
        if (control.isEmpty())
            w->close();
        else
            QTest::mouseClick(w->findChild<QPushButton*>(control), Qt::LeftButton);
        // Counts are keyed by signal name, so the loop can require 1 for the row's action and 0
        // for the other three.
        const QMap<QString, int> emitted = {{"OnExit", exit.count()},
                                            {"OnEditDatabases", editDatabases.count()},
                                            {"OnReport", report.count()},
                                            {"OnSwitchLanguage", switchLanguage.count()}};
        for (auto it = emitted.begin(); it != emitted.end(); ++it)
            QCOMPARE(it.value(), it.key() == action ? 1 : 0);
        QVERIFY(w->isVisible());  // the application decides what follows
    }

    // The ground rows sit in crossed boxes; what is copied out goes by meaning.
    void resultTextsByMeaning()
    {
        TWindows windows;
        for (bool swedish : {false, true}) {
            TCalcWindow* w = windows.Window(swedish);
            // Each line edit in GroupBox1 gets its own object name as text. Each field of
            // ResultTexts then names the box it was read from.
            for (QLineEdit* box : w->GroupBox1->findChildren<QLineEdit*>())
                box->setText(box->objectName());
            const TResultTexts texts = w->ResultTexts();
            // Ground temperature comes from Edit10 in the Swedish window and from Edit9 in the
            // English one, and ground vapour content the other way round.
            QCOMPARE(texts.GroundTemp, swedish ? QString("Edit10") : QString("Edit9"));
            QCOMPARE(texts.GroundVapourContent, swedish ? QString("Edit9") : QString("Edit10"));
            QCOMPARE(QStringList({texts.TotalResistance, texts.EquivalentThickness, texts.U0, texts.ConcreteTopTemp,
                                  texts.DeltaT, texts.ConcreteTopVapourContent, texts.ConcreteTopRH, texts.JulyRH}),
                     QStringList({"Edit6", "Edit7", "Edit8", "Edit11", "Edit15", "Edit12", "Edit13", "Edit14"}));
        }
    }

    // The case's inputs are the boxes by meaning in both windows; a change is told once,
    // whether typed or set, and setting what is shown tells nothing.
    void inputsByMeaningAndTheirChanges()
    {
        TWindows windows;
        for (bool swedish : {false, true}) {
            TCalcWindow* w = windows.Window(swedish);
            QSignalSpy changed(w, &TCalcWindow::InputsChanged);
            // The six input boxes are listed in the order of the TCaseInputs fields compared
            // below: indoor temperature, width, length, insulation, concrete, moisture supplement.
            const QStringList names = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit16"};
            int keys = 0;
            for (const QString& name : names) {
                // Each box gets its number followed by 0, for example Edit1 gets "10" and Edit16
                // gets "160". The key count adds one per character, 2+2+2+2+2+3 = 13 in all.
                Type(w->findChild<QLineEdit*>(name), name.mid(4) + QStringLiteral("0"));
                keys += name.mid(4).size() + 1;
            }
            QCOMPARE(changed.count(), keys);  // every key press changes a text
            // The tick comes after the count has been checked and sets HasFloorCovering.
            QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
            const TCaseInputs typed = w->Inputs();
            QCOMPARE(QStringList({typed.IndoorTemp, typed.Width, typed.Length, typed.InsulationThickness,
                                  typed.ConcreteThickness, typed.MoistureSupplement}),
                     QStringList({"10", "20", "30", "40", "50", "160"}));
            QVERIFY(typed.HasFloorCovering && !typed.HasVapourBarrier);

            changed.clear();
            // Setting the inputs already shown emits nothing.
            w->SetInputs(typed);
            QCOMPARE(changed.count(), 0);
            TCaseInputs other = typed;
            other.ConcreteThickness = QStringLiteral("0,2");
            other.HasVapourBarrier = true;
            // Two fields differ, yet only one InputsChanged is emitted.
            w->SetInputs(other);
            QCOMPARE(changed.count(), 1);
            QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit5"))->text(), QString("0,2"));
            QVERIFY(w->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isChecked());
            // The inputs read back compare equal to what was set, ticks included.
            QVERIFY(w->Inputs() == other);
        }
    }

    void windowsKeepTheirOwnInputs()
    {
        TWindows windows;
        // The two windows do not share boxes: a change in the English window leaves the Swedish
        // Edit1 at its default of 20.
        windows.Eng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("18"));
        QCOMPARE(windows.Sve->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString("20"));
        QCOMPARE(windows.Eng->windowTitle(), QString("Vilo Eng"));
        QCOMPARE(windows.Sve->windowTitle(), QString("Vilo Sve"));
        // The form's client area lies below the menu bar, and the window grows by the bar.
        for (TCalcWindow* w : {windows.Window(false), windows.Window(true)}) {
            // The client sizes differ per window: 514×528 for the English window and 513×483 for
            // the Swedish one.
            QCOMPARE(w->Client->size(), w == windows.Window(false) ? QSize(514, 528) : QSize(513, 483));
            w->show();
            // Once shown, Client starts at the menu bar's height, and the window is exactly that
            // much taller.
            QCOMPARE(w->Client->geometry(), QRect(QPoint(0, w->MenuBar->height()), w->Client->size()));
            QCOMPARE(w->size(), w->Client->size() + QSize(0, w->MenuBar->height()));
            QVERIFY(w->MenuBar->height() > 0);
            QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit1"))->parentWidget(), w->Client);
            // Edit1 has the same geometry, relative to Client, in both windows.
            QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit1"))->geometry(), QRect(196, 40, 56, 22));
            w->hide();
        }
        // The Swedish window puts the insulation row above the concrete row.
        QVERIFY(windows.Sve->findChild<QLineEdit*>(QStringLiteral("Edit4"))->y() <
                windows.Sve->findChild<QLineEdit*>(QStringLiteral("Edit5"))->y());
        QVERIFY(windows.Eng->findChild<QLineEdit*>(QStringLiteral("Edit5"))->y() <
                windows.Eng->findChild<QLineEdit*>(QStringLiteral("Edit4"))->y());
    }

    // Tools, Design... in each language, between File and Help.
    void menuBarHoldsToolsDesign()
    {
        TWindows windows;
        for (bool swedish : {false, true}) {
            TCalcWindow* w = windows.Window(swedish);
            QCOMPARE(w->findChild<QMenuBar*>(QStringLiteral("MenuBar")), w->MenuBar);
            QCOMPARE(w->ToolsMenu->title(), swedish ? QString("&Verktyg") : QString("&Tools"));
            // DesignAction is found by object name and must be the only action in ToolsMenu.
            QAction* design = w->findChild<QAction*>(QStringLiteral("DesignAction"));
            QVERIFY(design);
            QCOMPARE(w->ToolsMenu->actions(), QList<QAction*>{design});
            QCOMPARE(design->text(), swedish ? QString::fromUtf8("&Dimensionering…") : QString::fromUtf8("&Design…"));
            QSignalSpy opened(w, &TCalcWindow::OnDesign);
            // Triggering the action emits OnDesign exactly once.
            design->trigger();
            QCOMPARE(opened.count(), 1);

            // The bar holds exactly the File, Tools and Help menus, in that order.
            QCOMPARE(w->MenuBar->actions(), (QList<QAction*>{w->FileMenu->menuAction(), w->ToolsMenu->menuAction(),
                                                             w->HelpMenu->menuAction()}));
        }
    }
};

QTEST_MAIN(CalcWindowTest)
#include "calcwindow_test.moc"
