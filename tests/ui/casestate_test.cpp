// What a case says about its results before a report (the question about results that do
// not belong to the inputs, and what a saved case keeps of it), and what it keeps of the
// design window's settings.
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "CaseWindowSupport.h"
#include "data/case/TCaseFile.h"
#include "data/TErrorGuard.h"
#include "support/CalcWindows.h"
#include "support/ViloTestSupport.h"
#include "ui/TCaseDocument.h"
#include "ui/TErrorBox.h"

using namespace ViloTest;

class CaseStateTest : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    QString PathOf(const QString& name) const { return Dir.filePath(name); }

private slots:
    void initTestCase()
    {
        UseProgramFont();
        SetErrorHandler([](const QString& message) { ShowErrorBox(message); });
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Before a report, results that do not belong to the inputs are asked about: inputs
    // changed or a result typed since Calculate. Cancel stops; Report anyway is not asked
    // again until something changes; Calculate now calculates, and its error stops the
    // report. A typed result is saved as not current, so that opening the file keeps it so.
    void resultsThatDoNotBelongAreAskedAboutBeforeAReport()
    {
        QLocale::setDefault(PointLocale);
        TTestHome home;
        TBoxAnswerer answerer;
        TCaseWindow w(false);
        QVERIFY(w.Case->ConfirmReport());  // nothing calculated, nothing to pass off
        QTest::mouseClick(w.Window->Button1, Qt::LeftButton);
        QVERIFY(w.Case->ConfirmReport());
        QCOMPARE(answerer.TakeTexts(), QStringList());

        Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit13")), QStringLiteral("70.0000"));
        QVERIFY(w.Case->ResultsDoNotBelong());
        answerer.Queue(QMessageBox::Cancel);
        QVERIFY(!w.Case->ConfirmReport());
        answerer.Queue(QMessageBox::Ignore);
        QVERIFY(w.Case->ConfirmReport());
        QVERIFY(w.Case->ConfirmReportIfChanged());  // the same results: not again
        const QList<TBoxSeen> boxes = answerer.Take();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].Title, QString("Vilo Eng"));
        QCOMPARE(boxes[0].Text, QString("The results do not belong to the inputs (changed since Calculate)."));
        QCOMPARE(boxes[0].Buttons.size(), 3);
        for (const char* button : {"&Calculate now", "&Report anyway", "Cancel"})
            QVERIFY2(boxes[0].Buttons.contains(button), qPrintable(boxes[0].Buttons.join('|')));

        const QString path = PathOf(QStringLiteral("typed.vilo"));
        QVERIFY(w.Case->SaveTo(path));
        QVERIFY(!ReadCaseFile(path).Results->Current);
        TCaseWindow again(false);
        again.Case->Load(ReadCaseFile(path), path);
        QCOMPARE(again.Window->findChild<QLineEdit*>(QStringLiteral("Edit13"))->text(), QString("70.0000"));
        QVERIFY(again.Case->ResultsDoNotBelong());

        // Changed since Report anyway: asked again; Calculate now writes the results.
        Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("21"));
        answerer.Queue(QMessageBox::Yes);
        QVERIFY(w.Case->ConfirmReportIfChanged());
        QCOMPARE(answerer.TakeTexts().size(), 1);
        QVERIFY(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit13"))->text() != QString("70.0000"));
        QVERIFY(!w.Case->ResultsDoNotBelong());
        QVERIFY(!w.Case->ResultsStale());

        Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit2")), QStringLiteral("x"));
        answerer.Queue(QMessageBox::Yes);
        QVERIFY(!w.Case->ConfirmReport());
        QCOMPARE(answerer.TakeTexts(), (QStringList{boxes[0].Text, "'x' is not a valid floating point value."}));
    }

    // The design window's settings belong to the case: a change marks it changed, Save
    // writes them as numbers and opening gives them back with the user's separator; the
    // defaults are no change and are not written; a box without a number is refused.
    void designSettingsArePartOfTheCase()
    {
        QLocale::setDefault(CommaLocale);
        TTestHome home;
        TBoxAnswerer answerer;
        const QString path = PathOf(QStringLiteral("design.vilo"));
        TCaseWindow w(true);
        QVERIFY(w.Case->SaveTo(path));
        QVERIFY(!w.Case->DesignSettings());
        w.Case->SetDesignSettings(DefaultDesignSettings(w.Window->NumberStyle()));
        QCOMPARE(w.Caption(), QString("Vilo Sve - design.vilo"));
        const TDesignSettings own{int(TSweepVariable::Width), "-10", "10,5", "67,5", false};
        w.Case->SetDesignSettings(own);
        QCOMPARE(w.Caption(), QString("Vilo Sve - design.vilo *"));
        QVERIFY(w.Case->Save());
        QVERIFY(ReadCaseFile(path).Design == (TCaseDesign{TSweepVariable::Width, -10, 10.5f, 67.5f, false}));

        QLocale::setDefault(PointLocale);
        TCaseWindow again(true);
        again.Case->Load(ReadCaseFile(path), path);
        QVERIFY(again.Case->DesignSettings() ==
                (TDesignSettings{int(TSweepVariable::Width), "-10", "10.5", "67.5", false}));
        QCOMPARE(again.Caption(), QString("Vilo Sve - design.vilo"));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();
        QLocale::setDefault(CommaLocale);
        w.Case->SetDesignSettings({int(TSweepVariable::Width), "-10", "10.5", "", true});
        QVERIFY(!w.Case->Save());
        QCOMPARE(answerer.TakeTexts(),
                 QStringList{QString::fromUtf8("I dimensioneringsf\u00f6nstret: '10.5' is not a valid floating point "
                                               "value.")});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
        // Back to the defaults, the file is written without them.
        w.Case->SetDesignSettings(DefaultDesignSettings(w.Window->NumberStyle()));
        QVERIFY(w.Case->Save());
        QVERIFY(!ReadCaseFile(path).Design);
    }
};

QTEST_MAIN(CaseStateTest)
#include "casestate_test.moc"
