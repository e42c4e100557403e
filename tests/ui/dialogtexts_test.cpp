// Qt's own texts in the dialogs the program adds to the original windows: a file dialog of
// Open, Save As or Export Chart shows Qt's Swedish ("Leta i", "Spara", "Avbryt") when a
// Swedish window opens it and Qt's English from an English one; the windows that are open
// meanwhile keep the texts they have.
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "data/TToolkitTranslation.h"
#include "support/ViloTestSupport.h"
#include "ui/TDesignWindow.h"
#include "data/study/TDesignTexts.h"
#include "CaseWindowSupport.h"

using namespace ViloTest;

namespace {

enum TDialog { Open, SaveAs, ExportChart };

// Opens the dialog from the window of its language and cancels it; what it showed.
TBoxSeen Seen(bool Swedish, TDialog Dialog)
{
    TCaseWindow w(Swedish);
    std::unique_ptr<TDesignWindow> design;
    TBoxAnswerer answerer;
    answerer.QueueFile(QString());
    switch (Dialog) {
        case Open:
            w.Window->OpenAction->trigger();
            break;
        case SaveAs:
            w.Window->SaveAsAction->trigger();
            break;
        case ExportChart:
            design =
                std::make_unique<TDesignWindow>(Swedish ? SwedishDesignTexts() : EnglishDesignTexts(), w.Window.get());
            QTest::mouseClick(design->ExportButton, Qt::LeftButton);
            break;
    }
    const QList<TBoxSeen> seen = answerer.Take();
    if (seen.size() != 1 || seen[0].Text != QLatin1String("<file dialog>"))
        qFatal("no file dialog was seen");
    return seen[0];
}

}  // namespace

class DialogTextsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        UseProgramFont();
        QVERIFY2(TToolkitTranslation::Available(TLanguage::Swedish), "Qt's Swedish translations are not installed");
    }

    // An English row after the Swedish ones: Qt's Swedish is gone when its dialog has closed.
    void aFileDialogSpeaksItsWindowsLanguage_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("buttons");
        const QStringList englishLabels{"Look in:", "File name:", "Files of type:"};
        const QStringList swedishLabels{"Leta i:", "Filnamn:", "Filer av typen:"};
        QTest::newRow("English Open") << false << int(Open) << englishLabels << QStringList{"Open", "Cancel"};
        QTest::newRow("Swedish Open") << true << int(Open) << swedishLabels
                                      << QStringList{QString::fromUtf8("Öppna"), "Avbryt"};
        QTest::newRow("Swedish Save As") << true << int(SaveAs) << swedishLabels << QStringList{"Spara", "Avbryt"};
        QTest::newRow("Swedish Export Chart")
            << true << int(ExportChart) << swedishLabels << QStringList{"Spara", "Avbryt"};
        QTest::newRow("English Export Chart")
            << false << int(ExportChart) << englishLabels << QStringList{"Save", "Cancel"};
    }
    void aFileDialogSpeaksItsWindowsLanguage()
    {
        QFETCH(bool, swedish);
        QFETCH(int, dialog);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, buttons);
        const TBoxSeen seen = Seen(swedish, TDialog(dialog));
        for (const QString& label : labels)
            QVERIFY2(seen.Labels.contains(label), qPrintable(label + " not in " + seen.Labels.join(" | ")));
        QStringList shown = seen.Buttons;
        shown.sort();
        buttons.sort();
        QCOMPARE(shown, buttons);
    }

    // While a Swedish dialog is open, a window with a button box whose standard button
    // carries the program's own text keeps that text, and an English text box's menu made
    // after the dialog is English again.
    void theOtherWindowsKeepTheirTexts()
    {
        QDialogButtonBox other(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        other.button(QDialogButtonBox::Ok)->setText(QStringLiteral("Convert / Konvertera"));
        other.show();
        QString duringOk, duringCancel;
        QTimer peek;
        peek.setInterval(1);
        QObject::connect(&peek, &QTimer::timeout, [&] {
            if (qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                duringOk = other.button(QDialogButtonBox::Ok)->text();
                duringCancel = other.button(QDialogButtonBox::Cancel)->text();
            }
        });
        peek.start();
        const TBoxSeen seen = Seen(true, Open);
        peek.stop();
        QVERIFY(seen.Labels.contains(QStringLiteral("Leta i:")));
        QCoreApplication::processEvents();
        QCOMPARE(duringOk, QStringLiteral("Convert / Konvertera"));
        QCOMPARE(duringCancel, QStringLiteral("Cancel"));
        QCOMPARE(other.button(QDialogButtonBox::Ok)->text(), QStringLiteral("Convert / Konvertera"));
        QCOMPARE(other.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

        TCaseWindow english(false);
        const std::unique_ptr<QMenu> menu(
            english.Window->findChild<QLineEdit*>(QStringLiteral("Edit1"))->createStandardContextMenu());
        QStringList actions;
        for (QAction* action : menu->actions())
            actions << action->text().section(u'\t', 0, 0);
        QVERIFY2(actions.contains(QStringLiteral("&Undo")), qPrintable(actions.join(" | ")));
    }

    // Scopes nest: an English dialog opened inside a Swedish one's scope is English, and the
    // Swedish comes back after it.
    void nestedScopesRestoreTheOuterLanguage()
    {
        const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
        QCOMPARE(lookIn(), QStringLiteral("Look in:"));
        {
            const TToolkitTranslation swedish(TLanguage::Swedish);
            QCOMPARE(lookIn(), QStringLiteral("Leta i:"));
            {
                const TToolkitTranslation english(TLanguage::English);
                QCOMPARE(lookIn(), QStringLiteral("Look in:"));
            }
            QCOMPARE(lookIn(), QStringLiteral("Leta i:"));
        }
        QCOMPARE(lookIn(), QStringLiteral("Look in:"));
    }
};

QTEST_MAIN(DialogTextsTest)
#include "dialogtexts_test.moc"
