// The application object: creates the windows in their fixed order, wires every
// transition between them, owns the error box and ends the program.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "data/TLanguage.h"
#include "data/TNumberStyle.h"
#include "data/tables/TTableSet.h"
#include "ui/TRecentCases.h"

class TFormEng;
class TFormLanguage;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm8;
class TForm9;
class TCalcWindow;
class TDesignWindow;
class TCaseDocument;
class TDetailsDialog;
class TManualWindow;
class TReportForm;
class QWidget;
class QApplication;

class TViloApplication : public QObject {
    Q_OBJECT
public:
    TViloApplication();
    ~TViloApplication() override;

    // Names, font, window icon and quit rule of the program's QApplication.
    static void Configure();

    // The program once the QApplication exists: creates the windows, shows the main
    // window (or opens StartupCase, a case file named on the command line, in its
    // language's window) and runs the event loop. A start-up failure shows "Application
    // Error" and returns 1 before any window is shown.
    static int Run(const QString& StartupCase = {});

    // Installs the standard error box as the program's error handler.
    void InstallErrorBox();
    // Converts old-format tables when the user agrees, then creates the windows in order,
    // hidden; the first is the main window. Throws on any failure (a table that cannot be
    // opened, a conversion cancelled or refused), leaving no window shown.
    void CreateForms();
    // Shows the main window at its place.
    void ShowMainWindow();
    // The case file named at start-up: opened in its language's window, or, when it cannot
    // be, the refusal box and then the main window.
    void OpenStartupCase(const QString& Path);
    // Opens the case file Path in the calculation window of its language, which takes the
    // place of From (the window it was asked from; null at start-up). A file that cannot be
    // read is refused in the error box and changes nothing; unsaved changes of the case it
    // replaces are asked about first. True when the case was opened.
    bool OpenCase(const QString& Path, QWidget* From);
    // Shows the manual of Language, made on first use.
    void ShowManual(TLanguage Language);
    // Ends the program: unsaved changes of cases that belong to files are asked about
    // (Cancel keeps the program running), every pending row of the editors is written (the
    // user may go back on a refusal, and then nothing ends), the event loop stops, the
    // windows go.
    void EndProgram();
    // Ends the program without asking anything (SIGTERM): every pending row that can be
    // written is, each refused one is reported on standard error and kept unwritten;
    // the exit status is 1 when one was refused, else 0.
    void EndOnTermination();
    // SIGTERM ends the program through EndOnTermination (a second SIGTERM at once); a
    // desktop logout writes every pending row and is cancelled when the user goes back
    // on a refusal.
    void WatchSessionEnd();
    // True once the cases may go: each asked about its unsaved changes when it has any.
    bool CasesMayGo();
    // True once EndProgram has run.
    bool Ended() const;

    // How each language's windows, case, report and tables write and read numbers: the
    // user's locale, read once as the program starts and handed to each of them.
    const TNumberStyle SwedishStyle = UserNumberStyle();
    const TNumberStyle EnglishStyle = UserNumberStyle();
    // The two languages' tables, opened while the editors are created; declared before the
    // windows, so that every window goes before the tables it shows.
    TTableSet SwedishTables{TLanguage::Swedish, SwedishStyle};
    TTableSet EnglishTables{TLanguage::English, EnglishStyle};
    // The nine windows in their creation order; they go in the reverse order.
    std::unique_ptr<TFormLanguage> FormLanguage;
    std::unique_ptr<TFormEng> FormEng;
    std::unique_ptr<TForm3> Form3;
    std::unique_ptr<TForm4> Form4;
    std::unique_ptr<TForm5> Form5;
    std::unique_ptr<TForm6> Form6;
    std::unique_ptr<TForm7> Form7;
    std::unique_ptr<TForm8> Form8;
    std::unique_ptr<TForm9> Form9;
    // The design windows, made when first asked for (Tools, Design...); they go first.
    std::unique_ptr<TDesignWindow> DesignEng;
    std::unique_ptr<TDesignWindow> DesignSve;

    // Shows the design window of Window's language, made on first use, with the case read anew.
    void ShowDesign(bool Swedish);
    // The files the File menus offer; each calculation window's case, which goes before its
    // window; the manual windows, made when first asked for.
    TRecentCases RecentCases;
    std::unique_ptr<TCaseDocument> CaseEng;
    std::unique_ptr<TCaseDocument> CaseSve;
    std::unique_ptr<TManualWindow> ManualEng;
    std::unique_ptr<TManualWindow> ManualSve;

private:
    // The decimal separator of the user's locale.
    static TNumberStyle UserNumberStyle();
    void Wire();
    // The report of one language reads its calculation window, dialog and tables.
    static void WireReport(TReportForm& Report, TCaseDocument& Case, TDetailsDialog& Dialog, TTableSet& Tables,
                           std::unique_ptr<TDesignWindow>& Design);
    // File and Help of one calculation window.
    void WireCase(TCaseDocument& Case, TLanguage Language);
    static void ShowWindow(QWidget* window);

    void Leave(int ExitCode);

    bool FEnded = false;
    bool FRunning = false;  // Run's event loop is running
    bool FEnding = false;   // pending rows are being written: a second request waits for it
};
