// A calculation window's case: saved and opened again in a fresh window under either
// regional setting, refused when a box holds no number, its caption, unsaved changes and
// the question they raise, grey results that no longer belong to the inputs, the picks of
// an opened case against tables changed since, recent files and dropped files.
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include "data/case/TCaseFile.h"
#include "data/TErrorGuard.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "support/StandaloneEditors.h"
#include "support/ViloTestSupport.h"
#include "CaseWindowSupport.h"
#include "ui/TCaseDocument.h"
#include "ui/TDBLookupComboBox.h"
#include "ui/TErrorBox.h"
#include "ui/TRecentCases.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit7.h"
#include "ui/Unit9.h"

using namespace ViloTest;

namespace {

// The comma locale comes from Swedish settings and the full-stop locale from United Kingdom
// English settings.
const QLocale CommaLocale(QLocale::Swedish, QLocale::Sweden);
const QLocale PointLocale(QLocale::English, QLocale::UnitedKingdom);
// The text colour that marks stale results. Look compares against it exactly.
const QColor Grey(128, 128, 128);

// Selects all first, so the typed text replaces the box's contents. An empty text is typed as
// Delete, since typing nothing would leave the old text in place.
void Type(QLineEdit* box, const QString& text)
{
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        QTest::keyClicks(box, text);
}

// Clicks the centre of the control's rectangle.
void Click(QWidget* control)
{
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

// Down in a closed lookup box moves to the next row, as a user steps through the names.
void StepDown(TDBLookupComboBox* box, int rows)
{
    for (int i = 0; i < rows; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

// Returns the boxes' texts, in the boxes' order.
QStringList Texts(const QList<QLineEdit*>& boxes)
{
    QStringList texts;
    for (const QLineEdit* box : boxes)
        texts << box->text();
    return texts;
}

// The result boxes' look: "grey" with the stale tooltip, or "plain".
QString Look(const TCaseWindow& w, const QString& staleTip)
{
    // Lets pending events run first, so that updates queued by the last change are applied before
    // the palette and tooltip are read.
    QCoreApplication::processEvents();
    QStringList looks;
    // A box counts as "grey" when its text is grey and it has the stale tooltip, "plain" when its
    // text is not grey and it has no tooltip, and "mixed" otherwise. Duplicates are then removed:
    // boxes that all look alike give one word, while a split gives, for example, "grey,plain".
    for (const QLineEdit* box : w.Results()) {
        const bool grey = box->palette().color(QPalette::Text) == Grey;
        if (grey && box->toolTip() == staleTip)
            looks << QStringLiteral("grey");
        else if (!grey && box->toolTip().isEmpty())
            looks << QStringLiteral("plain");
        else
            looks << QStringLiteral("mixed");
    }
    looks.removeDuplicates();
    return looks.join(u',');
}

// The tooltip expected on stale results in the English window. SwedishStale is the one for the
// Swedish window.
const QString EnglishStale = QStringLiteral(
    "These results no longer belong to the inputs, ticks and picks above: press Calculate to bring them up to date.");
const QString SwedishStale = QString::fromUtf8(
    "Resultaten h\u00f6r inte l\u00e4ngre till indata, kryss och val ovan: tryck p\u00e5 Ber\u00e4kna f\u00f6r att "
    "uppdatera dem.");

}  // namespace

class CaseDocumentTest : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Dir lives as long as the test object, so every test writes into the same temporary folder.
    // PathOf gives a path inside it.
    QString PathOf(const QString& name) const { return Dir.filePath(name); }

private slots:
    void initTestCase()
    {
        UseProgramFont();
        SetErrorHandler([](const QString& message) { ShowErrorBox(message); });
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Each row crosses the window's language with the locales at save and at open, including both
    // changes of separator.
    void savedCaseOpensAlikeInAFreshWindow_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QLocale>("savedUnder");
        QTest::addColumn<QLocale>("openedUnder");
        QTest::newRow("English, point to point") << false << PointLocale << PointLocale;
        QTest::newRow("English, point to comma") << false << PointLocale << CommaLocale;
        QTest::newRow("Swedish, comma to comma") << true << CommaLocale << CommaLocale;
        QTest::newRow("Swedish, comma to point") << true << CommaLocale << PointLocale;
    }
    // Every box, tick, pick, detail and result comes back; numbers in the separator of the
    // regional settings the case is opened under; a Calculate there gives the same results.
    void savedCaseOpensAlikeInAFreshWindow()
    {
        QFETCH(bool, swedish);
        QFETCH(QLocale, savedUnder);
        QFETCH(QLocale, openedUnder);
        TTestHome home;
        TBoxAnswerer answerer;
        const QString path = PathOf(QStringLiteral("house-12.vilo"));
        // The values are written here with full stops, and each is converted to the saving
        // locale's separator before it is typed.
        const QStringList typed = {"18.5", "3.5", "12", "8", "0.12", "0.15"};  // in Inputs() order
        QStringList results;
        // Holds the record number of each table at save time, indexed by TableNumber minus one.
        std::array<int, 5> rows{};
        {
            // The saving window lives only in this block, so it is gone before the opening window
            // is made.
            QLocale::setDefault(savedUnder);
            TCaseWindow w(swedish);
            for (int i = 0; i < typed.size(); ++i)
                Type(w.Inputs()[i], QString(typed[i]).replace(u'.', savedUnder.decimalPoint()));
            Click(w.Window->findChild<QCheckBox*>(QStringLiteral("CheckBox1")));
            Click(w.Window->findChild<QCheckBox*>(QStringLiteral("CheckBox2")));
            // Each lookup box is stepped away from its first row, so the restored picks are not
            // just the defaults.
            StepDown(w.Window->CityLookupComboBox, 2);
            StepDown(w.Window->DBLookupComboBox1, 3);
            StepDown(w.Window->DBLookupComboBox2, 1);
            StepDown(w.Window->DBLookupComboBox3, 2);
            StepDown(w.Window->DBLookupComboBox4, 1);
            // The name, project and memo in the details dialog are part of the case as well.
            QTest::keyClicks(w.Dialog->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("A. Engineer"));
            QTest::keyClicks(w.Dialog->findChild<QLineEdit*>(QStringLiteral("Edit2")),
                             QString::fromUtf8("Hus 12, \u00e5tta"));
            w.Dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                ->setPlainText(QStringLiteral("Line one\n\nLine three\n"));
            Click(w.Window->Button1);
            QCOMPARE(answerer.TakeTexts(), QStringList());
            results = Texts(w.Results());
            QVERIFY(!results[0].isEmpty());
            // Records each table's current row after the picks, for comparison once the case is
            // reopened.
            for (TTableKind kind : AllTableKinds)
                rows[TableNumber(kind) - 1] = w.Table(kind)->RecNo();
            QVERIFY(w.Case->SaveTo(path));
            QCOMPARE(w.Caption(), swedish ? QString("Vilo Sve - house-12.vilo") : QString("Vilo Eng - house-12.vilo"));
        }
        QLocale::setDefault(openedUnder);
        TCaseWindow w(swedish);
        // Load returns an empty list, meaning no table differs from what was saved.
        QVERIFY(w.Case->Load(ReadCaseFile(path), path).isEmpty());
        QStringList expected = typed;
        // A typed value such as "18.5" is expected as "18,5" when the case is opened under the
        // comma locale.
        expected.replaceInStrings(QStringLiteral("."), openedUnder.decimalPoint());
        QCOMPARE(Texts(w.Inputs()), expected);
        QVERIFY(w.Window->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked() &&
                w.Window->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isChecked());
        // The window is not shown, so isHidden checks the restored tick rather than visibility.
        QVERIFY(!w.Window->findChild<QLineEdit*>(QStringLiteral("Edit14"))->isHidden());
        for (TTableKind kind : AllTableKinds)
            QCOMPARE(w.Table(kind)->RecNo(), rows[TableNumber(kind) - 1]);
        QCOMPARE(w.Dialog->Name(), QString("A. Engineer"));
        QCOMPARE(w.Dialog->Project(), QString::fromUtf8("Hus 12, \u00e5tta"));
        QCOMPARE(w.Dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText(),
                 QString("Line one\n\nLine three\n"));
        // Results come back from the file and count as current. A freshly opened case is therefore
        // unmodified and shown plain.
        QCOMPARE(Texts(w.Results()), results);
        QVERIFY(w.Case->ResultsCurrent());
        QVERIFY(!w.Case->IsModified());
        QCOMPARE(Look(w, swedish ? SwedishStale : EnglishStale), QString("plain"));
        QCOMPARE(w.Caption(), swedish ? QString("Vilo Sve - house-12.vilo") : QString("Vilo Eng - house-12.vilo"));
        // FilePath holds the absolute path.
        QCOMPARE(w.Case->FilePath(), QFileInfo(path).absoluteFilePath());
        // Calculate on the opened case gives the same texts, so the saved results match what the
        // inputs give.
        Click(w.Window->Button1);
        QCOMPARE(answerer.TakeTexts(), QStringList());
        QCOMPARE(Texts(w.Results()), results);
    }

    // Covers each kind of bad text: letters, an empty box, a comma under the full-stop locale, and
    // a value beyond single precision.
    void saveRefusesABoxWithoutANumber_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters") << "Edit2"
                                 << "abc"
                                 << "'abc' is not a valid floating point value.";
        QTest::newRow("empty, last box read") << "Edit16"
                                              << ""
                                              << "'' is not a valid floating point value.";
        QTest::newRow("other separator") << "Edit4"
                                         << "0,1"
                                         << "'0,1' is not a valid floating point value.";
        QTest::newRow("beyond single precision") << "Edit1"
                                                 << "1e39"
                                                 << "Floating point overflow.";
    }
    // The box Calculate shows for the same text, and a file that keeps what it held.
    void saveRefusesABoxWithoutANumber()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QLocale::setDefault(PointLocale);
        TTestHome home;
        TBoxAnswerer answerer;
        TCaseWindow w(false);
        const QString path = PathOf(QStringLiteral("kept.vilo"));
        // Removed first, because every data row reuses kept.vilo.
        QFile::remove(path);
        // A valid save comes first; its bytes are compared after the refused Save.
        QVERIFY(w.Case->SaveTo(path));
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray saved = before.readAll();

        Type(w.Window->findChild<QLineEdit*>(box), text);
        // Save fails on the bad box with the same message that Calculate gives.
        QVERIFY(!w.Case->Save());
        QCOMPARE(answerer.TakeTexts(), QStringList{message});
        Click(w.Window->Button1);
        QCOMPARE(answerer.TakeTexts(), QStringList{message});
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        // The file on disk is byte for byte what the first save wrote.
        QCOMPARE(after.readAll(), saved);
        QVERIFY(w.Case->IsModified());
        // The case stays modified, as the star in the caption shows.
        QCOMPARE(w.Caption(), QString("Vilo Eng - kept.vilo *"));

        // Untitled, nothing is created.
        TCaseWindow other(true);
        // In an untitled case, here in the Swedish window, a refused SaveTo creates no file and
        // sets no path.
        Type(other.Window->findChild<QLineEdit*>(box), text);
        const QString fresh = PathOf(QStringLiteral("never.vilo"));
        QVERIFY(!other.Case->SaveTo(fresh));
        QCOMPARE(answerer.TakeTexts(), QStringList{message});
        QVERIFY(!QFile::exists(fresh));
        QVERIFY(other.Case->FilePath().isEmpty());
        QCOMPARE(other.Caption(), QString("Vilo Sve"));
    }

