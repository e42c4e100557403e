// The design windows in the whole program: made on first use with the charts library
// loaded only then, one per language, following Calculate, and the report's second page
// in the preview, on paper (printed to a file) and in Save PDF, only when asked for.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QMessageBox>

#include <functional>
#include <memory>

#include "app/TViloApplication.h"
#include "data/tables/TTable.h"
#include "report/TPrintPreview.h"
#include "report/TReportRenderer.h"
#include "report/Unit6.h"
#include "report/Unit8.h"
#include "support/TestProgram.h"
#include "support/ViloTestSupport.h"
#include "chart/TChartModule.h"
#include "ui/TDesignWindow.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit7.h"
#include "data/case/TCaseFile.h"
#include "support/CalcWindows.h"
#include "ui/TCaseDocument.h"

using namespace ViloTest;

namespace {

const QLocale SwedishLocale(QLocale::Swedish, QLocale::Sweden);

// Names of the libraries mapped into this process that contain Part.
QStringList Mapped(const QString& Part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains(Part.toUtf8()))
            found << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
    found.removeDuplicates();
    return found;
}

void OpenDesign(TCalcWindow* window)
{
    window->findChild<QAction*>(QStringLiteral("DesignAction"))->trigger();
}

// A parquet on a foam underlay over 5 cm of insulation: the floor's critical RH fails.
TCalcWindow* EnglishCase(TTestProgram& p)
{
    TCalcWindow* window = p.ChooseLanguage(false);
    window->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
    p.App->EnglishTables.Table(TTableKind::Floor)->MoveTo(5);
    window->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral(",05"));
    window->Button1Click();
    return window;
}

// Placed elements of one sheet as text: name, place and text of each.
QStringList SheetContents(const TReportRenderer& report, int sheet)
{
    QStringList contents;
    for (const TPlacedElement& p : report.Sheet(sheet))
        contents << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(p.Element->Name)
                        .arg(p.LeftMm)
                        .arg(p.TopMm)
                        .arg(p.Element->Text, p.Lines.join(u'|'));
    return contents;
}

// The text pdftotext finds on one page of a PDF file.
QString PageText(const QString& pdf, int page)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                             QString::number(page), pdf, QStringLiteral("-")});
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput()).simplified();
}

// Presses OK of the English details dialog and runs WhileOpen on the preview it opens.
void WithPreview(TTestProgram& p, const std::function<void(TPrintPreview&)>& WhileOpen)
{
    bool done = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TPrintPreview* preview = TPrintPreview::OpenPreview();
        if (!preview || !preview->isVisible() || done)
            return;
        done = true;
        poll.stop();
        WhileOpen(*preview);
        preview->close();
    });
    poll.start();
    QTest::mouseClick(p.App->FormEng->Button5, Qt::LeftButton);
    QTest::mouseClick(p.App->Form7->Button1, Qt::LeftButton);
    QVERIFY(done);
}

}  // namespace

class DesignTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseProgramFont(); }

    // First in this process: nothing has loaded the charts library before.
    void theChartsLibraryIsLoadedOnFirstUseOnly()
    {
        TTestProgram p(SwedishLocale);
        TCalcWindow* english = p.ChooseLanguage(false);
        QVERIFY(english);
        QCOMPARE(Mapped(QStringLiteral("libQt6Charts")), QStringList());
        QCOMPARE(Mapped(QStringLiteral("libQt6OpenGL")), QStringList());  // Qt Charts brings it
        QCOMPARE(Mapped(QStringLiteral("libvilo_chart")), QStringList());
        QVERIFY(!TChartModule::Loaded());
        QVERIFY(!p.App->DesignEng && !p.App->DesignSve);

        // A module that cannot be loaded is an error in the standard box, and no window.
        const QString path = TChartModule::FilePath();
        TChartModule::SetFilePath(QStringLiteral("/nonexistent/libvilo_chart.so"));
        TBoxAnswerer boxes;
        OpenDesign(english);
        TChartModule::SetFilePath(path);
        const QStringList shown = boxes.TakeTexts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(
            shown[0].startsWith(QStringLiteral("The chart module '/nonexistent/libvilo_chart.so' cannot be loaded")),
            qPrintable(shown[0]));
        QVERIFY(!p.App->DesignEng);

        OpenDesign(english);
        QVERIFY(p.App->DesignEng && p.App->DesignEng->isVisible());
        QCOMPARE(Mapped(QStringLiteral("libQt6Charts")).size(), 1);
        QCOMPARE(Mapped(QStringLiteral("libvilo_chart")).size(), 1);

        // One window per language: asked again, the same one comes back with the case read anew.
        TDesignWindow* first = p.App->DesignEng.get();
        english->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("abc"));
        OpenDesign(english);
        QCOMPARE(p.App->DesignEng.get(), first);
        QVERIFY(first->VerdictLines().value(0).contains(QStringLiteral("'abc'")));
        QVERIFY(!p.App->DesignSve);
        OpenDesign(p.App->Form3.get());
        QVERIFY(p.App->DesignSve && p.App->DesignSve.get() != first);
        QCOMPARE(p.App->DesignSve->windowTitle(), QString::fromUtf8("Vilo Sve – Dimensionering"));
    }

    // Page one is the same with and without the second page; the second comes only with
    // a design window whose tick asks for it, and shows the chart, verdict and inputs.
    void theReportHasPageTwoOnlyWhenAsked()
    {
        TTestProgram p(SwedishLocale);
        EnglishCase(p);
        TForm6* report = p.App->Form6.get();
        const auto sheets = [&] {
            report->Fill();
            return std::make_unique<TReportRenderer>(report->Prepared());
        };
        const auto alone = sheets();
        QCOMPARE(alone->SheetCount(), 1);

        OpenDesign(p.App->FormEng.get());
        TDesignWindow* design = p.App->DesignEng.get();
        QVERIFY(design->IncludeCheck->isChecked());
        const auto both = sheets();
        QCOMPARE(both->SheetCount(), 2);
        QCOMPARE(SheetContents(*both, 0), SheetContents(*alone, 0));
        const QStringList second = SheetContents(*both, 1);
        // Read for the words: a number's non-breaking space before its unit as a space.
        const QString all = second.join(u'\n').replace(QChar(0x00a0), u' ');
        for (QString line : design->VerdictLines())
            QVERIFY2(all.contains(line.replace(QChar(0x00a0), u' ').section(u' ', 0, 5)), qPrintable(line));
        for (const QString& expected : {QStringLiteral("Design"), QStringLiteral("Inputs"), QStringLiteral(",05"),
                                        QStringLiteral("Floor Config: Parquet 14 mm on 2 mm foam underlay"),
                                        QStringLiteral("Critical RH (%)"), QStringLiteral("Thermal Conductivity (uf)")})
            QVERIFY2(all.contains(expected), qPrintable(expected));
        QVERIFY(both->Placed(QStringLiteral("DesignChart")));

        design->IncludeCheck->setChecked(false);
        QCOMPARE(sheets()->SheetCount(), 1);
        design->IncludeCheck->setChecked(true);
        // The Swedish report has no design window of its own yet.
        p.App->Form8->Fill();
        QCOMPARE(TReportRenderer(p.App->Form8->Prepared()).SheetCount(), 1);
    }

    // The preview shows two pages; Print (to a file, as without a printer) and Save PDF
    // both write the second page with the chart's own texts.
    void pageTwoInThePreviewOnPaperAndInThePdf()
    {
        TTestProgram p(SwedishLocale);
        EnglishCase(p);
        OpenDesign(p.App->FormEng.get());
        const TChartData chart = p.App->DesignEng->Chart->Data();
        const QString verdict = p.App->DesignEng->VerdictLines().value(0);
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
        const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
        WithPreview(p, [&](TPrintPreview& preview) {
            QCOMPARE(preview.PageCount(), 2);
            preview.GoToPage(2);
            QCOMPARE(preview.CurrentPage(), 2);
            preview.ChoosePdfFileName = [&](QWidget*, const QString&) { return saved; };
            preview.findChild<QAction*>(QStringLiteral("SavePdfAction"))->trigger();
            preview.ChoosePdfFileName = [&](QWidget*, const QString&) { return printed; };
            preview.findChild<QAction*>(QStringLiteral("PrintAction"))->trigger();
        });
        for (const QString& pdf : {saved, printed}) {
            QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
            const QString one = PageText(pdf, 1);
            // Read for the words: a number's non-breaking space before its unit as a space.
            const auto plain = [](QString text) { return text.replace(QChar(0x00a0), u' '); };
            const QString two = plain(PageText(pdf, 2));
            QVERIFY2(one.contains(QStringLiteral("Results")) && !one.contains(chart.Title), qPrintable(one));
            for (const QString& expected : {chart.Title, chart.XTitle, chart.Curves[1].Name, chart.CriticalName,
                                            plain(verdict).section(u' ', 0, 8), QStringLiteral("Inputs")})
                QVERIFY2(two.contains(plain(expected)), qPrintable(expected + " not in: " + two));
        }
    }

    // Page two reads the window as page one does: after Report anyway both show the inputs
    // now shown, and after Calculate now both come from that Calculate.
    void bothPagesShowTheSameInputs()
    {
        TTestProgram p(SwedishLocale);
        TCalcWindow* english = EnglishCase(p);
        OpenDesign(english);
        TDesignWindow* design = p.App->DesignEng.get();
        TBoxAnswerer boxes;
        Type(english->findChild<QLineEdit*>(QStringLiteral("Edit4")), QStringLiteral(",2"));
        boxes.Queue(QMessageBox::Ignore);
        WithPreview(p, [&](TPrintPreview& preview) {
            QCOMPARE(preview.PageCount(), 2);
            const TReportRenderer report(p.App->Form6->Prepared());
            QVERIFY(report.Placed(QStringLiteral("QRLabel48")));
            QCOMPARE(p.App->Form6->QuickRep1.Element("QRLabel7").Text, QString(",2"));
            QCOMPARE(report.Placed(QStringLiteral("DesignInput6Value"))->Element->Text, QString(",2"));
            const QString second = SheetContents(report, 1).join(u'\n');
            for (const QString& line : design->VerdictLines())
                QVERIFY2(second.contains(line.section(u' ', 0, 5)), qPrintable(line));
        });
        QCOMPARE(boxes.TakeTexts().size(), 1);

        Type(english->findChild<QLineEdit*>(QStringLiteral("Edit4")), QStringLiteral(",05"));
        Type(english->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("21"));
        boxes.Queue(QMessageBox::Yes);
        WithPreview(p, [&](TPrintPreview&) {
            const TReportRenderer report(p.App->Form6->Prepared());
            QVERIFY(!report.Placed(QStringLiteral("QRLabel48")));
            QCOMPARE(report.Placed(QStringLiteral("DesignInput1Value"))->Element->Text, QString("21"));
            QCOMPARE(report.Placed(QStringLiteral("DesignInput6Value"))->Element->Text, QString(",05"));
        });
        QCOMPARE(boxes.TakeTexts().size(), 1);
    }

    // The window's settings travel with the case: saved, they come back when the case is
    // opened, into the open window or into the one made later; a case without them brings
    // the defaults back; none of it counts as a change by itself.
    void theSettingsTravelWithTheCase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("design.vilo"));
        const QString older = dir.filePath(QStringLiteral("older.vilo"));
        {
            TTestProgram p(SwedishLocale);
            TCalcWindow* english = EnglishCase(p);
            QVERIFY(p.App->CaseEng->SaveTo(path));
            QVERIFY(p.App->CaseEng->SaveTo(older));
            QVERIFY(!ReadCaseFile(older).Design);
            OpenDesign(english);
            TDesignWindow* design = p.App->DesignEng.get();
            QTRY_COMPARE(english->windowTitle(), QString("Vilo Eng - older.vilo"));
            design->VariableBox->setCurrentIndex(int(TSweepVariable::Width));
            Type(design->FromEdit, QStringLiteral("2"));
            Type(design->ToEdit, QStringLiteral("20,5"));
            Type(design->CriticalEdit, QStringLiteral("72,5"));
            design->IncludeCheck->setChecked(false);
            QTRY_COMPARE(english->windowTitle(), QString("Vilo Eng - older.vilo *"));
            QVERIFY(p.App->CaseEng->SaveTo(path));
            QVERIFY(ReadCaseFile(path).Design == (TCaseDesign{TSweepVariable::Width, 2, 20.5f, 72.5f, false}));

            // An older case brings the defaults back into the open window.
            QVERIFY(p.App->OpenCase(older, english));
            QVERIFY(design->Settings() == DefaultDesignSettings(english->NumberStyle()));
            QTRY_COMPARE(english->windowTitle(), QString("Vilo Eng - older.vilo"));
            QVERIFY(p.App->OpenCase(path, english));
            QCOMPARE(design->VariableBox->currentIndex(), int(TSweepVariable::Width));
            QCOMPARE(design->Chart->Data().XFrom, 2.0);
            QTRY_COMPARE(english->windowTitle(), QString("Vilo Eng - design.vilo"));
        }
        // In a new run the window made after the case was opened shows them, and the report
        // leaves page two out as the case asks.
        TTestProgram p(QLocale(QLocale::English, QLocale::UnitedKingdom));
        TCalcWindow* english = p.ChooseLanguage(false);
        QVERIFY(p.App->OpenCase(path, english));
        OpenDesign(english);
        TDesignWindow* design = p.App->DesignEng.get();
        QVERIFY(design->Settings() == (TDesignSettings{int(TSweepVariable::Width), "2", "20.5", "72.5", false}));
        QVERIFY2(design->VerdictLines().value(0).contains(QStringLiteral("critical 72.5\u00a0% (own value)")),
                 qPrintable(design->VerdictLines().value(0)));
        QTRY_COMPARE(english->windowTitle(), QString("Vilo Eng - design.vilo"));
        p.App->Form6->Fill();
        QCOMPARE(TReportRenderer(p.App->Form6->Prepared()).SheetCount(), 1);
    }

    // Calculate brings the design window up to date; typing alone does not.
    void theWindowFollowsCalculate()
    {
        TTestProgram p(SwedishLocale);
        TCalcWindow* english = EnglishCase(p);
        OpenDesign(english);
        TDesignWindow* design = p.App->DesignEng.get();
        QVERIFY(design->VerdictLines().value(0).contains(QStringLiteral("Not OK")));
        english->findChild<QLineEdit*>(QStringLiteral("Edit4"))->setText(QStringLiteral(",2"));
        QVERIFY(design->VerdictLines().value(0).contains(QStringLiteral("Not OK")));
        QTest::mouseClick(english->Button1, Qt::LeftButton);
        QVERIFY2(design->VerdictLines().value(0).contains(QStringLiteral(": OK,")),
                 qPrintable(design->VerdictLines().value(0)));
        QCOMPARE(*design->Chart->Data().CurrentX, double(0.2f));
    }
};

QTEST_MAIN(DesignTest)
#include "design_test.moc"
