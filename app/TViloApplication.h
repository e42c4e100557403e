// The application object: creates the windows in their fixed order, wires every
// transition between them, owns the error box and ends the program.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "data/TTableSet.h"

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
class TDetailsDialog;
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
    // window and runs the event loop. A start-up failure shows "Application Error"
    // and returns 1 before any window is shown.
    static int Run();

    // Installs the standard error box as the program's error handler.
    void InstallErrorBox();
    // Converts old-format tables when the user agrees, then creates the windows in order,
    // hidden; the first is the main window. Throws on any failure (a table that cannot be
    // opened, a conversion cancelled or refused), leaving no window shown.
    void CreateForms();
    // Shows the main window at its place.
    void ShowMainWindow();
    // Ends the program: every pending row of the editors is written first (the user
    // may go back on a refusal, and then nothing ends), the event loop stops, the windows go.
    void EndProgram();
    // Ends the program without asking anything (SIGTERM): every pending row that can be
    // written is, each refused one is reported on standard error and kept unwritten;
    // the exit status is 1 when one was refused, else 0.
    void EndOnTermination();
    // SIGTERM ends the program through EndOnTermination (a second SIGTERM at once); a
    // desktop logout writes every pending row and is cancelled when the user goes back
    // on a refusal.
    void WatchSessionEnd();
    // True once EndProgram has run.
    bool Ended() const;

    // The two languages' tables, opened while the editors are created; declared before the
    // windows, so that every window goes before the tables it shows.
    TTableSet SwedishTables{TLanguage::Swedish};
    TTableSet EnglishTables{TLanguage::English};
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

private:
    void Wire();
    // The report of one language reads its calculation window, dialog and tables.
    static void WireReport(TReportForm& Report, TCalcWindow& Window, TDetailsDialog& Dialog, TTableSet& Tables);
    static void ShowWindow(QWidget* window);

    void Leave(int ExitCode);

    bool FEnded = false;
    bool FRunning = false;  // Run's event loop is running
    bool FEnding = false;   // pending rows are being written: a second request waits for it
};
