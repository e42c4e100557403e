// What assistive technology finds in each window, through Qt's accessibility interface:
// every control has a name, a closed lookup box offers the name it shows, and the flags
// of the chooser are buttons whose press action chooses a language.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/TViloApplication.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "report/TPrintPreview.h"
#include "report/Unit6.h"
#include "support/TestProgram.h"
#include "support/ViloTestSupport.h"
#include "ui/TDBLookupComboBox.h"
#include "ui/TDesignWindow.h"
#include "ui/TPointsTable.h"
#include "ui/TFlagButton.h"
#include "ui/TManualWindow.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit7.h"
#include "ui/Unit9.h"

using namespace ViloTest;

namespace {

const QLocale SwedishLocale(QLocale::Swedish, QLocale::Sweden);

// Returns the object's accessible interface and never null: a missing interface ends the whole
// test run through qFatal, naming the object, so callers dereference the result directly.
QAccessibleInterface* Accessible(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return iface;
}

// The name a screen reader announces: a combo box's own name is its value, so its
// label comes through the label relation; every other control carries its name.
QString HeardName(QAccessibleInterface* iface)
{
    // Any role other than ComboBox is answered by its Name text alone.
    if (iface->role() != QAccessible::ComboBox)
        return iface->text(QAccessible::Name);
    // The Name of each interface joined to the box by the Label relation is collected; a box with
    // no label gives an empty string, which CollectUnnamed reports as unnamed.
    QStringList labels;
    for (const auto& [label, relation] : iface->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    return labels.join(u' ');
}

// Roles that must carry a name of their own; an interface with any other role is treated as a
// container and searched through.
bool IsControl(QAccessible::Role role)
{
    switch (role) {
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::Table:
            return true;
        default:
            return false;
    }
}

// Controls under Iface (hidden ones too: they show under other conditions) that have
// no name; a control's own parts (a list's items, a grid's cells) are not walked.
void CollectUnnamed(QAccessibleInterface* iface, QStringList& unnamed)
{
    // Depth-first walk over the children by index, checking each control and descending into
    // everything else.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // child() can return null, and such an index is skipped rather than dereferenced.
        if (!child)
            continue;
        if (IsControl(child->role())) {
            // A name of only whitespace counts as no name.
            if (HeardName(child).trimmed().isEmpty()) {
                const QObject* object = child->object();
                // Each entry reads as class name then object name, for example "QLineEdit Edit1";
                // an interface with no QObject behind it gives "?" and an empty name.
                unnamed << QStringLiteral("%1 %2").arg(object ? object->metaObject()->className() : "?",
                                                       object ? object->objectName() : QString());
            }
            // A control ends the descent, so its items or cells are never asked for names.
            continue;
        }
        // A non-control, such as a group or a frame, is searched through for the controls inside
        // it.
        CollectUnnamed(child, unnamed);
    }
}

}  // namespace

