#include "app/TViloApplication.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSessionManager>
#include <QStringList>
#include <QTimer>

#include <cstdio>

#include "app/TOldTableStartup.h"
#include "app/TTerminationSignal.h"
#include "data/tables/TAlias.h"
#include "data/case/TCaseFile.h"
#include "data/TErrorGuard.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "report/Unit6.h"
#include "report/Unit8.h"
#include "ui/ProgramFont.h"
#include "data/study/TDesignTexts.h"
#include "ui/TDesignWindow.h"
#include "ui/TAboutBox.h"
#include "ui/TCaseDocument.h"
#include "ui/TManualWindow.h"
#include "ui/TErrorBox.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit7.h"
#include "ui/Unit9.h"

TViloApplication::TViloApplication() = default;

TViloApplication::~TViloApplication() = default;

TNumberStyle TViloApplication::UserNumberStyle()
{
    return TNumberStyle::FromDecimalPoint(QLocale().decimalPoint());
}

void TViloApplication::Configure()
{
    TAlias::UseProgramNames();
    // The program ends when its main window closes, even while that window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(ProgramFont());
    // Every window shows the program's icon, the one the desktop entry names. Title bars
    // and task switchers take 48 px; the larger renderings are installed for launchers,
    // which find them by the entry's icon name. Decoding a 256 px picture here cost a
    // twelfth of the start-up.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vilo-48.png")));
}

int TViloApplication::Run(const QString& StartupCase)
{
    TViloApplication vilo;
    try {
        vilo.CreateForms();
        vilo.WatchSessionEnd();
    } catch (...) {
        ShowStartupErrorBox(CurrentExceptionMessage());
        return 1;
    }
    vilo.InstallErrorBox();
    if (StartupCase.isEmpty())
        vilo.ShowMainWindow();
    else  // once the loop runs, so that what opening asks or reports can end the program
        QTimer::singleShot(0, &vilo, [&vilo, StartupCase] { vilo.OpenStartupCase(StartupCase); });
    vilo.FRunning = true;
    return QApplication::exec();
}

void TViloApplication::InstallErrorBox()
{
    SetErrorHandler([](const QString& message) { ShowErrorBox(message, QApplication::activeWindow()); });
}

void TViloApplication::CreateForms()
{
    // Tables of the old format are converted, when the user agrees, before anything opens.
    TOldTableStartup::ConvertIfAsked();
    FormLanguage = std::make_unique<TFormLanguage>();
    FormLanguage->move(16, 34);
    FormEng = std::make_unique<TFormEng>(EnglishStyle);
    FormEng->move(154, 88);
    Form3 = std::make_unique<TForm3>(SwedishStyle);
    Form3->move(15, 31);
    // The Swedish tables open with their editor, then the English ones: the first table that
    // cannot be opened is the one start-up names.
    SwedishTables.Open();
    Form4 = std::make_unique<TForm4>(SwedishTables);
    EnglishTables.Open();
    Form5 = std::make_unique<TForm5>(EnglishTables);
    Form6 = std::make_unique<TForm6>(EnglishStyle);
    Form7 = std::make_unique<TForm7>();
    Form8 = std::make_unique<TForm8>(SwedishStyle);
    Form9 = std::make_unique<TForm9>();
    // The lookup lists bind to tables that are open only now.
    FormEng->BindTables(&EnglishTables);
    Form3->BindTables(&SwedishTables);
    CaseEng = std::make_unique<TCaseDocument>(*FormEng, *Form7, TLanguage::English, RecentCases);
    CaseSve = std::make_unique<TCaseDocument>(*Form3, *Form9, TLanguage::Swedish, RecentCases);
    Wire();
}

void TViloApplication::ShowMainWindow()
{
    ShowWindow(FormLanguage.get());
}

void TViloApplication::OpenStartupCase(const QString& Path)
{
    if (!OpenCase(Path, nullptr))
        ShowMainWindow();
}

bool TViloApplication::OpenCase(const QString& Path, QWidget* From)
{
    TCase read;
    if (!Guarded([&] { read = ReadCaseFile(Path); }))
        return false;
    TCaseDocument& document = read.Language == TLanguage::Swedish ? *CaseSve : *CaseEng;
    if (!document.MaySetAside())
        return false;
    QVector<TCaseDifference> differences;
    if (!Guarded([&] { differences = document.Load(read, Path); }))
        return false;
    // An open design window shows the case's settings and its inputs.
    if (const std::unique_ptr<TDesignWindow>& design = read.Language == TLanguage::Swedish ? DesignSve : DesignEng)
        Guarded([&] {
            design->SetSettings(
                document.DesignSettings().value_or(DefaultDesignSettings(document.Window().NumberStyle())));
            design->ReadCase();
        });
    QWidget* window = &document.Window();
    ShowWindow(window);
    if (From && From != window)
        From->hide();
    document.ReportDifferences(differences);
    return true;
}

