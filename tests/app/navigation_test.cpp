// Start-up and every transition between the windows, as the user triggers them.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/TViloApplication.h"
#include "data/TErrorGuard.h"
#include "support/TestProgram.h"
#include "support/ViloTestSupport.h"
#include "ui/TFlagButton.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit7.h"

using namespace ViloTest;

namespace {

// Presses and releases the left mouse button at the centre of a flag, as a user picks a language
// in the chooser.
void ClickFlag(QWidget* flag)
{
    QTest::mouseClick(flag, Qt::LeftButton, {}, flag->rect().center());
}

}  // namespace

// Each slot builds its own TTestProgram, so no window state, typed text or open editor carries
// over from one test to the next.
class NavigationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseProgramFont(); }

    // At start only the chooser is visible, yet the editors already exist: their titles can be
    // read before either has been shown.
    void startsAtTheChooserWithEveryWindowCreated()
    {
        TTestProgram p;
        QCOMPARE(p.VisibleWindows(), QStringList{"FormLanguage"});
        QCOMPARE(p.App->FormLanguage->windowTitle(), QString("Vilo"));
        // The chooser has a fixed size in pixels, so a change of font or layout makes this
        // comparison fail.
        QCOMPARE(p.App->FormLanguage->size(), QSize(256, 97));
        QCOMPARE(p.App->FormLanguage->Label3->text(), QString("v. 2009-04-29"));
        QCOMPARE(p.App->Form4->windowTitle(), QString("Database Editor Sve"));
        QCOMPARE(p.App->Form5->windowTitle(), QString("Database Editor Eng"));
        QVERIFY(!p.App->FormLanguage->Image1->Picture().isNull());
    }

    // Each row gives the number of Tab presses after the first focus, the key then pressed, and
    // the one window expected to be visible afterwards.
    void flagsAreChosenWithTheKeyboard_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English with Enter") << 0 << int(Qt::Key_Return) << "FormEng";
        QTest::newRow("English with Space") << 0 << int(Qt::Key_Space) << "FormEng";
        QTest::newRow("Swedish with Enter") << 1 << int(Qt::Key_Enter) << "Form3";
        QTest::newRow("Swedish with Space") << 1 << int(Qt::Key_Space) << "Form3";
        QTest::newRow("Tab past the Swedish flag, Enter") << 2 << int(Qt::Key_Return) << "FormEng";
    }
    void flagsAreChosenWithTheKeyboard()
    {
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(QString, shown);
        TTestProgram p;
        TFormLanguage* chooser = p.App->FormLanguage.get();
        QVERIFY(QTest::qWaitForWindowActive(chooser));
        // The English flag has the focus first, and shows it.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(chooser->Image1));
        // The English flag is grabbed while it has the focus, so that after an odd number of Tabs
        // its new drawing can be shown to differ, which proves the focus is drawn.
        const QImage focused = chooser->Image1->grab().toImage();
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Focus alternates between the two flags: an odd count of Tabs lands on Image2 and an even
        // one on Image1, so 2 Tabs wrap back and Enter then shows FormEng.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tabs % 2 ? chooser->Image2 : chooser->Image1));
        if (tabs % 2)
            QVERIFY(chooser->Image1->grab().toImage() != focused);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(p.VisibleWindows(), QStringList{shown});
    }

    void everyWindowShowsTheProgramIcon()
    {
        // Configure runs before the program is built here, unlike in the other slots; the
        // chooser's icon must then offer exactly one size, 48 by 48.
        TViloApplication::Configure();
        TTestProgram p;
        const QIcon icon = p.App->FormLanguage->windowIcon();
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(48, 48)}));
        // Equal cache keys show that each window holds the same icon data as the chooser, not
        // merely a similar picture.
        for (QWidget* window :
             QList<QWidget*>{p.App->FormEng.get(), p.App->Form3.get(), p.App->Form4.get(), p.App->Form7.get()})
            QCOMPARE(window->windowIcon().cacheKey(), icon.cacheKey());
    }

    // Switching languages hides one calculation window and shows the other, and each keeps its own
    // typed texts and ticks through a round trip.
    void flagsAndLanguageSwitchKeepEachWindowsState()
    {
        TTestProgram p;
        ClickFlag(p.App->FormLanguage->Image1);
        QCOMPARE(p.VisibleWindows(), QStringList{"FormEng"});
        p.App->FormEng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("18"));
        p.App->FormEng->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        QTest::mouseClick(p.App->FormEng->Button4, Qt::LeftButton);
        QCOMPARE(p.VisibleWindows(), QStringList{"Form3"});
        // The Swedish window keeps its own Edit1 value, untouched by the 18 typed into the English
        // window.
        QCOMPARE(p.App->Form3->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString("20"));
        p.App->Form3->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(QStringLiteral("30"));
        QTest::mouseClick(p.App->Form3->Button4, Qt::LeftButton);
        QCOMPARE(p.VisibleWindows(), QStringList{"FormEng"});
        QCOMPARE(p.App->FormEng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString("18"));
        QVERIFY(p.App->FormEng->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked());
        // The tick set before the switch still shows Edit14 after coming back.
        QVERIFY(p.App->FormEng->findChild<QLineEdit*>(QStringLiteral("Edit14"))->isVisible());
        QTest::mouseClick(p.App->FormEng->Button4, Qt::LeftButton);
        QCOMPARE(p.App->Form3->findChild<QLineEdit*>(QStringLiteral("Edit3"))->text(), QString("30"));
        QVERIFY(!p.App->Ended());
    }

    void swedishFlagAndTheEditors()
    {
        TTestProgram p;
        ClickFlag(p.App->FormLanguage->Image2);
        QCOMPARE(p.VisibleWindows(), QStringList{"Form3"});
        QTest::mouseClick(p.App->Form3->Button2, Qt::LeftButton);
        // Button2 opens the editor of the current language beside its calculation window.
        QCOMPARE(p.VisibleWindows(), (QStringList{"Form3", "Form4"}));
        // An editor stays open across a language switch.
        QTest::mouseClick(p.App->Form3->Button4, Qt::LeftButton);
        QTest::mouseClick(p.App->FormEng->Button2, Qt::LeftButton);
        QCOMPARE(p.VisibleWindows(), (QStringList{"Form4", "Form5", "FormEng"}));
        // The English editor closes from its title bar like its button; the Swedish one has no close box.
        p.App->Form5->close();
        QVERIFY(!p.App->Form5->isVisible());
        // Form4 lacks the close and system-menu hints, so the close() below leaves it visible and
        // only its Button1 hides it.
        QVERIFY(!(p.App->Form4->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(p.App->Form4->windowFlags() & Qt::WindowSystemMenuHint));
        p.App->Form4->close();
        QVERIFY(p.App->Form4->isVisible());
        QTest::mouseClick(p.App->Form4->Button1, Qt::LeftButton);
        QCOMPARE(p.VisibleWindows(), QStringList{"FormEng"});
    }

    void everyWayOutEndsTheProgram_data()
    {
        // The way number selects a case in the switch below; 4 falls through to default, the
        // Swedish close button.
        QTest::addColumn<int>("way");
        QTest::newRow("chooser closed before a choice") << 0;
        QTest::newRow("Exit") << 1;
        QTest::newRow("Avsluta with the editor open") << 2;
        QTest::newRow("English close button") << 3;
        QTest::newRow("Swedish close button") << 4;
    }
    // No QTRY wait follows the action, so each of these ways must have ended the program by the
    // time the click or close returns.
    void everyWayOutEndsTheProgram()
    {
        QFETCH(int, way);
        TTestProgram p;
        switch (way) {
            case 0:
                p.App->FormLanguage->close();
                break;
            case 1:
                ClickFlag(p.App->FormLanguage->Image1);
                QTest::mouseClick(p.App->FormEng->Button3, Qt::LeftButton);
                break;
            case 2:
                ClickFlag(p.App->FormLanguage->Image2);
                QTest::mouseClick(p.App->Form3->Button2, Qt::LeftButton);
                QTest::mouseClick(p.App->Form3->Button3, Qt::LeftButton);
                break;
            case 3:
                ClickFlag(p.App->FormLanguage->Image1);
                p.App->FormEng->close();
                break;
            default:
                ClickFlag(p.App->FormLanguage->Image2);
                p.App->Form3->close();
                break;
        }
        QVERIFY(p.App->Ended());
    }

    void windowPlacesAndFrames()
    {
        TTestProgram p;
        // Every window starts at a fixed screen position, so a layout change that moves one makes
        // these comparisons fail.
        QCOMPARE(p.App->FormEng->pos(), QPoint(154, 88));
        QCOMPARE(p.App->Form3->pos(), QPoint(15, 31));
        QCOMPARE(p.App->Form4->pos(), QPoint(14, 33));
        QCOMPARE(p.App->Form5->pos(), QPoint(17, 34));
        // The English window cannot be resized: it has no maximize button and its minimum and
        // maximum sizes are equal, yet it can be minimized.
        QVERIFY(!(p.App->FormEng->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(p.App->FormEng->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(p.App->FormEng->minimumSize(), p.App->FormEng->maximumSize());
        QVERIFY(!(p.App->FormLanguage->windowFlags() & Qt::WindowMinimizeButtonHint));
    }

    // Removing one table file before Run makes start-up fail: Run returns 1 and exactly one box
    // appears, naming the file and its folder in native separators.
    void startupFailureShowsApplicationErrorAndNoWindow()
    {
        TTestHome home;
        QVERIFY(QFile::remove(home.TablePath(QStringLiteral("SOILEng.DB"))));
        TBoxAnswerer boxes;
        QCOMPARE(TViloApplication::Run(), 1);
        const QList<TBoxSeen> seen = boxes.Take();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QString("Application Error"));
        QVERIFY2(seen[0].Text.contains(QLatin1String("SOILEng.DB")), qPrintable(seen[0].Text));
        QVERIFY2(seen[0].Text.contains(QDir::toNativeSeparators(home.TablesDir())), qPrintable(seen[0].Text));
        // Among top-level widgets only message boxes may still be visible, so no program window
        // was shown before the failure.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible() || qobject_cast<QMessageBox*>(w), qPrintable(w->objectName()));
    }

    // A text that is no number in Edit1 makes Calculate raise an error, which reaches a critical
    // box titled Vilo with the standard wording while the English window stays open.
    void errorsInHandlersReachTheStandardBox()
    {
        TTestProgram p;
        ClickFlag(p.App->FormLanguage->Image1);
        p.App->FormEng->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("abc"));
        TBoxAnswerer boxes;
        QTest::mouseClick(p.App->FormEng->Button1, Qt::LeftButton);
        const QList<TBoxSeen> seen = boxes.Take();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Title, QString("Vilo"));
        QCOMPARE(seen[0].Icon, QMessageBox::Critical);
        QCOMPARE(seen[0].Text, QString("'abc' is not a valid floating point value."));
        QVERIFY(p.App->FormEng->isVisible());
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order, each data-driven
// slot once per row of its _data table.
QTEST_MAIN(NavigationTest)
#include "navigation_test.moc"
