// vilo-calc against the window: the same inputs give the same ten result texts, the same
// range warnings and the same first error, under either decimal separator; names the
// window cannot pick are vilo-calc's own errors.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "CliTestSupport.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "support/TestProgram.h"
#include "ui/TDBLookupComboBox.h"
#include "ui/TDesignWindow.h"
#include "ui/Unit5.h"

#include <cmath>

using namespace ViloTest;

namespace {

// One case is both a CSV row for vilo-calc and the same inputs typed into the window. Names follow
// the order of the five lookup boxes in boxes[], with the floor box last. Numbers are written with
// full stops, and Localised swaps the separators before they go into a box. Floor becomes the
// CSV's "yes"/"no", Barrier becomes "true"/"false", and each also sets a tick box.
struct TCaseRow {
    const char* Label;
    const char* Names[5];    // city, concrete, insulation, soil, floor
    const char* Numbers[6];  // in the CSV's column order, full stop
    bool Floor;
    bool Barrier;
};

// Names shared by most cases. Pick fails, naming the text, when a list has no exact match, so each
// of these must be a row of the tables in use.
const char* const City = "Stockholm";
const char* const Concrete = "Concrete w/c 0.40";
const char* const Insulation = "EPS 80 (expanded polystyrene)";
const char* const Soil = "Clay or silt";
const char* const Pvc = "PVC sheet glued (2 mm)";

// Cases are used by position. The checks after the loop read rows[0], rows[2], rows[8], rows[14]
// and rows[15], so reordering or inserting cases has to keep those indices. "Odd column 3",
// "Tabbed", "Twin", "Zero", "Blob" and "Odd heat" exist only after the inserts at the start of the
// test. Only the floor name is ever empty.
const TCaseRow Cases[] = {
    {"floor and barrier", {City, Concrete, Insulation, Soil, Pvc}, {"20", "4", "15", "10", "0.1", "0.1"}, true, true},
    {"floor only", {City, Concrete, Insulation, Soil, Pvc}, {"21.5", "3", "12", "10", "0.15", "0.2"}, true, false},
    {"no floor, none named",
     {City, Concrete, Insulation, Soil, ""},
     {"20", "4", "15", "10", "0.1", "0.1"},
     false,
     true},
    {"spaces and exponent",
     {City, Concrete, Insulation, Soil, ""},
     {" 20 ", "4e0", "1.5E1", "10.", ".1", "0.1"},
     false,
     false},
    {"narrow and wide", {City, Concrete, Insulation, Soil, Pvc}, {"20", "4", "3", "4", "0", "0"}, true, false},
    {"zero width", {City, Concrete, Insulation, Soil, ""}, {"20", "4", "15", "0", "0.1", "0.1"}, false, false},
    {"negative insulation", {City, Concrete, Insulation, Soil, ""}, {"20", "4", "15", "10", "0.1", "-2"}, false, false},
    {"empty box", {City, Concrete, Insulation, Soil, ""}, {"20", "", "15", "10", "0.1", "0.1"}, false, false},
    {"first bad box wins",
     {City, Concrete, Insulation, Soil, ""},
     {"20", "x", "abc", "1,5", "0.1", "0.1"},
     false,
     false},
    {"beyond float", {City, Concrete, Insulation, Soil, ""}, {"20", "4", "15", "1e39", "0.1", "0.1"}, false, false},
    {"bad column 3",
     {"Odd column 3", Concrete, Insulation, Soil, ""},
     {"20", "4", "15", "10", "0.1", "0.1"},
     false,
     false},
    {"zero conductivity", {City, "Zero", Insulation, Soil, ""}, {"20", "4", "15", "10", "0.1", "0.1"}, false, false},
    {"bad heat, floor",
     {City, Concrete, Insulation, Soil, "Odd heat"},
     {"20", "4", "15", "4", "0.1", "0.1"},
     true,
     false},
    {"bad heat, no floor",
     {City, Concrete, Insulation, Soil, "Odd heat"},
     {"20", "4", "15", "10", "0.1", "0.1"},
     false,
     false},
    {"tab in a cell", {"Tabbed", Concrete, Insulation, Soil, ""}, {"20", "4", "15", "10", "0.1", "0.1"}, false, false},
    {"blob in a cell", {City, "Blob", Insulation, Soil, ""}, {"20", "4", "15", "10", "0.1", "0.1"}, false, false},
    {"second of a name", {"Twin", Concrete, Insulation, Soil, Pvc}, {"20", "4", "15", "10", "0.1", "0.1"}, true, true},
};

// The window's boxes for the CSV's number columns, in their order.
QList<QLineEdit*> NumberBoxes(TCalcWindow* w)
{
    // The boxes are in the CSV's column order, not in the order of their numbers, so Numbers[i]
    // always goes into the i-th entry. For example, the first number goes to Edit1 and the last
    // goes to Edit4. An object name that is not found yields a null entry.
    return {w->findChild<QLineEdit*>(QStringLiteral("Edit1")), w->findChild<QLineEdit*>(QStringLiteral("Edit16")),
            w->findChild<QLineEdit*>(QStringLiteral("Edit3")), w->findChild<QLineEdit*>(QStringLiteral("Edit2")),
            w->findChild<QLineEdit*>(QStringLiteral("Edit5")), w->findChild<QLineEdit*>(QStringLiteral("Edit4"))};
}

// Picks Name in Box as a user does: opens the list, highlights the name, presses Enter.
void Pick(TDBLookupComboBox* box, const QString& name)
{
    // The popup may appear after showPopup returns, so QTRY_VERIFY polls until the view is visible
    // or the timeout ends.
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    // Searches every row from the top (-1 hits) with an exact, case-sensitive match on the shown
    // text, so "clay or silt" would not find "Clay or silt".
    const QModelIndexList found =
        box->view()->model()->match(box->view()->model()->index(0, 0), Qt::DisplayRole, name, -1, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    box->view()->setCurrentIndex(found.last());  // the last entry of a shared name: the first row still wins
    // Enter on the view commits the highlighted entry, as a user's keypress does. The wait for the
    // popup to close keeps the next pick or click from landing in an open list.
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_VERIFY(!box->view()->isVisible());
}

// Maps the window's exact English warning texts to the codes vilo-calc writes in its warnings
// column. Any other text comes back as "unknown: " plus the text, so the mismatch shows the text
// itself.
QString WarningCode(const QString& message)
{
    if (message == QLatin1String("The slab must be at least 5 m wide"))
        return QStringLiteral("narrow_width");
    if (message == QLatin1String("The width is larger than the length"))
        return QStringLiteral("width_over_length");
    if (message == QLatin1String("You must have concrete!"))
        return QStringLiteral("no_concrete");
    if (message == QLatin1String("You can not have less than 0 cm insulation."))
        return QStringLiteral("negative_insulation");
    return QStringLiteral("unknown: ") + message;
}

}  // namespace

// Qt Test runs each private slot as a test function. A slot ending in _data supplies the rows for
// the slot of the same name.
class WindowParityTest : public QObject {
    Q_OBJECT

private slots:
    void sameResultsWarningsAndErrors_data()
    {
        QTest::addColumn<QLocale>("locale");
        // Each data row runs the test once: the C locale uses a full stop as decimal point, and
        // Swedish uses a comma.
        QTest::newRow("full stop") << QLocale::c();
        QTest::newRow("comma") << QLocale(QLocale::Swedish, QLocale::Sweden);
    }
    void sameResultsWarningsAndErrors()
    {
        QFETCH(QLocale, locale);
        TTestProgram program(locale);
        // What a full stop is in the CSV, a comma is in a Swedish box, and the other way round.
        const bool comma = locale.decimalPoint() == QLatin1String(",");
        // Swaps '.' and ',' in one pass, so "0.1" becomes "0,1" and "1,5" becomes "1.5". Under the
        // full-stop locale the text comes back unchanged.
        auto Localised = [comma](QString text) {
            if (comma) {
                for (QChar& c : text)
                    c = c == u'.' ? u',' : c == u',' ? u'.' : c;
            }
            return text;
        };
        {
            // Rows the default tables do not have: faults, and a name given twice.
            TPlainConnection cities(program.Home.TablePath(QStringLiteral("CityEng.DB")));
            // The third value is text where the other city rows hold numbers; the "bad column 3"
            // case picks this row.
            QVERIFY(cities.Exec(QStringLiteral("INSERT INTO CityEng VALUES ('Odd column 3', 5, 6, 'x', 9)")));
            // char(9) puts a tab inside the cell. vilo-calc quotes it escaped as 'a\tb', as the
            // check after the loop expects.
            QVERIFY(
                cities.Exec(QStringLiteral("INSERT INTO CityEng VALUES ('Tabbed', 'a' || char(9) || 'b', 6, 7, 9)")));
            // Two rows share the name "Twin" with different values. The "second of a name" case
            // checks that the window and vilo-calc take the same one.
            QVERIFY(cities.Exec(QStringLiteral("INSERT INTO CityEng VALUES ('Twin', 7, 6.5, 80, 11)")));
            QVERIFY(cities.Exec(QStringLiteral("INSERT INTO CityEng VALUES ('Twin', -3, 2.5, 80, 8)")));
            TPlainConnection concretes(program.Home.TablePath(QStringLiteral("ConcreteEng.DB")));
            QVERIFY(concretes.Exec(QStringLiteral("INSERT INTO ConcreteEng VALUES ('Zero', 0, 1e-6)")));
            // x'00ff10' stores a three-byte blob, which vilo-calc reports as "(binary data, 3
            // bytes)".
            QVERIFY(concretes.Exec(QStringLiteral("INSERT INTO ConcreteEng VALUES ('Blob', x'00ff10', 1e-6)")));
            TPlainConnection floors(program.Home.TablePath(QStringLiteral("FloorEng.DB")));
            QVERIFY(floors.Exec(QStringLiteral("INSERT INTO FloorEng VALUES ('Odd heat', 100, 'abc', NULL)")));
        }
        // Refreshing all five tables lets the lists that Pick searches include the rows just
        // inserted.
        for (int n = 1; n <= 5; ++n)
            program.App->Form5->Tables()->Table(n)->Refresh();
        TBoxAnswerer answerer;
        TCalcWindow* w = program.ChooseLanguage(false);
        QVERIFY(w);

        // The header comes from InputColumns, then one line per case. Each name and number goes
        // through CsvField. The floor flag is written as yes/no and the barrier flag as
        // true/false, while the verdict test uses 1/0, so both spellings pass through the same
        // input.
        QByteArray csv = CliTest::InputColumns.join(QLatin1Char(',')).toUtf8() + '\n';
        for (const TCaseRow& c : Cases) {
            QStringList fields;
            for (const char* name : c.Names)
                fields << CliTest::CsvField(QString::fromUtf8(name));
            for (const char* number : c.Numbers)
                fields << CliTest::CsvField(QString::fromUtf8(number));
            fields << (c.Floor ? "yes" : "no") << (c.Barrier ? "true" : "false");
            csv += fields.join(QLatin1Char(',')).toUtf8() + '\n';
        }
        // All cases go through one vilo-calc run. Exit code 2 goes with the rows that fail here;
        // the verdict test, whose rows all succeed, expects 0.
        const CliTest::TRun run =
            CliTest::RunViloCalc({QStringLiteral("--tables"), program.Home.TablesDir(), QStringLiteral("-")}, csv);
        QCOMPARE(run.ExitCode, 2);
        const auto rows = CliTest::Rows(run.Out);
        // vilo-calc writes one output row per input row, in input order, so rows[k] belongs to
        // Cases[k].
        QCOMPARE(rows.size(), std::size(Cases));

        for (std::size_t k = 0; k < std::size(Cases); ++k) {
            const TCaseRow& c = Cases[k];
            const QMap<QString, QString>& row = rows[k];
            const QByteArray label = c.Label;
            TDBLookupComboBox* boxes[] = {w->CityLookupComboBox, w->DBLookupComboBox2, w->DBLookupComboBox3,
                                          w->DBLookupComboBox4, w->DBLookupComboBox1};
            // The floor box is picked from while it shows, then the ticks are set.
            if (!w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked())
                QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
            for (int b = 0; b < 5; ++b) {
                // An empty name is not picked. Instead the floor table goes back to its first row,
                // so the window holds what it holds before any pick.
                if (*c.Names[b])
                    Pick(boxes[b], QString::fromUtf8(c.Names[b]));
                else
                    program.App->Form5->Tables()->Table(TTableKind::Floor)->First();  // as before any pick
            }
            if (!c.Floor)
                QTest::mouseClick(w->findChild<QCheckBox*>(QStringLiteral("CheckBox1")), Qt::LeftButton);
            // CheckBox2 is set directly, because the barrier has no box that must be picked while
            // it shows.
            w->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->setChecked(c.Barrier);
            const QList<QLineEdit*> numbers = NumberBoxes(w);
            for (int i = 0; i < 6; ++i)
                numbers[i]->setText(Localised(QString::fromUtf8(c.Numbers[i])));
            // Clearing the ten result boxes means each case compares only what this click writes,
            // never text left from the previous case.
            for (QLineEdit* result :
                 {w->findChild<QLineEdit*>(QStringLiteral("Edit6")), w->findChild<QLineEdit*>(QStringLiteral("Edit7")),
                  w->findChild<QLineEdit*>(QStringLiteral("Edit8")), w->findChild<QLineEdit*>(QStringLiteral("Edit9")),
                  w->findChild<QLineEdit*>(QStringLiteral("Edit10")),
                  w->findChild<QLineEdit*>(QStringLiteral("Edit11")),
                  w->findChild<QLineEdit*>(QStringLiteral("Edit12")),
                  w->findChild<QLineEdit*>(QStringLiteral("Edit13")),
                  w->findChild<QLineEdit*>(QStringLiteral("Edit14")),
                  w->findChild<QLineEdit*>(QStringLiteral("Edit15"))})
                result->clear();
            // Drops boxes raised earlier, so the next Take returns only what this click shows.
            answerer.Take();
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            // Waits until no modal dialog is open, so every box raised by the click has finished
            // before it is read.
            QTRY_VERIFY(!QApplication::activeModalWidget());

            QStringList warnings;
            QString error;
            // Critical boxes set error, and a later one would overwrite an earlier one. Every
            // other box becomes a warning code in the order it appeared. The codes are joined with
            // spaces to match the warnings column, which is empty when no box appeared.
            for (const TBoxSeen& box : answerer.Take()) {
                if (box.Icon == QMessageBox::Critical)
                    error = box.Text;
                else
                    warnings << WarningCode(box.Text);
            }
            QVERIFY2(row.value("warnings") == warnings.join(QLatin1Char(' ')), label);
            // The error box adds a full stop after a letter or digit.
            // A typed text is quoted as typed: with the locale's separator in the window.
            QString cliError = row.value("error");
            // Example under the comma locale: the CLI gives "'1,5' is not a valid floating point
            // value". It starts with the typed text "'1,5'", which becomes "'1.5'" because the
            // window's box held the swapped text. The full stop is then added, and the result must
            // equal the window's box text.
            for (const char* number : c.Numbers) {
                const QString typed = QLatin1Char('\'') + QString::fromUtf8(number) + QLatin1Char('\'');
                if (cliError.startsWith(typed))
                    cliError.replace(0, typed.size(), Localised(typed));
            }
            // The test is by code value: a last character above '.' (letters, digits) gets a full
            // stop. A message ending in '.', a quote or ')' keeps its end.
            if (!cliError.isEmpty() && cliError.back() > QLatin1Char('.'))
                cliError += QLatin1Char('.');
            QVERIFY2(cliError == error, label + ": " + cliError.toUtf8() + " / " + error.toUtf8());
            // The ten result boxes are read in the same order as ResultColumns, so windowTexts[r]
            // is compared with the CLI column of the same index.
            const QStringList windowTexts = {w->findChild<QLineEdit*>(QStringLiteral("Edit6"))->text(),
                                             w->findChild<QLineEdit*>(QStringLiteral("Edit7"))->text(),
                                             w->findChild<QLineEdit*>(QStringLiteral("Edit8"))->text(),
                                             w->findChild<QLineEdit*>(QStringLiteral("Edit9"))->text(),
                                             w->findChild<QLineEdit*>(QStringLiteral("Edit10"))->text(),
                                             w->findChild<QLineEdit*>(QStringLiteral("Edit11"))->text(),
                                             w->findChild<QLineEdit*>(QStringLiteral("Edit12"))->text(),
                                             w->findChild<QLineEdit*>(QStringLiteral("Edit13"))->text(),
                                             w->findChild<QLineEdit*>(QStringLiteral("Edit14"))->text(),
                                             w->findChild<QLineEdit*>(QStringLiteral("Edit15"))->text()};
            for (int r = 0; r < 10; ++r)
                QVERIFY2(row.value(CliTest::ResultColumns[r]) == windowTexts[r],
                         label + ": " + CliTest::ResultColumns[r].toUtf8());
        }
        // These checks hold under both locales and need no window. Row 0 must succeed, and row 2
        // must leave july_rh empty.
        QCOMPARE(rows[0].value("error"), QString());
        QCOMPARE(rows[2].value("july_rh"), QString());
        // The first error follows the checking order, not the CSV's: row 8 has 'x' before '1,5',
        // yet the error quotes '1,5'.
        QCOMPARE(rows[8].value("error"), QStringLiteral("'1,5' is not a valid floating point value"));
        // In the C++ literal, '\\t' is a backslash followed by t, so the tab is reported as an
        // escape, not as a raw tab.
        QCOMPARE(rows[14].value("error"), QStringLiteral("'a\\tb' is not a valid floating point value"));
        QCOMPARE(rows[15].value("error"),
                 QStringLiteral("'(binary data, 3 bytes)' is not a valid floating point value"));
    }