void TViloApplication::ShowManual(TLanguage Language)
{
    std::unique_ptr<TManualWindow>& manual = Language == TLanguage::Swedish ? ManualSve : ManualEng;
    if (!manual)
        manual = std::make_unique<TManualWindow>(Language);
    ShowWindow(manual.get());
}

void TViloApplication::ShowWindow(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void TViloApplication::Wire()
{
    connect(FormLanguage.get(), &TFormLanguage::OnEnglish, this, [this] {
        FormLanguage->hide();
        ShowWindow(FormEng.get());
    });
    connect(FormLanguage.get(), &TFormLanguage::OnSwedish, this, [this] {
        FormLanguage->hide();
        ShowWindow(Form3.get());
    });
    connect(FormLanguage.get(), &TFormLanguage::OnClose, this, [this] { EndProgram(); });

    connect(FormEng.get(), &TCalcWindow::OnSwitchLanguage, this, [this] {
        ShowWindow(Form3.get());
        FormEng->hide();
    });
    connect(Form3.get(), &TCalcWindow::OnSwitchLanguage, this, [this] {
        ShowWindow(FormEng.get());
        Form3->hide();
    });
    // Exit and the close button close the main window, which ends the program.
    connect(FormEng.get(), &TCalcWindow::OnExit, this, [this] { FormLanguage->close(); });
    connect(Form3.get(), &TCalcWindow::OnExit, this, [this] { FormLanguage->close(); });
    connect(FormEng.get(), &TCalcWindow::OnEditDatabases, this, [this] { ShowWindow(Form5.get()); });
    connect(Form3.get(), &TCalcWindow::OnEditDatabases, this, [this] { ShowWindow(Form4.get()); });

    // A report of results that do not belong to the inputs is asked about first.
    connect(FormEng.get(), &TCalcWindow::OnReport, this, [this] {
        if (CaseEng->ConfirmReport())
            ShowWindow(Form7.get());
    });
    connect(Form3.get(), &TCalcWindow::OnReport, this, [this] {
        if (CaseSve->ConfirmReport())
            ShowWindow(Form9.get());
    });
    connect(FormEng.get(), &TCalcWindow::OnDesign, this, [this] { Guarded([this] { ShowDesign(false); }); });
    connect(Form3.get(), &TCalcWindow::OnDesign, this, [this] { Guarded([this] { ShowDesign(true); }); });
    WireReport(*Form6, *CaseEng, *Form7, EnglishTables, DesignEng);
    WireReport(*Form8, *CaseSve, *Form9, SwedishTables, DesignSve);
    WireCase(*CaseEng, TLanguage::English);
    WireCase(*CaseSve, TLanguage::Swedish);
    // Closing the English preview brings the English window back, even after a switch.
    connect(Form6.get(), &TForm6::ShowCalculationWindow, this, [this] { ShowWindow(FormEng.get()); });
}

void TViloApplication::ShowDesign(bool Swedish)
{
    std::unique_ptr<TDesignWindow>& design = Swedish ? DesignSve : DesignEng;
    TCaseDocument& document = Swedish ? *CaseSve : *CaseEng;
    if (design) {
        design->ReadCase();
    } else {
        design =
            std::make_unique<TDesignWindow>(Swedish ? SwedishDesignTexts() : EnglishDesignTexts(), &document.Window());
        // The case keeps the window's settings: those of an opened case come back, and
        // every change the user makes goes into the case.
        if (const std::optional<TDesignSettings> settings = document.DesignSettings())
            design->SetSettings(*settings);
        TDesignWindow* window = design.get();
        connect(window, &TDesignWindow::SettingsChanged, &document,
                [window, &document] { document.SetDesignSettings(window->Settings()); });
    }
    ShowWindow(design.get());
}

void TViloApplication::WireReport(TReportForm& Report, TCaseDocument& Case, TDetailsDialog& Dialog, TTableSet& Tables,
                                  std::unique_ptr<TDesignWindow>& Design)
{
    // OK makes the report; asked again only when the inputs or results changed since
    // Report anyway.
    Dialog.SetReportAction([&Report, &Case] {
        if (Case.ConfirmReportIfChanged())
            Report.ShowReport();
    });
    TCalcWindow& Window = Case.Window();
    Report.SetInputSource([&Window, &Dialog, &Case] {
        TReportInput input;
        input.ResultsDoNotBelong = Case.ResultsDoNotBelong();
        const TCaseInputs typed = Window.Inputs();
        input.HasFloorStructure = typed.HasFloorCovering;
        input.InsulationThicknessText = typed.InsulationThickness;
        input.ConcreteThicknessText = typed.ConcreteThickness;
        input.Results = Window.ResultTexts();
        input.Name = Dialog.Name();
        input.Project = Dialog.Project();
        input.ContactLines = Dialog.ContactLines();
        return input;
    });
    Report.SetTableSource(
        [&Tables](TTableKind table, const QString& column) { return Tables.Table(table)->DisplayText(column); });
    // A second page while the design window of the language exists and asks for it.
    Report.SetPageTwoSource([&Design]() -> std::optional<TReportPageTwo> {
        if (!Design || !Design->IncludeInReport())
            return std::nullopt;
        // Read as page one reads the window now: both pages show the same inputs, which
        // are the last Calculate's unless page one says otherwise.
        Design->ReadCase();
        const TDesignSummary summary = Design->Summary();
        TReportPageTwo page;
        static_cast<TCaseSheet&>(page) = summary;
        page.Heading = summary.Heading;
        page.InputsHeading = summary.InputsHeading;
        page.PaintChart = summary.PaintChart;
        return page;
    });
}

void TViloApplication::WireCase(TCaseDocument& Case, TLanguage Language)
{
    TCalcWindow* window = &Case.Window();
    connect(&Case, &TCaseDocument::OpenRequested, this,
            [this, window](const QString& path) { Guarded([&] { OpenCase(path, window); }); });
    connect(window->ManualAction, &QAction::triggered, this,
            [this, Language] { Guarded([&] { ShowManual(Language); }); });
    connect(window->AboutAction, &QAction::triggered, this,
            [Language, window] { Guarded([&] { ShowAboutBox(Language, window); }); });
}

bool TViloApplication::CasesMayGo()
{
    return CaseEng->MaySetAside() && CaseSve->MaySetAside();
}

void TViloApplication::EndProgram()
{
    if (FEnding)
        return;
    FEnding = true;
    // The cases first: Cancel there leaves everything, pending rows included, as it was.
    const bool written = CasesMayGo() && Form4->EndPendingEdits() && Form5->EndPendingEdits();
    FEnding = false;
    if (!written)
        return;
    FEnded = true;
    Leave(0);
}

void TViloApplication::EndOnTermination()
{
    // A shutdown or a kill waits on no box: what can be written is written, each change
    // that is refused is named on standard error, and the status tells that one was lost.
    QStringList refused;
    Form4->EndPendingEdits(false, &refused);
    Form5->EndPendingEdits(false, &refused);
    for (const QString& line : refused)
        std::fprintf(stderr, "vilo: %s\n", qUtf8Printable(QString(line).replace(u'\n', u' ')));
    std::fflush(stderr);
    FEnded = true;
    Leave(refused.isEmpty() ? 0 : 1);
}

void TViloApplication::Leave(int ExitCode)
{
    // quit() would first ask every window to close, and the windows that only hide (the
    // calculation windows, the Swedish editor) would cancel it. exit() leaves every event
    // loop, a box's or the preview's included; it is only for the loop that Run started,
    // as it also makes every later loop return at once.
    if (FRunning)
        QCoreApplication::exit(ExitCode);
}

void TViloApplication::WatchSessionEnd()
{
    auto* termination = new TTerminationSignal(this);
    connect(termination, &TTerminationSignal::Received, this, [this] { EndOnTermination(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (FEnding)
            return;
        FEnding = true;
        const bool interactive = manager.allowsInteraction();
        // Unsaved cases can only be asked about; without interaction a refused row stays
        // pending, and the other editor still writes.
        bool written = !interactive || CasesMayGo();
        if (written || !interactive)
            written = Form4->EndPendingEdits(interactive) && written;
        if (written || !interactive)
            written = Form5->EndPendingEdits(interactive) && written;
        if (interactive) {
            manager.release();
            if (!written)
                manager.cancel();
        }
        FEnding = false;
    });
}

bool TViloApplication::Ended() const
{
    return FEnded;
}
