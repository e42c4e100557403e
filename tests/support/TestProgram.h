// The whole program inside the test's own process, over a private table home, created
// as main() creates it up to its event loop. Every in-process program test uses this.
#pragma once

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>

#include "app/TViloApplication.h"
#include "support/ViloTestSupport.h"
#include "ui/TCalcWindow.h"
#include "ui/TFlagButton.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace ViloTest {

class TTestProgram {
public:
    // The home is made at once; the program starts now unless StartNow is false (a test
    // that damages the tables first calls Start itself). Locale is the user's locale.
    explicit TTestProgram(const QLocale& Locale = QLocale::c(), bool StartNow = true)
    {
        QLocale::setDefault(Locale);
        if (StartNow)
            Start();
    }
    ~TTestProgram()
    {
        App.reset();
        // A test may have taken the write permission away.
        QFile::setPermissions(Home.TablesDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QLocale::setDefault(QLocale::c());
    }
    TTestProgram(const TTestProgram&) = delete;
    TTestProgram& operator=(const TTestProgram&) = delete;

    // Creates the windows, installs the error box and the session watch, shows the chooser.
    // Throws what start-up throws (a table that cannot be opened).
    void Start()
    {
        App = std::make_unique<TViloApplication>();
        App->CreateForms();
        App->InstallErrorBox();
        App->WatchSessionEnd();
        App->ShowMainWindow();
    }
    // Clicks a flag; returns the calculation window then shown, or null.
    TCalcWindow* ChooseLanguage(bool Swedish)
    {
        TFormLanguage* chooser = App->FormLanguage.get();
        QWidget* flag = Swedish ? static_cast<QWidget*>(chooser->Image2) : static_cast<QWidget*>(chooser->Image1);
        QTest::mouseClick(flag, Qt::LeftButton, {}, flag->rect().center());
        TCalcWindow* window = Swedish ? static_cast<TCalcWindow*>(App->Form3.get()) : App->FormEng.get();
        return window->isVisible() ? window : nullptr;
    }
    // Object names of the visible top-level windows, sorted.
    static QStringList VisibleWindows()
    {
        QStringList names;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->objectName().isEmpty())
                names << w->objectName();
        names.sort();
        return names;
    }

    TTestHome Home;
    std::unique_ptr<TViloApplication> App;
};

}  // namespace ViloTest