    void aFileThatCannotBeWrittenIsReported()
    {
        // The path points into a folder that does not exist, so the write fails. One message
        // reports it, beginning with the path, and the case stays untitled.
        TTestHome home;
        TBoxAnswerer answerer;
        TCaseWindow w(false);
        const QString path = PathOf(QStringLiteral("no-such-folder/case.vilo"));
        QVERIFY(!w.Case->SaveTo(path));
        const QStringList texts = answerer.TakeTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(QStringLiteral("Cannot write the case file '%1'").arg(path)),
                 qPrintable(texts[0]));
        QVERIFY(w.Case->FilePath().isEmpty());
        QCOMPARE(w.Caption(), QString("Vilo Eng"));
    }

    // The caption names the file and marks unsaved changes; an untitled case never does.
    void captionFollowsTheFileAndItsChanges()
    {
        QLocale::setDefault(PointLocale);
        TTestHome home;
        TBoxAnswerer answerer;
        TCaseWindow w(false);
        // This is typed before any save. An untitled case reports no modification, and its caption
        // names no file.
        Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("21"));
        QCOMPARE(w.Caption(), QString("Vilo Eng"));
        QVERIFY(!w.Case->IsModified());
        QVERIFY(w.Case->SaveTo(PathOf(QStringLiteral("a.vilo"))));
        QCOMPARE(w.Caption(), QString("Vilo Eng - a.vilo"));

        // Each step changes one kind of thing: an input, a tick, a pick, a dialog field, the memo,
        // a result box, and Calculate itself. Each step must mark the case modified, and Save must
        // clear the mark before the next step.
        const QList<std::function<void()>> changes = {
            [&] { Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("22")); },
            [&] { Click(w.Window->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))); },
            [&] { StepDown(w.Window->DBLookupComboBox4, 1); },
            [&] { QTest::keyClicks(w.Dialog->findChild<QLineEdit*>(QStringLiteral("Edit2")), QStringLiteral("x")); },
            [&] {
                w.Dialog->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                    ->setPlainText(QStringLiteral("new contact"));
            },
            [&] { Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit13")), QStringLiteral("typed")); },
            [&] { Click(w.Window->Button1); },
        };
        for (int i = 0; i < changes.size(); ++i) {
            changes[i]();
            // The step's index tells which step failed.
            QVERIFY2(w.Case->IsModified(), qPrintable(QString::number(i)));
            QCOMPARE(w.Caption(), QString("Vilo Eng - a.vilo *"));
            QVERIFY(w.Case->Save());
            QCOMPARE(w.Caption(), QString("Vilo Eng - a.vilo"));
        }
        // Back to what was saved is no change.
        Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit3")), QStringLiteral("16"));
        QCOMPARE(w.Caption(), QString("Vilo Eng - a.vilo *"));
        // Typing the saved 15 again clears the mark. The mark follows whether the contents differ
        // from what was saved, not whether any edit took place.
        Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit3")), QStringLiteral("15"));
        QCOMPARE(w.Caption(), QString("Vilo Eng - a.vilo"));
        QCOMPARE(answerer.TakeTexts(), QStringList());
    }

    // Save and Discard let the case be set aside, while Cancel keeps it; only Save writes the
    // file.
    void unsavedChangesAsk_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("mayGo");
        QTest::addColumn<bool>("written");
        QTest::newRow("English, Save") << false << int(QMessageBox::Save) << true << true;
        QTest::newRow("English, Discard") << false << int(QMessageBox::Discard) << true << false;
        QTest::newRow("English, Cancel") << false << int(QMessageBox::Cancel) << false << false;
        QTest::newRow("Swedish, Save") << true << int(QMessageBox::Save) << true << true;
        QTest::newRow("Swedish, Cancel") << true << int(QMessageBox::Cancel) << false << false;
    }
    void unsavedChangesAsk()
    {
        QFETCH(bool, swedish);
        QFETCH(int, answer);
        QFETCH(bool, mayGo);
        QFETCH(bool, written);
        TTestHome home;
        TBoxAnswerer answerer;
        TCaseWindow w(swedish);
        // Untitled: never asked, whatever changed.
        Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("25"));
        // Even after a change, an untitled case is set aside without a question.
        QVERIFY(w.Case->MaySetAside());
        const QString path = PathOf(QStringLiteral("ask.vilo"));
        QVERIFY(w.Case->SaveTo(path));
        // Straight after a save there is nothing to ask about.
        QVERIFY(w.Case->MaySetAside());
        QCOMPARE(answerer.TakeTexts(), QStringList());

        Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("26"));
        // Queues the button the answerer will press on the next box.
        answerer.Queue(QMessageBox::StandardButton(answer));
        QCOMPARE(w.Case->MaySetAside(), mayGo);
        const QList<TBoxSeen> boxes = answerer.Take();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].Title, swedish ? QString("Vilo Sve") : QString("Vilo Eng"));
        QCOMPARE(boxes[0].Text, swedish ? QString::fromUtf8("Fallet \"ask.vilo\" har \u00e4ndringar som inte \u00e4r "
                                                            "sparade.\nSpara dem?")
                                        : QString("The case \"ask.vilo\" has changes that are not saved.\nSave them?"));
        // The buttons are sorted, so the comparison does not depend on their order in the box.
        QStringList buttons = boxes[0].Buttons;
        buttons.sort();
        QCOMPARE(buttons, swedish ? QStringList({"&Spara", "Avbryt", "Spara &inte"})
                                  : QStringList({"&Discard", "&Save", "Cancel"}));
        // The file's indoor temperature shows whether the question's Save wrote it: 26 after Save,
        // otherwise the 25 from the earlier save.
        QCOMPARE(ReadCaseFile(path).IndoorTemp, written ? 26.0f : 25.0f);
        QCOMPARE(w.Case->IsModified(), !written);
    }

    // Save in the question fails like any Save: the case stays, and so does the program.
    void aRefusedSaveInTheQuestionKeepsTheCase()
    {
        TTestHome home;
        TBoxAnswerer answerer;
        TCaseWindow w(false);
        QVERIFY(w.Case->SaveTo(PathOf(QStringLiteral("bad.vilo"))));
        // Edit2 gets a text that is not a number, so the Save chosen in the question fails.
        Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit2")), QStringLiteral("wide"));
        answerer.Queue(QMessageBox::Save);
        QVERIFY(!w.Case->MaySetAside());
        const QStringList texts = answerer.TakeTexts();
        // Two boxes appear: the question first, then the parse error from the failed Save.
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[1], QString("'wide' is not a valid floating point value."));
        QVERIFY(w.Case->IsModified());
    }

    // Results go grey with a tooltip when an input, tick or pick no longer matches the last
    // Calculate, keep their texts, and are plain again when it matches or after Calculate.
    void resultsThatNoLongerBelongAreGrey()
    {
        for (const bool swedish : {false, true}) {
            // Each window runs under the locale whose separator it uses.
            QLocale::setDefault(swedish ? CommaLocale : PointLocale);
            TTestHome home;
            TBoxAnswerer answerer;
            TCaseWindow w(swedish);
            const QString stale = swedish ? SwedishStale : EnglishStale;
            QCOMPARE(Look(w, stale), QString("plain"));  // nothing calculated yet
            Click(w.Window->Button1);
            const QStringList results = Texts(w.Results());
            QCOMPARE(Look(w, stale), QString("plain"));
            QVERIFY(w.Case->ResultsCurrent());

            // Each change is paired with its undo, and the undo must bring the plain look back.
            // Staleness is therefore judged against the inputs of the last Calculate, not by
            // whether anything has changed since then.
            const QList<std::pair<std::function<void()>, std::function<void()>>> changes = {
                {[&] { Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit3")), QStringLiteral("16")); },
                 [&] { Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit3")), QStringLiteral("15")); }},
                {[&] { Click(w.Window->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))); },
                 [&] { Click(w.Window->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))); }},
                {[&] { StepDown(w.Window->CityLookupComboBox, 1); },
                 [&] { QTest::keyClick(w.Window->CityLookupComboBox, Qt::Key_Up); }},
                // A move in the editor changes the row Calculate reads, the box aside.
                {[&] { w.Table(TTableKind::Soil)->Next(); }, [&] { w.Table(TTableKind::Soil)->Prior(); }},
                {[&] { w.Table(TTableKind::Concrete)->SetFieldText(1, QStringLiteral("2")); },
                 [&] { w.Table(TTableKind::Concrete)->Cancel(); }},
            };
            for (const auto& [change, undo] : changes) {
                change();
                QCOMPARE(Look(w, stale), QString("grey"));
                QVERIFY(!w.Case->ResultsCurrent());
                // The result texts stay as they were while grey.
                QCOMPARE(Texts(w.Results()), results);
                undo();
                QCOMPARE(Look(w, stale), QString("plain"));
            }
            // Typing into a result box is no change of the inputs.
            Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit6")), QStringLiteral("1.0000"));
            QCOMPARE(Look(w, stale), QString("plain"));

            Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("25"));
            QCOMPARE(Look(w, stale), QString("grey"));
            // A Calculate that fails writes nothing and leaves them grey.
            Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit2")), QStringLiteral("x"));
            Click(w.Window->Button1);
            // The parse error gives one box, and nothing is written.
            QCOMPARE(answerer.TakeTexts().size(), 1);
            QCOMPARE(Look(w, stale), QString("grey"));
            Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit2")), QStringLiteral("10"));
            Click(w.Window->Button1);
            QCOMPARE(Look(w, stale), QString("plain"));
            // With the new inputs, the results differ from the first ones.
            QVERIFY(Texts(w.Results()) != results);

            // Saved while grey, opened grey.
            Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("19"));
            const QString path = PathOf(QStringLiteral("stale.vilo"));
            QVERIFY(w.Case->SaveTo(path));
            const TCase saved = ReadCaseFile(path);
            // The file records results that are no longer current.
            QVERIFY(saved.Results && !saved.Results->Current);
            TCaseWindow again(swedish);
            QVERIFY(again.Case->Load(saved, path).isEmpty());
            // A case opened from that file shows its results grey until the next Calculate.
            QCOMPARE(Look(again, stale), QString("grey"));
            Click(again.Window->Button1);
            QCOMPARE(Look(again, stale), QString("plain"));
        }
    }

    // An opened case picks the first row of each name and uses the tables as they are now;
    // every way they differ from the saved rows is listed in one box, and the results that
    // came from the old values are grey.
    void picksAgainstChangedTables()
    {
        QLocale::setDefault(PointLocale);
        TTestHome home;
        TBoxAnswerer answerer;
        const QString path = PathOf(QStringLiteral("changed.vilo"));
        {
            TCaseWindow w(false);
            StepDown(w.Window->CityLookupComboBox, 1);  // Lund
            StepDown(w.Window->DBLookupComboBox2, 2);   // Concrete w/c 0.60
            Click(w.Window->Button1);
            // The case is saved with these picks and the cell values of their rows.
            QVERIFY(w.Case->SaveTo(path));
        }
        {
            // Meanwhile: a second "Lund" before the first, and the concrete renamed.
            TCaseWindow w(false);
            TTable* cities = w.Table(TTableKind::City);
            // A new Lund row is inserted. Only two of its cells differ from the saved Lund: 9.5
            // against 8.8 and an empty cell against 10.94, as the report below shows.
            cities->Insert();
            for (const auto& [position, text] : {std::pair{0, "Lund"}, {1, "9.5"}, {2, "6.95"}, {3, "80"}, {4, ""}})
                cities->SetFieldText(position, QString::fromLatin1(text));
            cities->Post();
            TTable* concretes = w.Table(TTableKind::Concrete);
            // Renames row 2, the saved concrete, so that no row carries the saved name.
            concretes->MoveTo(2);
            concretes->SetFieldText(0, QStringLiteral("Concrete w/c 0.60 (old)"));
            concretes->Post();
        }
        TCaseWindow w(false);
        // Moved to row 1 before Load. No row has the saved name, so Load leaves the table here and
        // the report names this row.
        w.Table(TTableKind::Concrete)->MoveTo(1);
        const QString usedConcrete = w.Table(TTableKind::Concrete)->FieldText(0);
        const TCase saved = ReadCaseFile(path);
        const QVector<TCaseDifference> differences = w.Case->Load(saved, path);
        // There are three differences: two cells of the Lund row and the missing concrete.
        QCOMPARE(differences.size(), 3);
        // Row 0 is the inserted Lund, the first of that name.
        QCOMPARE(w.Table(TTableKind::City)->RecNo(), 0);      // the first Lund
        QCOMPARE(w.Table(TTableKind::Concrete)->RecNo(), 1);  // no such name: not moved
        QCOMPARE(Look(w, EnglishStale), QString("grey"));
        // Another concrete stands in for the one saved: the case is not what its file holds.
        QVERIFY(w.Case->IsModified());
        QCOMPARE(w.Caption(), QString("Vilo Eng - changed.vilo *"));
        // Every difference goes into one warning box, titled with the caption but without the file
        // name.
        w.Case->ReportDifferences(differences);
        const QList<TBoxSeen> boxes = answerer.Take();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].Title, QString("Vilo Eng"));
        QCOMPARE(boxes[0].Icon, QMessageBox::Warning);
        // The English text uses full stops in numbers and shows an empty cell as "(empty)".
        QCOMPARE(boxes[0].Text,
                 QString::fromUtf8(
                     "The tables have changed since \"changed.vilo\" was saved. The case uses the tables as they are "
                     "now:\n\n"
                     "City (CityEng.DB), row \"Lund\": column \"Annual mean temperature (\u00b0C)\" saved 8.8, now "
                     "9.5\n"
                     "City (CityEng.DB), row \"Lund\": column \"July vapour content (g/m3)\" saved 10.94, now "
                     "(empty)\n"
                     "Concrete (ConcreteEng.DB), row \"Concrete w/c 0.60\": no row of that name; the case uses "
                     "\"%1\" now")
                     .arg(usedConcrete));
        // The same differences under a comma, in Swedish.
        QLocale::setDefault(CommaLocale);
        TCaseWindow sve(true);
        // A Swedish copy of the saved case. Its picks are emptied, so only the soil and insulation
        // picks set below are compared.
        TCase swedishCase = saved;
        swedishCase.Language = TLanguage::Swedish;
        swedishCase.Picks = {};
        // A soil pick named "Lera" that no soil row matches, so only the missing row is reported
        // for it.
        swedishCase.Pick(TTableKind::Soil) = TCasePick{QStringLiteral("Lera"), {{QStringLiteral("Mark"), "Lera"}}};
        // The insulation pick is copied from the Swedish window's current row and then changed.
        // Cell 1 is given the value 0.5 and cell 2's column is renamed "Gammal". This gives one
        // changed value, one column that is gone and one new column.
        swedishCase.Pick(TTableKind::Insulation) = CurrentPick(*sve.Table(TTableKind::Insulation), "Isolering");
        swedishCase.Pick(TTableKind::Insulation)->Cells[1].Value = 0.5;
        swedishCase.Pick(TTableKind::Insulation)->Cells[2].Column = QStringLiteral("Gammal");
        sve.Case->ReportDifferences(sve.Case->Load(swedishCase, path));
        const QString row = swedishCase.Pick(TTableKind::Insulation)->Name;
        const QString usedSoil = sve.Table(TTableKind::Soil)->FieldText(0);
        // Under the comma locale the numbers read 0,5 and 0,038, while 8E-7 keeps its exponent
        // form.
        QCOMPARE(
            answerer.TakeTexts(),
            QStringList{QString::fromUtf8(
                            "Tabellerna har \u00e4ndrats sedan \"changed.vilo\" sparades. Fallet anv\u00e4nder "
                            "tabellerna som de \u00e4r nu:\n\n"
                            "V\u00e4rmeisolering (INSULAT.DB), rad \"%1\": kolumn \"V\u00e4rmekonduktivitet\" "
                            "sparad 0,5, nu 0,038\n"
                            "V\u00e4rmeisolering (INSULAT.DB), rad \"%1\": kolumn \"Gammal\" finns inte "
                            "l\u00e4ngre (sparad 8E-7)\n"
                            "V\u00e4rmeisolering (INSULAT.DB), rad \"%1\": ny kolumn \"\u00c5ngpermeabilitet\" (nu "
                            "8E-7)\n"
                            "Mark (SOIL.DB), rad \"Lera\": ingen rad med det namnet; fallet anv\u00e4nder nu "
                            "\"%2\"")
                            .arg(row, usedSoil)});
        // The missing soil row leaves the Swedish case modified too.
        QCOMPARE(sve.Caption(), QString("Vilo Sve - changed.vilo *"));
    }

    // Names and values from a case file or a table are quoted, escaped and cut short: each
    // difference keeps to its line and reads in its own direction, and the box fits on the
    // screen.
    void differencesQuoteNamesAndListWhatFits()
    {
        QLocale::setDefault(PointLocale);
        TTestHome home;
        TBoxAnswerer answerer;
        TCaseWindow w(false);
        // The text holds a newline, an escape character, a right-to-left override (U+202E) and a
        // NUL. The report writes each of them out as an escape.
        const QString hostile = QStringLiteral("Lund\n\x1b[31m") + QChar(0x202e) + QChar(0);
        TCase c;
        // The city pick's name is that text followed by 200 n's. No row has this name, and it is
        // long enough to be cut short.
        c.Pick(TTableKind::City) = TCasePick{hostile + QString(200, u'n'), {}};
        c.Pick(TTableKind::Concrete) =
            CurrentPick(*w.Table(TTableKind::Concrete), NameFieldName(TLanguage::English, TTableKind::Concrete));
        // Adds 25 cells whose columns the concrete table lacks. Each is reported as gone, so with
        // the city's missing row there are 26 differences.
        for (int i = 0; i < 25; ++i)
            c.Pick(TTableKind::Concrete)->Cells.push_back({QStringLiteral("old\t%1").arg(i), hostile});
        // The file name holds a newline, which the caption and the report both show escaped.
        const QString path = PathOf(QStringLiteral("odd\nname.vilo"));
        const QVector<TCaseDifference> differences = w.Case->Load(c, path);
        QCOMPARE(differences.size(), 26);
        QCOMPARE(w.Caption(), QStringLiteral("Vilo Eng - odd\\nname.vilo *"));  // the city's row is gone
        w.Case->ReportDifferences(differences);
        const QStringList lines = answerer.TakeTexts().value(0).split(u'\n');
        // The report has the heading, a blank line, ten differences and a closing count, 13 lines
        // in all. The other 16 of the 26 differences are only counted.
        QCOMPARE(lines.size(), 2 + 10 + 1);
        QCOMPARE(lines[0],
                 QStringLiteral("The tables have changed since \"odd\\nname.vilo\" was saved. The case uses the "
                                "tables as they are now:"));
        // The city name is cut after 38 of its 200 n's and ends with "...".
        QCOMPARE(lines[2], QStringLiteral("City (CityEng.DB), row \"Lund\\n\\x1b[31m\\u202e\\0%1...\": no row of that "
                                          "name; the case uses \"%2\" now")
                               .arg(QString(38, u'n'), w.Table(TTableKind::City)->FieldText(0)));
        const QString concrete = c.Pick(TTableKind::Concrete)->Name;
        QCOMPARE(lines[3], QStringLiteral("Concrete (ConcreteEng.DB), row \"%1\": column \"old\\t0\" is gone (saved "
                                          "Lund\\n\\x1b[31m\\u202e\\0)")
                               .arg(concrete));
        QCOMPARE(lines.last(), QStringLiteral("... and 16 more"));
    }

    void recentFilesKeepTenThatExist()
    {
        TTestHome home;
        TRecentCases recent;
        QStringList made;
        // Twelve files are made and added in order. The list keeps ten of them, newest first.
        for (int i = 0; i < 12; ++i) {
            made << PathOf(QStringLiteral("recent-%1.vilo").arg(i));
            QFile file(made.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
            recent.Add(made.last());
        }
        QStringList expected;
        // The expected list is files 11 down to 2; files 0 and 1 have dropped off.
        for (int i = 11; i >= 2; --i)
            expected << made[i];
        QCOMPARE(recent.Files(), expected);
        // Again, spelled another way: first, once.
        recent.Add(Dir.path() + QStringLiteral("/./recent-5.vilo"));
        expected.removeAll(made[5]);
        expected.prepend(made[5]);
        QCOMPARE(recent.Files(), expected);
        // A file that went is dropped, and the list is shared through the settings.
        QVERIFY(QFile::remove(made[11]));
        expected.removeAll(made[11]);
        // A freshly made TRecentCases leaves out the file that was deleted from disk.
        QCOMPARE(TRecentCases().Files(), expected);
        // Remove takes the named file out of the list.
        recent.Remove(made[5]);
        expected.removeAll(made[5]);
        QCOMPARE(recent.Files(), expected);
    }

    // A case file dropped on any control is handed on to be opened, not typed into a box.
    void droppedCaseFilesAreOpened()
    {
        TTestHome home;
        TCaseWindow w(false);
        // OpenRequested carries the path of the dropped file.
        QSignalSpy opened(w.Case.get(), &TCaseDocument::OpenRequested);
        // Sends a drag-enter and then a drop straight to the target, lets pending events run, and
        // returns whether the drag-enter was accepted.
        const auto drop = [&](QWidget* target, const QString& file) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(file)});
            QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(target, &enter);
            QDropEvent dropped(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(target, &dropped);
            QCoreApplication::processEvents();
            return enter.isAccepted();
        };
        // The extension is in upper case and is still accepted. The file is never created, so the
        // drop does not need it to exist.
        const QString caseFile = PathOf(QStringLiteral("dropped.VILO"));
        QVERIFY(drop(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), caseFile));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.takeFirst().value(0).toString(), caseFile);
        // Edit1 keeps its default of 20, so the path was not typed into the box.
        QCOMPARE(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString("20"));
        // takeFirst emptied the spy, so a count of 1 here means the drop on the group box raised
        // one more request.
        QVERIFY(drop(w.Window->GroupBox1, caseFile));
        QCOMPARE(opened.count(), 1);
        opened.clear();
        // A .txt file is refused at drag-enter and raises no request.
        QVERIFY(!drop(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), PathOf(QStringLiteral("notes.txt"))));
        QCOMPARE(opened.count(), 0);
    }
};

QTEST_MAIN(CaseDocumentTest)
#include "casedocument_test.moc"