    // critical_rh, verdict and margin say what the design window's verdict says, from the
    // floor row's critical RH or one typed in its place, and are empty wherever it gives none.
    void sameVerdictAsTheDesignWindow()
    {
        // Only the C locale is used, so the numbers go into the boxes as written in the CSV.
        TTestProgram program(QLocale::c());
        {
            TPlainConnection floors(program.Home.TablePath(QStringLiteral("FloorEng.DB")));
            // Two floor rows whose last cell is out of the usual form: one holds 120 and one holds
            // text. They back the "a cell over 100" and "a cell that is no number" cases.
            QVERIFY(floors.Exec(QStringLiteral("INSERT INTO FloorEng VALUES ('Over 100', 2000000, 0.01, 120)")));
            QVERIFY(floors.Exec(QStringLiteral("INSERT INTO FloorEng VALUES ('Unreadable', 2000000, 0.01, 'abc')")));
        }
        // Only the floor table changed, so only it is refreshed for the list that Pick searches.
        program.App->Form5->Tables()->Table(TTableKind::Floor)->Refresh();
        TBoxAnswerer answerer;
        TCalcWindow* w = program.ChooseLanguage(false);
        QVERIFY(w);
        // Triggering the action creates the design window, which the program keeps in DesignEng.
        // Its verdict text is read after each calculation.
        w->findChild<QAction*>(QStringLiteral("DesignAction"))->trigger();
        TDesignWindow* design = program.App->DesignEng.get();
        QVERIFY(design);

        struct TJudged {
            const char* Label;
            const char* Floor;  // empty: no floor structure
            const char* IndoorTemp;
            const char* InsulationThickness;
            const char* Own;  // the critical RH typed, or empty
        };
        // The checks after the loop rely on cases 0, 1 and 4 giving ok, not_ok and condensation.
        const TJudged cases[] = {
            {"the table's", Pvc, "20", "0.1", ""},
            {"the table's, not met", "Parquet 14 mm on 2 mm foam underlay", "20", "0", ""},
            {"an own value", Pvc, "20", "0.1", "60"},
            {"an own value without a floor structure", "", "20", "0.1", "70"},
            {"condensation", Pvc, "-5", "0.1", ""},
            {"no floor structure", "", "20", "0.1", ""},
            {"an empty cell", "No floor covering", "20", "0.1", ""},
            {"a cell over 100", "Over 100", "20", "0.1", ""},
            {"a cell that is no number", "Unreadable", "20", "0.1", ""},
        };
        // critical_rh is added after the input columns. The template fixes the four middle numbers
        // at 4, 15, 10 and 0.1, and the barrier at 0. These match the boxes and CheckBox2 set once
        // before the loop, so only the floor, indoor temperature, insulation thickness and typed
        // value change from case to case.
        QByteArray csv = (CliTest::InputColumns + QStringList{"critical_rh"}).join(QLatin1Char(',')).toUtf8() + '\n';
        for (const TJudged& c : cases) {
            csv += QStringLiteral("%1,%2,%3,%4,%5,%6,4,15,10,0.1,%7,%8,0,%9\n")
                       .arg(City, Concrete, Insulation, Soil, CliTest::CsvField(QString::fromUtf8(c.Floor)),
                            c.IndoorTemp, c.InsulationThickness, *c.Floor ? "1" : "0", c.Own)
                       .toUtf8();
        }
        // Every row here is valid, so exit code 0 is expected.
        const CliTest::TRun run = CliTest::RunViloCalc({QStringLiteral("--tables"), program.Home.TablesDir()}, csv);
        QCOMPARE(run.ExitCode, 0);
        const auto rows = CliTest::Rows(run.Out);
        QCOMPARE(rows.size(), std::size(cases));

        // What every case shares, as the CSV has it.
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        Pick(w->CityLookupComboBox, QString::fromUtf8(City));
        Pick(w->DBLookupComboBox2, QString::fromUtf8(Concrete));
        Pick(w->DBLookupComboBox3, QString::fromUtf8(Insulation));
        Pick(w->DBLookupComboBox4, QString::fromUtf8(Soil));
        w->findChild<QLineEdit*>(QStringLiteral("Edit16"))->setText(QStringLiteral("4"));
        w->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(QStringLiteral("15"));
        w->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("10"));
        w->findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(QStringLiteral("0.1"));
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->setChecked(false);
        // The window's margin has one decimal (four when it is under 0.05).
        const QRegularExpression marginPattern(QStringLiteral("(\\d+\\.\\d+) percentage points"));
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            const TJudged& c = cases[k];
            const QMap<QString, QString>& row = rows[k];
            const QByteArray label = c.Label;
            w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
            // With no floor structure the list still gets "No floor covering", so the box holds a
            // known row. The tick is then set to match whether the case names a floor.
            Pick(w->DBLookupComboBox1, QString::fromUtf8(*c.Floor ? c.Floor : "No floor covering"));
            w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(*c.Floor != 0);
            w->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QString::fromUtf8(c.IndoorTemp));
            w->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QString::fromUtf8(c.InsulationThickness));
            // Set on every case, including with an empty text, so a value typed for one case never
            // carries into the next.
            design->CriticalEdit->setText(QString::fromUtf8(c.Own));
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            // Boxes from the click are discarded; this test compares only the verdict.
            answerer.Take();
            // Number and unit are held together by a no-break space on screen.
            const QString verdict = design->VerdictLines().value(0).replace(QChar(0x00a0), u' ');
            // "No verdict" is tested first, then "condensation", then ": OK,". Anything else is
            // not_ok, so a condensation line is never read as ok.
            const QString word = verdict.startsWith(QLatin1String("No verdict"))   ? QString()
                                 : verdict.contains(QLatin1String("condensation")) ? QStringLiteral("condensation")
                                 : verdict.contains(QLatin1String(": OK,"))        ? QStringLiteral("ok")
                                                                                   : QStringLiteral("not_ok");
            QVERIFY2(row.value("verdict") == word, label + ": " + verdict.toUtf8());
            if (word.isEmpty()) {
                // When the window gives no verdict, the critical_rh and margin columns must both
                // be empty as well.
                QVERIFY2(row.value("critical_rh").isEmpty() && row.value("margin").isEmpty(), label);
                continue;
            }
            // The CSV's critical_rh text is put into the pattern as written, so both sides must
            // format the number the same way.
            QVERIFY2(verdict.contains(QStringLiteral("critical %1 %").arg(row.value("critical_rh"))), label);
            const QRegularExpressionMatch margin = marginPattern.match(verdict);
            QVERIFY2(margin.hasMatch(), label);
            // The number of decimals shown decides the rounding. For example, "2.5" has size 3 and
            // its dot at index 1, giving 3 - 1 - 1 = 1, so a CLI margin of "-2.47" becomes fabs
            // 2.47, printed as "2.5".
            const int decimals = int(margin.captured(1).size() - margin.captured(1).indexOf(u'.') - 1);
            QVERIFY2(QString::number(std::fabs(row.value("margin").toDouble()), 'f', decimals) == margin.captured(1),
                     label + ": " + row.value("margin").toUtf8() + " / " + verdict.toUtf8());
            // The window shows the margin without a sign, so the sign is checked on its own: the
            // CLI margin is negative exactly when the verdict is not ok.
            QVERIFY2(row.value("margin").startsWith(u'-') == (word != QLatin1String("ok")), label);
        }
        QCOMPARE(rows[0].value("verdict"), QStringLiteral("ok"));
        QCOMPARE(rows[1].value("verdict"), QStringLiteral("not_ok"));
        QCOMPARE(rows[4].value("verdict"), QStringLiteral("condensation"));
    }

    // Needs no window. Each row names something no list can pick: an unknown city, an unknown
    // floor, a soil spelled in the wrong case, and an empty floor name while the floor flag is 1.
    // The verdict test's "no floor structure" row shows that an empty floor name with the flag at
    // 0 gives no error.
    void namesTheWindowCannotPickAreErrors()
    {
        TTestHome home;
        const QByteArray csv = CliTest::InputColumns.join(QLatin1Char(',')).toUtf8() +
                               "\nAtlantis,Concrete w/c 0.40,EPS 80 (expanded polystyrene),Clay or silt,,20,4,15,"
                               "10,0.1,0.1,0,0\n"
                               "Stockholm,Concrete w/c 0.40,EPS 80 (expanded polystyrene),Clay or silt,Carpet,20,4,"
                               "15,10,0.1,0.1,1,0\n"
                               "Stockholm,Concrete w/c 0.40,EPS 80 (expanded polystyrene),clay or silt,,20,4,15,10,"
                               "0.1,0.1,0,0\n"
                               "Stockholm,Concrete w/c 0.40,EPS 80 (expanded polystyrene),Clay or silt,,20,4,15,10,"
                               "0.1,0.1,1,0\n";
        const CliTest::TRun run = CliTest::RunViloCalc({QStringLiteral("--tables"), home.TablesDir()}, csv);
        QCOMPARE(run.ExitCode, 2);
        const auto rows = CliTest::Rows(run.Out);
        QCOMPARE(rows.size(), std::size_t(4));
        // Each message quotes the name as written and names the table file it was looked up in.
        QCOMPARE(rows[0].value("error"), QStringLiteral("No city named 'Atlantis' in CityEng.DB"));
        QCOMPARE(rows[1].value("error"), QStringLiteral("No floor construction named 'Carpet' in FloorEng.DB"));
        QCOMPARE(rows[2].value("error"), QStringLiteral("No soil named 'clay or silt' in SOILEng.DB"));
        QCOMPARE(rows[3].value("error"), QStringLiteral("No floor construction named '' in FloorEng.DB"));
    }
};

int main(int argc, char** argv)
{
    // Must come before the QApplication is made, because the platform plugin is chosen when it is
    // constructed. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    UseProgramFont();
    WindowParityTest test;
    // Runs every private slot in order, running the parity slot once per data row.
    return QTest::qExec(&test, argc, argv);
}
#include "window_parity_test.moc"
