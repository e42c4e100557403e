#include "app/TViloApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSessionManager>
#include <QStringList>

#include <cstdio>

#include "app/TOldTableStartup.h"
#include "app/TTerminationSignal.h"
#include "data/TAlias.h"
#include "data/TErrorGuard.h"
#include "data/TTable.h"
#include "data/TTableSet.h"
#include "report/Unit6.h"
#include "report/Unit8.h"
#include "ui/ProgramFont.h"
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

int TViloApplication::Run()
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
    vilo.ShowMainWindow();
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
    FormEng = std::make_unique<TFormEng>();
    FormEng->move(154, 88);
    Form3 = std::make_unique<TForm3>();
    Form3->move(15, 31);
    // The Swedish tables open with their editor, then the English ones: the first table that
    // cannot be opened is the one start-up names.
    SwedishTables.Open();
    Form4 = std::make_unique<TForm4>(SwedishTables);
    EnglishTables.Open();
    Form5 = std::make_unique<TForm5>(EnglishTables);
    Form6 = std::make_unique<TForm6>();
    Form7 = std::make_unique<TForm7>();
    Form8 = std::make_unique<TForm8>();
    Form9 = std::make_unique<TForm9>();
    // The lookup lists bind to tables that are open only now.
    FormEng->BindTables(&EnglishTables);
    Form3->BindTables(&SwedishTables);
    Wire();
}

void TViloApplication::ShowMainWindow()
{
    ShowWindow(FormLanguage.get());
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

    connect(FormEng.get(), &TCalcWindow::OnReport, this, [this] { ShowWindow(Form7.get()); });
    connect(Form3.get(), &TCalcWindow::OnReport, this, [this] { ShowWindow(Form9.get()); });
    WireReport(*Form6, *FormEng, *Form7, EnglishTables);
    WireReport(*Form8, *Form3, *Form9, SwedishTables);
    // Closing the English preview brings the English window back, even after a switch.
    connect(Form6.get(), &TForm6::ShowCalculationWindow, this, [this] { ShowWindow(FormEng.get()); });
}

void TViloApplication::WireReport(TReportForm& Report, TCalcWindow& Window, TDetailsDialog& Dialog, TTableSet& Tables)
{
    // OK presses the report's own hidden button, as a click from code.
    Dialog.SetReportAction([&Report] { Report.Button1->click(); });
    Report.SetInputSource([&Window, &Dialog] {
        TReportInput input;
        input.HasFloorStructure = Window.HasFloorStructure();
        input.InsulationThicknessText = Window.InsulationThicknessText();
        input.ConcreteThicknessText = Window.ConcreteThicknessText();
        input.Results = Window.ResultTexts();
        input.Name = Dialog.Name();
        input.Project = Dialog.Project();
        input.ContactLines = Dialog.ContactLines();
        return input;
    });
    Report.SetTableSource(
        [&Tables](TTableKind table, const QString& column) { return Tables.Table(table)->DisplayText(column); });
}

void TViloApplication::EndProgram()
{
    if (FEnding)
        return;
    FEnding = true;
    const bool written = Form4->EndPendingEdits() && Form5->EndPendingEdits();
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
        // Without interaction a refused row stays pending, and the other editor still writes.
        bool written = Form4->EndPendingEdits(interactive);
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
