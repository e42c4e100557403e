// The design window over its calculation window, driven as a user drives them: the case
// read as Calculate reads it, the verdict and why there is none, the least thickness typed
// back, gaps, condensation, the table and its copy, and the exported files read back.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QTextDocument>
#include <QToolTip>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

#include "calc/numtext.h"
#include "data/TErrorGuard.h"
#include "support/CalcWindows.h"
#include "support/LineBreaks.h"
#include "support/ViloTestSupport.h"
#include "ui/TDesignWindow.h"
#include "ui/TErrorBox.h"
#include "ui/TPointsTable.h"

using namespace ViloTest;

namespace {

// The windows and the design window of one language over them.
struct TDesign {
    TWindows Windows;
    // Calc is initialised from Windows, which works only because Windows is declared first and so
    // is built first. Window is declared last, so it is destroyed first and never outlives the
    // calculation window it was opened over.
    TCalcWindow* Calc;
    std::unique_ptr<TDesignWindow> Window;
    explicit TDesign(bool swedish) : Calc(Windows.Window(swedish)) {}
    // Picks the English texts when Calc is the English window and the Swedish texts otherwise.
    // Assigning to Window destroys any earlier design window only after the new one has been
    // built; a test that must not have two windows at once calls reset first.
    TDesignWindow* Open()
    {
        Window = std::make_unique<TDesignWindow>(
            Calc == Windows.Eng.get() ? EnglishDesignTexts() : SwedishDesignTexts(), Calc);
        return Window.get();
    }
};

// The worked example's rows, the floor's values in the PVC row (critical RH 85), a floor
// structure ticked: the July RH is 67.6842 %.
void UseExampleCase(TDesign& d)
{
    TTableSet* tables = d.Calc->Tables();
    // The floor table's cursor is placed on row 1 before UseExampleRows fills in the other tables.
    tables->Table(5)->MoveTo(1);
    UseExampleRows(tables);
    // CheckBox1 is the floor structure tick: with it cleared, noVerdictSaysWhy expects the
    // NoFloorTicked reason.
    d.Calc->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
}

// Lines as read for their words: a non-breaking space (between a number and its unit) as a space.
QStringList Plain(QStringList lines)
{
    // The list is taken by value and changed through references, so the caller's lines keep their
    // non-breaking spaces.
    for (QString& line : lines)
        line.replace(QChar(0x00a0), QLatin1Char(' '));
    return lines;
}

// Runs an external tool and returns its standard output. If the tool cannot start, runs longer
// than 30 s or exits with a non-zero code, it returns a bracketed failure text with the tool's
// error output instead, so a later contains or compare fails and prints the reason.
QString Run(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(tool.readAllStandardError()));
    return QString::fromUtf8(tool.readAllStandardOutput());
}

}  // namespace

class DesignWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        UseProgramFont();
        // Errors raised through the handler appear as error boxes, and those boxes are what the
        // TBoxAnswerer checks below count.
        SetErrorHandler([](const QString& message) { ShowErrorBox(message); });
    }
    // Each test sets its own default locale; resetting to C afterwards keeps a comma locale from
    // leaking into the next test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The same bad text fails first, with the same error, as in Calculate's box; the design
    // window shows it in words and no box of its own, not even the range messages.
    void readsTheCaseAsCalculateDoes_data()
    {
        // Each entry is split at its first '=': "Edit16=y" sets box Edit16 to "y". Entries are
        // applied in list order, so the first bad text typed is the one Calculate reports.
        QTest::addColumn<QStringList>("boxes");  // name=text, set in this order
        QTest::addColumn<bool>("floor");
        // Only values above 0 empty a cell, so 0 would also mean none.
        QTest::addColumn<int>("floorCell");  // a floor cell emptied, -1 none
        QTest::addColumn<QString>("error");
        QTest::newRow("a typed box") << QStringList{"Edit2=abc"} << false << -1
                                     << "'abc' is not a valid floating point value.";
        QTest::newRow("the first of two")
            << QStringList{"Edit16=y", "Edit3=x"} << false << -1 << "'x' is not a valid floating point value.";
        // The floor column is read even when no floor structure is ticked, so an emptied cell 1
        // still fails, quoted as empty text.
        QTest::newRow("floor column 1 without a floor structure")
            << QStringList{} << false << 1 << "'' is not a valid floating point value.";
        // With the floor ticked, Edit2=4 first brings Calculate's range messages; the unreadable
        // cell's error comes last, which is why the test compares shown.last().
        QTest::newRow("the heat resistance after the range messages")
            << QStringList{"Edit2=4"} << true << 2 << "'' is not a valid floating point value.";
        // 1e39 is above the largest float (about 3.4e38), so reading it fails as an overflow
        // rather than as bad text.
        QTest::newRow("beyond float") << QStringList{"Edit1=1e39"} << false << -1 << "Floating point overflow.";
    }
    void readsTheCaseAsCalculateDoes()
    {
        QFETCH(QStringList, boxes);
        QFETCH(bool, floor);
        QFETCH(int, floorCell);
        QFETCH(QString, error);
        QLocale::setDefault(CommaLocale);
        TDesign d(false);
        TDesignWindow* design = d.Open();
        // Before any bad text is typed, the first line of the freshly opened window must not begin
        // with this phrase.
        QVERIFY(!Plain(design->VerdictLines()).value(0).startsWith(QStringLiteral("The calculation window's")));
        for (const QString& box : boxes)
            d.Calc->findChild<QLineEdit*>(box.section(u'=', 0, 0))->setText(box.section(u'=', 1));
        d.Calc->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(floor);
        if (floorCell > 0) {
            d.Calc->Tables()->Table(5)->SetFieldText(floorCell, QString());
            d.Calc->Tables()->Table(5)->Post();
        }
        // Created before the click, so every box Calculate shows from here on is collected.
        TBoxAnswerer answerer;
        QTest::mouseClick(d.Calc->Button1, Qt::LeftButton);
        const QStringList shown = answerer.TakeTexts();
        QCOMPARE(shown.last(), error);  // Calculate's own box, after its range messages
        // Clicking Calculate also updated the design window: its only line wraps the same error
        // text, and no curves are drawn.
        QCOMPARE(Plain(design->VerdictLines()), QStringList{EnglishDesignTexts().InputsUnreadable.arg(error)});
        QVERIFY(d.Window->Chart->Data().Curves.empty());

        // Opened on such a case it says the same at once; mended, Calculate brings the chart.
        d.Window.reset();
        // Reopened on the still broken case, the window reads the inputs itself, shows no box and
        // gives the same single line.
        design = d.Open();
        QCOMPARE(answerer.TakeTexts(), QStringList());
        QCOMPARE(Plain(design->VerdictLines()), QStringList{EnglishDesignTexts().InputsUnreadable.arg(error)});
    }

    void verdictInBothLanguages_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("verdict");
        // Worked numbers: July RH 67.6842 prints as 67.7; the margin is 85 − 67.6842 = 17.3158,
        // shown as 17.3.
        QTest::newRow("English, the table's 85")
            << false << ""
            << "RH under the floor in July 67.7 % ≤ critical 85 % for PVC sheet glued (2 mm): OK, margin 17.3 "
               "percentage points.";
        // 67.6842 − 60 = 7.6842, shown as 7.7 points over.
        QTest::newRow("English, an own 60")
            << false << "60"
            << "RH under the floor in July 67.7 % > critical 60 % (own value): Not OK, 7.7 percentage "
               "points over.";
        QTest::newRow("Swedish, the table's 85")
            << true << ""
            << "RF under golvet i juli 67,7 % ≤ kritisk 85 % för PVC-matta limmad (2 mm): OK, marginal 17,3 "
               "procentenheter.";
        // The own value is typed with the Swedish comma: 67.6842 − 67.5 = 0.1842, shown as 0,2.
        QTest::newRow("Swedish, an own 67,5")
            << true << "67,5"
            << "RF under golvet i juli 67,7 % > kritisk 67,5 % (eget värde): Ej OK, 0,2 procentenheter över.";
    }
    void verdictInBothLanguages()
    {
        QFETCH(bool, swedish);
        QFETCH(QString, own);
        QFETCH(QString, verdict);
        // The number format follows the language: comma for Swedish, point for English.
        QLocale::setDefault(swedish ? CommaLocale : PointLocale);
        TDesign d(swedish);
        UseExampleCase(d);
        TDesignWindow* design = d.Open();
        // Typing an empty own value keeps the floor table's critical RH.
        Type(design->CriticalEdit, own);
        QCOMPARE(Plain(design->VerdictLines()).value(0), verdict);
        QCOMPARE(design->windowTitle(),
                 swedish ? QString::fromUtf8("Vilo Sve – Dimensionering") : QString::fromUtf8("Vilo Eng – Design"));
        // The critical line is drawn at the value that counts.
        QCOMPARE(*design->Chart->Data().CriticalRH, own.isEmpty() ? 85.0 : own == "60" ? 60.0 : 67.5);
    }

    void noVerdictSaysWhy_data()
    {
        QTest::addColumn<bool>("floor");
        QTest::addColumn<int>("floorRow");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("why");
        const TDesignTexts& t = EnglishDesignTexts();
        // Each reason is built with the same texts the window uses, so the test follows wording
        // changes in TDesignTexts.
        QTest::newRow("no floor structure")
            << false << 1 << "" << t.NoFloorTicked.arg("Floor Structure above the Concrete");
        // Floor row 0 is the "No floor covering" entry, whose critical RH cell is empty.
        QTest::newRow("no floor covering") << true << 0 << "" << t.EmptyCell.arg("No floor covering");
        // "8O" ends in the letter O, so the own value cannot be read as a number.
        QTest::newRow("an own value that is no number")
            << true << 1 << "8O" << t.BadOverride.arg("'8O' is not a valid floating point value.");
        // Both 101 and 0 fall outside the accepted range and give the same OverrideRange reason.
        QTest::newRow("an own value over 100") << true << 1 << "101" << t.OverrideRange;
        QTest::newRow("an own value of 0") << true << 1 << "0" << t.OverrideRange;
    }
    void noVerdictSaysWhy()
    {
        QFETCH(bool, floor);
        QFETCH(int, floorRow);
        QFETCH(QString, own);
        QFETCH(QString, why);
        QLocale::setDefault(PointLocale);
        TDesign d(false);
        // Edit4 and Edit5 get readable values, so the curves can still be drawn while only the
        // verdict is missing.
        d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral("0.1"));
        d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(QStringLiteral("0.1"));
        d.Calc->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(floor);
        d.Calc->Tables()->Table(5)->MoveTo(floorRow);
        TDesignWindow* design = d.Open();
        // setText is enough here: the verdict follows the own-value box as soon as its text
        // changes.
        design->CriticalEdit->setText(own);
        QCOMPARE(Plain(design->VerdictLines()), QStringList{EnglishDesignTexts().NoVerdict.arg(why)});
        // The curves are drawn all the same, without a critical line.
        QVERIFY(!design->Chart->Data().Curves.empty());
        QVERIFY(!design->Chart->Data().CriticalRH);
    }

    // An own value stands in for a table that has no critical RH column at all; the table
    // itself calculates, edits and reports exactly as with the column.
    void aFloorTableWithoutTheColumn()
    {
        QLocale::setDefault(CommaLocale);
        // Results with the critical RH column are kept as text; that case's windows are gone at
        // the closing brace, before the table file is changed.
        QStringList withColumn;
        {
            TDesign d(false);
            d.Calc->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
            d.Calc->Tables()->Table(5)->MoveTo(1);
            d.Calc->Button1Click();
            withColumn = ResultTexts(d.Calc);
            QCOMPARE(d.Calc->Tables()->Table(5)->FieldCount(), 4);
        }
        TTestHome home;
        {
            // The connection lives only inside this block, so the column is dropped and the
            // database closed before the editor opens the tables.
            TPlainConnection db(home.TablePath(QStringLiteral("FloorEng.DB")));
            QVERIFY(db.Exec(QStringLiteral("ALTER TABLE FloorEng DROP COLUMN \"Critical RH (%)\"")));
        }
        // The form is built directly over the editor's tables rather than through TDesign, so it
        // reads the table without the column.
        TFormEng window(UserNumberStyle());
        TEnglishEditor editor;
        window.BindTables(editor.Tables());
        window.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        editor.Tables()->Table(5)->MoveTo(1);
        // Four fields before the column was dropped, three now.
        QCOMPARE(editor.Tables()->Table(5)->FieldCount(), 3);
        TBoxAnswerer boxes;
        window.Button1Click();
        // A missing column raises no box, and Calculate's results match the table with the column
        // word for word.
        QCOMPARE(boxes.TakeTexts(), QStringList());
        QCOMPARE(ResultTexts(&window), withColumn);

        TDesignWindow design(EnglishDesignTexts(), &window);
        const TDesignTexts& t = EnglishDesignTexts();
        // Without the column and without an own value there is no verdict, and NoColumn gives the
        // reason.
        QCOMPARE(Plain(design.VerdictLines()), QStringList{t.NoVerdict.arg(t.NoColumn)});
        design.CriticalEdit->setText(QStringLiteral("80"));
        QVERIFY(Plain(design.VerdictLines()).value(0).contains(QStringLiteral("critical 80 % (own value)")));
    }

    // The least thickness it names, typed into the calculation window, passes; a millimetre
    // less fails.
    void theLeastThicknessTypedBackPasses()
    {
        QLocale::setDefault(CommaLocale);
        TDesign d(false);
        d.Calc->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        d.Calc->Tables()->Table(5)->MoveTo(5);  // parquet on a foam underlay, critical RH 75
        // ",05" is 0.05 m in the comma locale, too thin for parquet, so the verdict is Not OK and
        // a least thickness is named.
        Type(d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit4")), QStringLiteral(",05"));
        TDesignWindow* design = d.Open();
        QVERIFY2(Plain(design->VerdictLines()).value(0).contains(QStringLiteral("Not OK")),
                 qPrintable(Plain(design->VerdictLines()).join('|')));
        // The second line names the least thickness twice: in metres with the user's comma and in
        // whole millimetres.
        const QRegularExpressionMatch least =
            QRegularExpression(QStringLiteral("^Least insulation thickness: (0,\\d+) m \\((\\d+) mm\\)"))
                .match(Plain(design->VerdictLines()).value(1));
        QVERIFY2(least.hasMatch(), qPrintable(Plain(design->VerdictLines()).value(1)));
        const int mm = least.captured(2).toInt();
        // The metres must be the millimetres over 1000 padded to three digits: 87 mm must read
        // "0,087". The padding covers only values under 1000 mm.
        QCOMPARE(least.captured(1), QStringLiteral("0,%1").arg(mm, 3, 10, QLatin1Char('0')));

        // Each thickness is typed and then Calculate is clicked: the named mm must give ": OK,",
        // and one millimetre less must not.
        for (const auto& [typed, ok] : {std::pair{mm, true}, std::pair{mm - 1, false}}) {
            Type(d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit4")),
                 QStringLiteral("0,%1").arg(typed, 3, 10, QLatin1Char('0')));
            QTest::mouseClick(d.Calc->Button1, Qt::LeftButton);
            QVERIFY2(Plain(design->VerdictLines()).value(0).contains(QStringLiteral(": OK,")) == ok,
                     qPrintable(Plain(design->VerdictLines()).value(0)));
        }
        // Typing alone changes nothing: the window follows Calculate.
        const QStringList before = Plain(design->VerdictLines());
        // Without a click on Calculate, the lines stay exactly as they were.
        Type(d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit4")), QStringLiteral("0,3"));
        QCOMPARE(Plain(design->VerdictLines()), before);
    }

    // Widths below 0 and 0 itself give no result: those points are left out of the curves,
    // told once in words with no box, and kept in the table with their faults.
    void faultsInsideTheRangeAreGaps()
    {
        QLocale::setDefault(PointLocale);
        TDesign d(false);
        UseExampleCase(d);
        d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral("0.1"));
        d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(QStringLiteral("0.1"));
        TDesignWindow* design = d.Open();
        TBoxAnswerer boxes;
        // The combo box index is the TSweepVariable value.
        design->VariableBox->setCurrentIndex(int(TSweepVariable::Width));
        Type(design->FromEdit, QStringLiteral("-10"));
        Type(design->ToEdit, QStringLiteral("10"));
        // Typing the range shows no box, even though part of the range cannot be calculated.
        QCOMPARE(boxes.TakeTexts(), QStringList());
        // Points from −10 to 0 in steps of 0.05 are 200 steps plus the start: 201 points without a
        // result. The message names the first fault met, the one for negative widths.
        QVERIFY2(
            Plain(design->VerdictLines())
                .contains(EnglishDesignTexts().Gaps.arg(201).arg(QStringLiteral("Invalid floating point operation."))),
            qPrintable(Plain(design->VerdictLines()).join('|')));
        const TChartData& chart = design->Chart->Data();
        QCOMPARE(chart.Curves.size(), std::size_t(2));
        for (const TChartCurve& curve : chart.Curves) {
            QCOMPARE(curve.Runs.size(), 1);
            QCOMPARE(curve.Runs[0].size(), 200);
            // The curves start at 0.05, the first point after 0. The x values are held as floats,
            // so 0.05 is compared in float precision.
            QCOMPARE(curve.Runs[0].first().x(), double(0.05f));
        }
        design->PointsTable->selectAll();
        const QStringList lines = design->PointsTable->SelectionText().split(u'\n');
        QCOMPARE(lines.value(1), QStringLiteral("-10\t\t\t\tInvalid floating point operation"));
        QCOMPARE(lines.value(201), QStringLiteral("0\t\t\t\tFloating point division by zero"));
        QVERIFY(lines.value(202).startsWith(QStringLiteral("0.05\t")));
        // The range is each input's own: back to the insulation, its range returns.
        design->VariableBox->setCurrentIndex(0);
        // Switching back to insulation restores its own range, which ends at 0.4; switching to
        // width again gives back its −10.
        QCOMPARE(design->ToEdit->text(), QStringLiteral("0.4"));
        design->VariableBox->setCurrentIndex(int(TSweepVariable::Width));
        QCOMPARE(design->FromEdit->text(), QStringLiteral("-10"));
    }

    // A range of no whole steps goes in steps a person would pick, on their multiples, its
    // ends kept; the table and both curves show the same points.
    void aRangeGoesInEvenSteps()
    {
        QLocale::setDefault(CommaLocale);
        TDesign d(false);
        UseExampleCase(d);
        TDesignWindow* design = d.Open();
        // From 0,013 to the default 0,4 in steps of 0,0005: (0,4 − 0,013) / 0,0005 = 774 steps, so
        // 775 points. 0,013 is itself a multiple of the step (26 × 0,0005).
        Type(design->FromEdit, QStringLiteral("0,013"));
        design->PointsTable->selectAll();
        QStringList xs;
        // The header line is skipped and only the first column, the x value, is kept.
        for (const QString& line : design->PointsTable->SelectionText().split(u'\n', Qt::SkipEmptyParts).mid(1))
            xs << line.section(u'\t', 0, 0);
        QCOMPARE(xs.size(), 775);
        QCOMPARE(xs.mid(0, 4), (QStringList{"0,013", "0,0135", "0,014", "0,0145"}));
        QCOMPARE(xs.mid(xs.size() - 2), (QStringList{"0,3995", "0,4"}));
        const TChartData& chart = design->Chart->Data();
        QCOMPARE(chart.XDecimals, 4);
        QCOMPARE(chart.Curves.size(), std::size_t(2));
        for (const TChartCurve& curve : chart.Curves) {
            QCOMPARE(curve.Runs.size(), 1);
            QCOMPARE(curve.Runs[0].size(), xs.size());
            for (int i = 0; i < xs.size(); ++i)
                QCOMPARE(float(curve.Runs[0][i].x()), ReadNumber(xs[i].toStdString(), ','));
        }
    }

    void aRangeThatCannotBeSweptSaysWhy()
    {
        QLocale::setDefault(CommaLocale);
        TDesign d(true);
        TDesignWindow* design = d.Open();
        // In the comma locale, "0.4" written with a point cannot be read, so the range fails with
        // the reading error and no curves are drawn.
        Type(design->ToEdit, QStringLiteral("0.4"));
        QVERIFY(Plain(design->VerdictLines())
                    .contains(SwedishDesignTexts().BadRange.arg(
                        QStringLiteral("'0.4' is not a valid floating point value."))));
        QVERIFY(design->Chart->Data().Curves.empty());
        // The insulation range starts at 0, so a To of 0 leaves an empty range.
        Type(design->ToEdit, QStringLiteral("0"));
        QVERIFY(Plain(design->VerdictLines()).contains(SwedishDesignTexts().EmptyRange));
    }

    // -5 degrees indoors gives more than 100 %: the verdict says condensation, and so does
    // the chart's legend.
    void condensationIsCalledSo()
    {
        QLocale::setDefault(CommaLocale);
        TDesign d(true);
        d.Calc->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        d.Calc->Tables()->Table(5)->MoveTo(1);
        // −5 in Edit1 is the cold indoor case from the comment above, whose RH passes 100 %.
        Type(d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("-5"));
        TDesignWindow* design = d.Open();
        const QString verdict = Plain(design->VerdictLines()).value(0);
        QVERIFY2(verdict.contains(QString::fromUtf8("≥ 100 %: kondens. Ej OK")), qPrintable(verdict));
        QTemporaryDir dir;
        const QString svg = dir.filePath(QStringLiteral("chart.svg"));
        // The SVG file is read back whole and, once its non-breaking spaces are plain, must
        // contain the condensation line's legend text.
        design->ExportChart(svg);
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(Plain({QString::fromUtf8(file.readAll())}).value(0).contains(SwedishDesignTexts().CondensationLine));
    }

    // No line end parts a number from its unit, nor a caption from its unit in brackets, in
    // anything the window, its chart and the report's second page show, whatever the width.
    void noLineEndPartsANumberFromItsUnit_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QString>("floor");      // the floor construction picked, empty for none
        QTest::addColumn<QStringList>("boxes");  // name=text, typed in the calculation window
        QTest::addColumn<QString>("own");        // the own critical RH
        QTest::newRow("English, OK and the least thickness")
            << false << "PVC sheet glued (2 mm)" << QStringList{} << "";
        QTest::newRow("Swedish parquet, Not OK and the least thickness")
            << true << QString::fromUtf8("Parkett 14 mm på skumunderlag 2 mm") << QStringList{"Edit4=0,05"} << "";
        QTest::newRow("Swedish, condensation")
            << true << QString::fromUtf8("PVC-matta limmad (2 mm)") << QStringList{"Edit1=-5"} << "";
        // No floor is picked and the own value of 150 is out of range, so the no-verdict wording
        // is checked too.
        QTest::newRow("English, an own critical RH out of range") << false << "" << QStringList{} << "150";
    }
    void noLineEndPartsANumberFromItsUnit()
    {
        QFETCH(bool, swedish);
        QFETCH(QString, floor);
        QFETCH(QStringList, boxes);
        QFETCH(QString, own);
        QLocale::setDefault(swedish ? CommaLocale : PointLocale);
        TDesign d(swedish);
        if (!floor.isEmpty()) {
            d.Calc->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
            TTable* floors = d.Calc->Tables()->Table(5);
            // Locate finds the construction by the text in the table's first field and moves the
            // cursor to it; the test fails if the name is missing.
            QVERIFY(floors->Locate(floors->FieldName(0), floor));
        }
        for (const QString& box : boxes)
            Type(d.Calc->findChild<QLineEdit*>(box.section(u'=', 0, 0)), box.section(u'=', 1));
        TDesignWindow* design = d.Open();
        Type(design->CriticalEdit, own);

        // Every text gathered here is checked: the verdict lines, the chart's titles and legend
        // names, the hover text at the middle of the x range, the curve names, the report page's
        // lines and captions, and each label of the calculation window.
        QStringList shown = design->VerdictLines();
        QVERIFY(!shown.isEmpty());
        const TChartData& chart = design->Chart->Data();
        shown << chart.Title << chart.XTitle << chart.YTitle << chart.CriticalName << chart.CondensationName
              << design->Chart->HoverText((chart.XFrom + chart.XTo) / 2);
        for (const TChartCurve& curve : chart.Curves)
            shown << curve.Name;
        const TDesignSummary page = design->Summary();
        shown << page.VerdictLines;
        for (const auto& [caption, value] : page.Inputs)
            shown << caption;
        for (const TDesignRow& row : page.Rows) {
            shown << row.Caption + QStringLiteral(": ") + row.Name;
            for (const auto& [caption, value] : row.Values)
                shown << caption;
        }
        for (const QLabel* label : d.Calc->findChildren<QLabel*>())
            shown << label->text();
        QStringList parted;
        for (const QString& text : shown)
            parted << UnitsPartedFromNumbers(text, design->VerdictLabel->font());
        QVERIFY2(parted.isEmpty(), qPrintable(parted.join(QStringLiteral("; "))));
    }

    // The legend shows each of its five entries whole, in both languages, in a window of the
    // size it opens at and in a narrow one: each name drawn in full, inside the view, apart
    // from the others.
    void theLegendShowsEveryEntryWhole_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<int>("width");
        // 1000 is the size the window opens at and 560 the narrow case.
        QTest::newRow("English") << false << 1000;
        QTest::newRow("Swedish") << true << 1000;
        QTest::newRow("English, narrow") << false << 560;
        QTest::newRow("Swedish, narrow") << true << 560;
    }
    void theLegendShowsEveryEntryWhole()
    {
        QFETCH(bool, swedish);
        QFETCH(int, width);
        QLocale::setDefault(swedish ? CommaLocale : PointLocale);
        TDesign d(swedish);
        d.Calc->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        d.Calc->Tables()->Table(5)->MoveTo(1);
        Type(d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit1")),
             QStringLiteral("-5"));  // condensation: a fifth entry
        TDesignWindow* design = d.Open();
        design->resize(width, 640);
        design->show();
        QVERIFY(QTest::qWaitForWindowExposed(design));
        // Posted layout requests are handled now, so the chart is laid out at the new size before
        // any positions are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const TChartData& data = design->Chart->Data();
        QStringList names{data.CriticalName, data.CondensationName, data.CurrentName};
        for (const TChartCurve& curve : data.Curves)
            names << curve.Name;
        QCOMPARE(names.size(), 5);
        auto* view = design->Chart->findChild<QGraphicsView*>();
        QVERIFY(view);
        // The part of the scene that the viewport shows; every entry must lie wholly inside it.
        const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
        QList<QRectF> placed;
        for (const QString& name : names) {
            int found = 0;
            for (QGraphicsItem* item : view->scene()->items()) {
                QString text;
                // toRawText keeps non-breaking spaces, which toPlainText would turn into plain
                // spaces, so names that contain them still match.
                if (auto* rich = qgraphicsitem_cast<QGraphicsTextItem*>(item))
                    text = rich->document()->toRawText();
                else if (auto* simple = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item))
                    text = simple->text();
                // Hidden items and other texts are skipped. A name split over several items
                // matches none of them and counts 0.
                if (!item->isVisible() || text != name)
                    continue;
                ++found;
                const QRectF at = item->sceneBoundingRect();
                QVERIFY2(visible.contains(at), qPrintable(name + " lies outside the view"));
                for (const QRectF& other : placed)
                    QVERIFY2(!other.intersects(at), qPrintable(name + " overlaps another entry"));
                placed << at;
            }
            // Each name must be drawn exactly once as one whole item; drawn twice, or not at all,
            // fails.
            QVERIFY2(found == 1, qPrintable(QStringLiteral("'%1' is drawn whole %2 times").arg(name).arg(found)));
        }
    }

    void theTableCopiesAsTabSeparatedText()
    {
        QLocale::setDefault(CommaLocale);
        TDesign d(false);
        UseExampleCase(d);
        d.Calc->Button1Click();
        TDesignWindow* design = d.Open();
        design->show();
        design->Tabs->setCurrentIndex(1);
        TPointsTable* table = design->PointsTable;
        // Insulation from 0 to 0,4 in steps of 0,001 gives 401 rows.
        QCOMPARE(table->model()->rowCount(), 401);
        table->setFocus();
        QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
        // The clipboard is emptied between select-all and copy, so the text read back can only
        // come from Ctrl+C.
        QApplication::clipboard()->clear();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
        // 402 lines: the header followed by the 401 rows.
        QCOMPARE(lines.size(), 402);
        QCOMPARE(lines[0], QStringLiteral("Insulation thickness (m)\tRH on top of the concrete (%)\tRH under the floor "
                                          "in July (%)\tVerdict\tNote"));
        // 0,1 m is the window's own case: the values Calculate wrote, in the user's separator.
        QCOMPARE(
            lines[101],
            QStringLiteral("0,1\t%1\t%2\tOK\t")
                .arg(QString(d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit13"))->text()).replace(u'.', u','),
                     QString(d.Calc->findChild<QLineEdit*>(QStringLiteral("Edit14"))->text()).replace(u'.', u',')));

        // A block: its columns' titles over its cells.
        table->clearSelection();
        // Rows 2–3 and columns 0–1: the two column titles, then the two rows, each line ending in
        // a newline.
        table->selectionModel()->select(QItemSelection(table->model()->index(2, 0), table->model()->index(3, 1)),
                                        QItemSelectionModel::Select);
        QCOMPARE(table->SelectionText(), QStringLiteral("Insulation thickness (m)\tRH on top of the concrete (%)\n"
                                                        "0,002\t%1\n0,003\t%2\n")
                                             .arg(table->model()->index(2, 1).data().toString(),
                                                  table->model()->index(3, 1).data().toString()));
    }

    void hoveringShowsTheValues()
    {
        QLocale::setDefault(CommaLocale);
        TDesign d(false);
        UseExampleCase(d);
        TDesignWindow* design = d.Open();
        // 0,10004 falls on the point at 0,100; 64,8 % and 67,7 % are that point's two RH values,
        // and 67,7 is the example's 67.6842 rounded.
        QCOMPARE(
            design->Chart->HoverText(0.10004),
            QStringLiteral("Insulation thickness\u00a0(m): 0,100\nRH on top of the concrete (annual): 64,8\u00a0%\n"
                           "RH under the floor in July: 67,7\u00a0%"));
        // The pointer over the plot shows it; outside the plot, nothing.
        design->show();
        QVERIFY(QTest::qWaitForWindowExposed(design));
        QWidget* plot = design->Chart->findChild<QGraphicsView*>()->viewport();
        QTest::mouseMove(plot, plot->rect().center());
        // The tooltip appears after a delay, so QTRY keeps checking until it shows or the wait
        // runs out.
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().startsWith(QStringLiteral("Insulation thickness\u00a0(m): 0,")),
                 qPrintable(QToolTip::text()));
        // Point (2, 2) lies in the viewport's corner, outside the plot area, and the tooltip must
        // go away.
        QTest::mouseMove(plot, QPoint(2, 2));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // PNG, SVG and PDF read back: a picture of the chart, an SVG whose texts are the chart's,
    // a PDF whose text pdftotext finds and that holds no raster picture.
    void exportedFilesReadBack()
    {
        QLocale::setDefault(CommaLocale);
        TDesign d(false);
        UseExampleCase(d);
        TDesignWindow* design = d.Open();
        const TChartData& chart = design->Chart->Data();
        QTemporaryDir dir;

        const QString png = dir.filePath(QStringLiteral("chart.png"));
        design->ExportChart(png);
        const QImage image(png);
        // A PNG is always written at 1920 × 1200, whatever the window's size.
        QCOMPARE(image.size(), QSize(1920, 1200));
        int orange = 0;  // the July curve's colour
        // Every second pixel in each direction is sampled, a quarter of the image, counting only
        // the exact July colour.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                orange += image.pixelColor(x, y) == QColor(214, 95, 0);
        QVERIFY(orange > 200);

        const QString svg = dir.filePath(QStringLiteral("chart.svg"));
        design->ExportChart(svg);
        QFile svgFile(svg);
        QVERIFY(svgFile.open(QIODevice::ReadOnly));
        // The SVG is streamed element by element: the last title is kept, each text is flattened
        // with its child elements, and paths and polylines are counted.
        QXmlStreamReader xml(&svgFile);
        QStringList texts;
        QString title;
        int paths = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("title"))
                title = xml.readElementText();
            else if (xml.name() == QLatin1String("text"))
                texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            else if (xml.name() == QLatin1String("path") || xml.name() == QLatin1String("polyline"))
                ++paths;
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(title, chart.Title);
        for (const QString& expected :
             {chart.Title, chart.XTitle, chart.YTitle, chart.Curves[1].Name, chart.CriticalName})
            QVERIFY2(texts.contains(Plain({expected}).value(0)), qPrintable(expected + " not in " + texts.join('|')));
        QVERIFY(paths > 10);

        const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
        design->ExportChart(pdf);
        // "-" sends pdftotext's output to standard output, which Run returns.
        const QString text = Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified();
        for (const QString& expected : {chart.Title, chart.XTitle, chart.Curves[0].Name, chart.CriticalName})
            QVERIFY2(text.contains(Plain({expected}).value(0)), qPrintable(expected + " not in " + text));
        const QStringList images =
            Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n', Qt::SkipEmptyParts);
        // "pdfimages -list" prints two header lines and then one line per image, so exactly two
        // lines means the PDF holds no raster picture.
        QCOMPARE(images.size(), 2);  // the two header lines, no picture
    }

    void exportFailuresAreShownAndLeaveNothing()
    {
        TDesign d(false);
        TDesignWindow* design = d.Open();
        QTemporaryDir dir;
        struct TCase {
            QString File;
            QString Error;
        };
        const QString missing = dir.filePath(QStringLiteral("no such folder/chart.pdf"));
        // A name with the wrong extension and a path into a folder that does not exist: each must
        // give a single box starting with its error and must leave no file behind.
        for (const TCase& c : {TCase{dir.filePath(QStringLiteral("chart.txt")),
                                     QStringLiteral("The file name must end in .png, .svg or .pdf.")},
                               TCase{missing, QStringLiteral("Cannot write the file \"%1\": ").arg(missing)}}) {
            // The dialog is replaced by a function returning the case's file name; c is captured
            // by reference and stays valid for the click in this same iteration.
            design->ChooseExportFileName = [&](QWidget*) { return c.File; };
            TBoxAnswerer boxes;
            QTest::mouseClick(design->ExportButton, Qt::LeftButton);
            const QStringList shown = boxes.TakeTexts();
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].startsWith(c.Error), qPrintable(shown[0]));
            QVERIFY(!QFile::exists(c.File));
        }
        // Cancelling the file dialog writes nothing and shows nothing.
        design->ChooseExportFileName = [](QWidget*) { return QString(); };
        TBoxAnswerer boxes;
        QTest::mouseClick(design->ExportButton, Qt::LeftButton);
        QCOMPARE(boxes.TakeTexts(), QStringList());
    }
};

QTEST_MAIN(DesignWindowTest)
#include "designwindow_test.moc"
