// The fill-and-preview steps, checked on the page elements by name.
#include <QDate>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>

#include <stdexcept>

#include "data/TErrorGuard.h"
#include "ReportTestKit.h"
#include "calc/numtext.h"
#include "calc/slab.h"
#include "report/Unit6.h"
#include "report/Unit8.h"

namespace {

// Elements whose Enabled flag must follow the floor-structure tick; floorDependentElements expects
// every other element except QRLabel48 to stay enabled either way.
const QStringList FloorDependent{"QRDBText5", "QRDBText10", "QRLabel45", "QRDBText12",
                                 "QRLabel46", "QRLabel21",  "QRLabel32", "QRLabel42"};

}  // namespace

// Qt Test runs each private slot as a test and calls init before every one. Each test builds its
// own form, drives its report through TPreviewDriver and keeps what the open preview showed in
// FShown.
class FillTest : public QObject {
    Q_OBJECT
    TReportInput FInput;
    TReportPage FShown;  // the prepared page of the last preview
    // Sheet count of the last preview's report, read while that preview was open.
    int FShownSheets = 0;
    TPreviewDriver FDriver;

    // Installs the sources and runs one report. The input lambda reads FInput only when the form
    // asks for it, so tests edit FInput between reports instead of reinstalling the source. A
    // fresh driver makes PreviewsSeen count this report alone.
    void Report(TReportForm& form)
    {
        form.SetInputSource([this] { return FInput; });
        form.SetTableSource(SampleTables);
        FDriver = TPreviewDriver();
        // The page and sheet count are stored while the preview is open, because the driver closes
        // it right after this callback returns.
        FDriver.Run(form, [this](TPrintPreview& p) {
            FShown = p.Report().Page();
            FShownSheets = p.Report().SheetCount();
        });
    }

private slots:
    // Resets the state a test may change, including the default locale, which
    // textsAreCopiedAsTyped switches to Swedish. The sample input comes back with the floor
    // structure ticked.
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        FInput = SampleInput(true);
        FShown = TReportPage();
        FDriver = TPreviewDriver();
    }

    void floorDependentElements_data()
    {
        QTest::addColumn<bool>("floor");
        QTest::newRow("ticked") << true;
        QTest::newRow("not ticked") << false;
    }
    // For each element of the shown page, Enabled must equal floor for the names in FloorDependent
    // and be true for the rest. The renderer then places QRLabel21 only when floor is ticked,
    // while QRLabel20 is placed in both rows.
    void floorDependentElements()
    {
        QFETCH(bool, floor);
        TForm6 form(PointStyle);
        FInput = SampleInput(floor);
        Report(form);
        QCOMPARE(FDriver.PreviewsSeen, 1);
        for (const auto& band : FShown.Bands)
            for (const auto& e : band.Elements)
                if (e.Name != QLatin1String("QRLabel48"))  // the note on results that do not belong
                    QCOMPARE(e.Enabled, FloorDependent.contains(e.Name) ? floor : true);
        // JulyRH is copied whether or not its row is printed.
        QCOMPARE(FShown.Element("QRLabel32").Text, QStringLiteral("77.1834"));
        // The test expects Placed to give null for an element the layout leaves out, here the
        // disabled QRLabel21.
        const TReportRenderer laidOut(FShown);
        QCOMPARE(laidOut.Placed("QRLabel21") != nullptr, floor);
        QVERIFY(laidOut.Placed("QRLabel20"));
    }

    void resultsLandOnTheirRows_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::newRow("English") << false;
        QTest::newRow("Swedish") << true;
    }
    // Both TForm6 and TForm8 must put result k of the input on QRLabel(23+k). The results are
    // given as distinct words so that a value on the wrong row shows up by name.
    void resultsLandOnTheirRows()
    {
        QFETCH(bool, swedish);
        TForm6 english(PointStyle);
        TForm8 swedishForm(PointStyle);
        // The cast gives both arms of the conditional the common type TReportForm&, through which
        // either form is driven.
        TReportForm& form = swedish ? static_cast<TReportForm&>(swedishForm) : english;
        FInput.Results = {"total",    "thickness", "u0",         "ground temp", "ground vapour",
                          "top temp", "delta",     "top vapour", "rh",          "july"};
        Report(form);
        // Rows 3 and 4: the ground temperature beside "°C", the vapour content beside "g/m^3".
        QCOMPARE(FShown.Element("QRLabel26").Text, QStringLiteral("ground temp"));
        QCOMPARE(FShown.Element("QRLabel36").Text, QStringLiteral("°C"));
        QCOMPARE(FShown.Element("QRLabel27").Text, QStringLiteral("ground vapour"));
        QCOMPARE(FShown.Element("QRLabel37").Text, QStringLiteral("g/m^3"));
        const QStringList values{"total",    "thickness", "u0",         "ground temp", "ground vapour",
                                 "top temp", "delta",     "top vapour", "rh",          "july"};
        // For example, k = 3 checks QRLabel26 for "ground temp", the fourth entry of values.
        for (int k = 0; k < 10; ++k)
            QCOMPARE(FShown.Element(QStringLiteral("QRLabel%1").arg(23 + k)).Text, values[k]);
    }

    // Under the Swedish locale and the comma style, the thickness texts must land on QRLabel7 and
    // QRLabel6 character for character, surrounding spaces kept. The date element must show today
    // in the default locale's short format.
    void textsAreCopiedAsTyped()
    {
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        TForm8 form(CommaStyle);
        FInput.InsulationThicknessText = QStringLiteral(" ,15 ");
        FInput.ConcreteThicknessText = QStringLiteral(",1");
        Report(form);
        QCOMPARE(FShown.Element("QRLabel7").Text, QStringLiteral(" ,15 "));
        QCOMPARE(FShown.Element("QRLabel6").Text, QStringLiteral(",1"));
        QCOMPARE(FShown.Element("QRLabel10").Text, FInput.Name);
        QCOMPARE(FShown.Element("QRLabel11").Text, FInput.Project);
        QCOMPARE(FShown.Element("QRSysData1").Text, QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        QCOMPARE(FShown.Element("QRLabel12").Text, QStringLiteral("Resultat"));
    }

    // SampleTables answers "<table number>:<column>", so "1:Stad" shows that QRDBText1 read column
    // Stad of table 1 when the report was prepared.
    void databaseTextsAreReadWhenPrepared()
    {
        TForm8 form(PointStyle);
        Report(form);
        QCOMPARE(FShown.Element("QRDBText1").Text, QStringLiteral("1:Stad"));
        QCOMPARE(FShown.Element("QRDBText12").Text, QStringLiteral("5:Tot Ånggenomgåndsmotstånd"));
        QCOMPARE(FShown.Element("QRDBText11").Text, QStringLiteral("4:Värmeledningsförmågan"));
        // The next report reads the rows current then; a missing column prints nothing.
        form.SetTableSource([](TTableKind, const QString&) { return QString(); });
        // Run is called directly because Report would install SampleTables again over the empty
        // source set just above.
        FDriver.Run(form, [this](TPrintPreview& p) { FShown = p.Report().Page(); });
        QCOMPARE(FShown.Element("QRDBText1").Text, QString());
    }

    // A second report with no contact lines must leave the memo empty rather than keep the first
    // report's three lines. An empty memo then gets no place in the layout.
    void memoHoldsTheLatestLinesOnly()
    {
        TForm6 form(PointStyle);
        Report(form);
        QCOMPARE(FShown.Element("QRMemo1").Lines, FInput.ContactLines);
        FInput.ContactLines.clear();
        Report(form);
        QVERIFY(FShown.Element("QRMemo1").Lines.isEmpty());
        QVERIFY(!TReportRenderer(FShown).Placed("QRMemo1"));  // only the caption prints
    }

    void longContactTextContinuesOnASecondSheet()
    {
        // The three sample lines plus seventy more are more than one sheet's memo takes, so the
        // prepared report must have two sheets.
        TForm6 form(PointStyle);
        for (int i = 0; i < 70; ++i)
            FInput.ContactLines << QStringLiteral("line %1").arg(i);
        Report(form);
        QCOMPARE(FShownSheets, 2);
        const TReportRenderer laidOut(FShown);
        // The page header repeats; the detail band follows the memo on the second sheet.
        for (int sheet = 0; sheet < 2; ++sheet) {
            // Each sheet's placed elements must include the page header's QRLabel2.
            const auto& placed = laidOut.Sheet(sheet);
            QVERIFY(std::any_of(placed.begin(), placed.end(),
                                [](const TPlacedElement& p) { return p.Element->Name == "QRLabel2"; }));
        }
        const auto& second = laidOut.Sheet(1);
        const auto memo = std::find_if(second.begin(), second.end(),
                                       [](const TPlacedElement& p) { return p.Element->Name == "QRMemo1"; });
        QVERIFY(memo != second.end());
        // The part of the memo on the second sheet still draws its rule.
        QVERIFY(memo->DrawRule);
        // QRLabel12 must lie below the memo's top plus 4 mm for each line the second sheet's memo
        // holds; for example, 40 lines put it more than 160 mm under that top.
        QVERIFY(laidOut.Placed("QRLabel12")->TopMm > memo->TopMm + memo->Lines.size() * 4.0);
    }

    // The bands follow one another at their heights (page header 10.6 mm, title 47.4 mm)
    // and an ordinary report is one sheet; places are inside the top margin.
    void bandsFollowAtTheirHeights()
    {
        TForm6 form(PointStyle);
        Report(form);
        const TReportRenderer laidOut(FShown);
        QCOMPARE(laidOut.SheetCount(), 1);
        // Expected tops inside the margin: QRLabel1 at 10.6 + 2.1 = 12.7 mm in the title band,
        // QRImage1 at 144.8 mm, and QRLabel42 at 199.8 + 57.15 = 256.95 mm. QRLabel42 is the tenth
        // result row, nine steps of 6.35 mm below the first.
        const std::pair<const char*, double> places[] = {{"QRLabel47", 4.2},
                                                         {"QRLabel1", 10.6 + 2.1},
                                                         {"QRLabel12", 10.6 + 47.4 + 2.1},
                                                         {"QRImage1", 10.6 + 47.4 + 86.8},
                                                         {"QRLabel42", 10.6 + 47.4 + 141.8 + 9 * 6.35}};
        // The 1e-9 tolerance asks for the sums themselves, not merely a close position.
        for (const auto& [name, topMm] : places)
            QVERIFY2(qAbs(laidOut.Placed(name)->TopMm - topMm) < 1e-9, name);
    }

    // With no results, each value label QRLabel23 to QRLabel32 prints empty. QRLabel33 to
    // QRLabel42 beside them, and captions such as QRLabel13, keep their texts.
    void emptyResultsBeforeAnyCalculation()
    {
        TForm6 form(PointStyle);
        FInput.Results = {};
        Report(form);
        for (int k = 0; k < 10; ++k) {
            QVERIFY(FShown.Element(QStringLiteral("QRLabel%1").arg(23 + k)).Text.isEmpty());
            QVERIFY(!FShown.Element(QStringLiteral("QRLabel%1").arg(33 + k)).Text.isEmpty());
        }
        QCOMPARE(FShown.Element("QRLabel13").Text, QStringLiteral("Resistance (total):"));
    }

    // Each row pairs two thickness texts with the message the report must fail with. The first row
    // shows insulation is parsed before concrete: both texts are invalid, but only "abc" is named.
    void errorsStopBeforeThePreview_data()
    {
        QTest::addColumn<QString>("insulation");
        QTest::addColumn<QString>("concrete");
        QTest::addColumn<QString>("message");
        QTest::newRow("insulation read first") << "abc"
                                               << "x"
                                               << "'abc' is not a valid floating point value";
        QTest::newRow("other separator") << "0.1"
                                         << ",1"
                                         << "',1' is not a valid floating point value";
        QTest::newRow("both zero") << "0"
                                   << "0"
                                   << "Invalid floating point operation";
        QTest::newRow("cancelling") << "0.1"
                                    << "-0.1"
                                    << "Floating point division by zero";
    }
    // The error must leave Report as an exception before any preview opens, with neither
    // AfterPreview nor ShowCalculationWindow emitted. By then the memo has been emptied and the
    // thickness text copied. A corrected input must then report normally on the same form.
    void errorsStopBeforeThePreview()
    {
        QFETCH(QString, insulation);
        QFETCH(QString, concrete);
        QFETCH(QString, message);
        TForm6 form(PointStyle);
        FInput = SampleInput(false);
        Report(form);  // a first report leaves contact lines in the page
        FInput.InsulationThicknessText = insulation;
        FInput.ConcreteThicknessText = concrete;
        // Spies made after the first report count only the failing one.
        QSignalSpy after(&form, &TReportForm::AfterPreview);
        QSignalSpy showWindow(&form, &TForm6::ShowCalculationWindow);
        try {
            Report(form);
            // Reaching this line means Report returned normally, which is itself the failure.
            QFAIL("no error");
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        QCOMPARE(FDriver.PreviewsSeen, 0);
        QCOMPARE(after.count(), 0);
        QCOMPARE(showWindow.count(), 0);
        // Steps before the sketch have run: memo emptied, thickness texts copied.
        QVERIFY(form.QuickRep1.Element("QRMemo1").Lines.isEmpty());
        QCOMPARE(form.QuickRep1.Element("QRLabel7").Text, insulation);
        // Corrected, the next report works.
        FInput = SampleInput(false);
        Report(form);
        QCOMPARE(FDriver.PreviewsSeen, 1);
    }

    // Clicking Button1 itself, rather than calling Button1Click, must hand the parse error to the
    // handler that SetErrorHandler installs. That handler stores the message here instead of
    // letting it escape the click.
    void hiddenButtonHandsErrorsToTheSink()
    {
        TForm6 form(PointStyle);
        FInput.InsulationThicknessText = QStringLiteral("abc");
        form.SetInputSource([this] { return FInput; });
        QString reported;
        const TErrorHandler previous = SetErrorHandler([&](const QString& message) { reported = message; });
        form.Button1->click();
        QCOMPARE(reported, QStringLiteral("'abc' is not a valid floating point value"));
    }

    // Everything checked inside the callback happens while Button1Click is still running with the
    // preview open. The two signals must come once each, and only after the preview closes.
    // ReturnedBeforeClose being false means Button1Click did not return before the close.
    void returnsOnlyWhenThePreviewCloses()
    {
        TForm6 form(PointStyle);
        QSignalSpy after(&form, &TReportForm::AfterPreview);
        QSignalSpy showWindow(&form, &TForm6::ShowCalculationWindow);  // by QuickRep1AfterPreview
        // The button is a child of other, so it goes with other at the end of the test.
        QWidget other;
        auto* calculate = new QPushButton(QStringLiteral("Calculate"), &other);
        int clicks = 0;
        connect(calculate, &QPushButton::clicked, [&] { ++clicks; });
        other.show();
        form.SetInputSource([this] { return FInput; });
        FDriver.Run(form, [&](TPrintPreview& preview) {
            QVERIFY(preview.isVisible());
            QCOMPARE(preview.windowTitle(), QStringLiteral("Print Preview"));
            QCOMPARE(after.count(), 0);
            QCOMPARE(showWindow.count(), 0);
            QTest::mouseClick(calculate, Qt::LeftButton);  // the other windows stay usable
            QCOMPARE(clicks, 1);
        });
        QVERIFY(!FDriver.ReturnedBeforeClose);
        QCOMPARE(FDriver.PreviewsSeen, 1);
        QCOMPARE(after.count(), 1);
        QCOMPARE(showWindow.count(), 1);
        QVERIFY(!TPrintPreview::OpenPreview());  // discarded once closed
    }
};

// QTEST_MAIN supplies a main with a QApplication, which the widgets, the timer and the
// modal-window check need.
QTEST_MAIN(FillTest)
#include "fill_test.moc"