// Each test slot builds its own TTestProgram, so no program state passes from one test to the
// next.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // QTest runs initTestCase once, before the first test slot.
    void initTestCase() { UseProgramFont(); }

    void everyControlOfEveryWindowHasAName()
    {
        TTestProgram p(SwedishLocale);
        // CheckBox1 of the English window is ticked before the walk, so that window's controls are
        // checked with the box ticked.
        p.App->FormEng->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        QList<QWidget*> windows = {p.App->FormLanguage.get(), p.App->FormEng.get(), p.App->Form3.get(),
                                   p.App->Form4.get(),        p.App->Form5.get(),   p.App->Form7.get(),
                                   p.App->Form9.get()};
        // The report is filled before the preview is built from Prepared(), so the preview shows
        // the filled report.
        p.App->Form6->Fill();
        TPrintPreview preview(p.App->Form6->Prepared());
        windows << &preview;
        // Both design windows are shown first so that DesignEng and DesignSve exist before their
        // pointers are taken into the list.
        p.App->ShowDesign(false);
        p.App->ShowDesign(true);
        windows << p.App->DesignEng.get() << p.App->DesignSve.get();
        p.App->ShowManual(TLanguage::English);
        p.App->ShowManual(TLanguage::Swedish);
        windows << p.App->ManualEng.get() << p.App->ManualSve.get();
        QStringList unnamed;
        // Each unnamed control is prefixed with its window's object name and a colon, so a failure
        // reads like "Form7:QLineEdit Edit1".
        for (QWidget* window : windows) {
            QStringList inWindow;
            CollectUnnamed(Accessible(window), inWindow);
            for (const QString& control : inWindow)
                unnamed << window->objectName() + QLatin1Char(':') + control;
        }
        // All unnamed controls of all windows are reported together in one failure message.
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
        // Named by the label the user sees beside them.
        QCOMPARE(HeardName(Accessible(p.App->Form7->findChild<QLineEdit*>(QStringLiteral("Edit1")))), QString("Name:"));
        QCOMPARE(HeardName(Accessible(p.App->Form9->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")))),
                 QString("Kontakt:"));
        // A combo box is heard through its label relation, so this checks the label beside the
        // City box, not the city it shows.
        QCOMPARE(HeardName(Accessible(p.App->FormEng->CityLookupComboBox)), QString("City"));
        QCOMPARE(HeardName(Accessible(p.App->Form3->DBLookupComboBox3)), QString::fromUtf8("Värmeisolering"));
        QCOMPARE(HeardName(Accessible(p.App->DesignEng->VariableBox)), QString("Vary:"));
        QCOMPARE(HeardName(Accessible(p.App->DesignSve->CriticalEdit)), QString("Egen kritisk RF (%):"));
        QCOMPARE(HeardName(Accessible(p.App->DesignSve->PointsTable)), QString("Tabell"));
        QCOMPARE(HeardName(Accessible(p.App->DesignEng->ExportButton)), QString::fromUtf8("Export Chart…"));
    }

    // The verdict is heard as its words under the heading "Verdict" (once), and a new verdict
    // as its new words.
    void theVerdictIsHeardUnderItsHeading()
    {
        TTestProgram p(SwedishLocale);
        p.App->ShowDesign(false);
        TDesignWindow* design = p.App->DesignEng.get();
        QAccessibleInterface* verdict = Accessible(design->VerdictLabel);
        // The label's accessible name is the verdict lines joined by blank lines, which must begin
        // with "No verdict" before any calculation.
        QCOMPARE(verdict->text(QAccessible::Name), design->VerdictLines().join(QStringLiteral("\n\n")));
        QVERIFY(verdict->text(QAccessible::Name).startsWith(QStringLiteral("No verdict")));
        const auto labels = verdict->relations(QAccessible::Label);
        // Exactly one label relation, so the heading is heard once and not repeated.
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0].first->text(QAccessible::Name), QStringLiteral("Verdict"));
        QStringList named;
        for (QLabel* label : design->findChildren<QLabel*>())
            if (Accessible(label)->text(QAccessible::Name) == QLatin1String("Verdict"))
                named << label->objectName();
        // Only the heading label is named "Verdict"; a second label with that name would make a
        // screen reader hear the heading twice.
        QCOMPARE(named, QStringList{"VerdictHeading"});

        // A new verdict is its new name (its announcement is heard through the platform's
        // bridge: atspi_verdict_test).
        design->CriticalEdit->setText(QStringLiteral("60"));
        // Read again after the edit: the name follows the current verdict text at the time it is
        // asked for.
        QCOMPARE(verdict->text(QAccessible::Name), design->VerdictLines().join(QStringLiteral("\n\n")));
        QVERIFY(verdict->text(QAccessible::Name).contains(QString::fromUtf8("critical 60\u00a0% (own value)")));
    }

    void aClosedLookupBoxOffersTheNameItShows()
    {
        TTestProgram p(SwedishLocale);
        // Table 1 of Form5's table set, the cities table here, whose current row the English
        // lookup box shows.
        TTable* cities = p.App->Form5->Tables()->Table(1);
        QAccessibleInterface* box = Accessible(p.App->FormEng->CityLookupComboBox);
        // From the start, and after a move made in the editor.
        for (int row : {0, 4}) {
            // Row 0 checks the starting state; row 4 checks that a move of the table's cursor
            // reaches the closed box.
            cities->MoveTo(row);
            // The box's Value must be the current row's first field, and never empty.
            QCOMPARE(box->text(QAccessible::Value), cities->FieldText(0));
            QVERIFY(!box->text(QAccessible::Value).isEmpty());
        }
    }

    // One data row per flag, picked by the swedish column.
    void aFlagsPressActionChoosesItsLanguage_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::newRow("English") << false;
        QTest::newRow("Swedish") << true;
    }
    void aFlagsPressActionChoosesItsLanguage()
    {
        QFETCH(bool, swedish);
        TTestProgram p(SwedishLocale);
        TFormLanguage* chooser = p.App->FormLanguage.get();
        // The spies count emissions of the chooser's two signals, so the test can tell which
        // language was chosen.
        QSignalSpy english(chooser, &TFormLanguage::OnEnglish);
        QSignalSpy svenska(chooser, &TFormLanguage::OnSwedish);
        // Image2 is the Swedish flag and Image1 the English one.
        QAccessibleInterface* flag = Accessible(swedish ? chooser->Image2 : chooser->Image1);
        QCOMPARE(flag->role(), QAccessible::Button);
        QCOMPARE(flag->text(QAccessible::Name), swedish ? QString("Svenska") : QString("English"));
        QAccessibleActionInterface* actions = flag->actionInterface();
        QVERIFY(actions);
        // The press action must be listed before it is run, since assistive technology finds
        // actions only through actionNames.
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        // QTRY_COMPARE polls while the event loop runs, so a press handled later through queued
        // events still counts.
        QTRY_COMPARE((swedish ? svenska : english).count(), 1);
        // The other flag's signal must not fire at all.
        QCOMPARE((swedish ? english : svenska).count(), 0);
        // The chosen language's window appears: Form3 for Swedish, FormEng for English, and the
        // chooser is hidden.
        QTRY_VERIFY((swedish ? static_cast<QWidget*>(p.App->Form3.get()) : p.App->FormEng.get())->isVisible());
        QVERIFY(!chooser->isVisible());
    }
};

// QTEST_MAIN makes the application object and runs every private slot in order.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
