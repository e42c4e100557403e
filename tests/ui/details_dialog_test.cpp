// The report details dialogs, driven from the keyboard as a user would.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

#include "data/TErrorGuard.h"
#include "ui/Unit7.h"
#include "ui/Unit9.h"

class DetailsDialogTest : public QObject {
    Q_OBJECT
    QTimer FWatchdog;  // a modal box would block a test: close it and fail instead

    // Builds TForm9 for Swedish and TForm7 for English. Each OK report adds one to *reports, so
    // the counter must outlive the dialog; each test declares its counter before the dialog, so it
    // is destroyed after it.
    std::unique_ptr<TDetailsDialog> Shown(bool swedish, int* reports)
    {
        std::unique_ptr<TDetailsDialog> dialog;
        if (swedish)
            dialog = std::make_unique<TForm9>();
        else
            dialog = std::make_unique<TForm7>();
        dialog->SetReportAction([reports] { ++*reports; });
        dialog->show();
        // The dialog is made the active window so that key clicks reach it; if it never becomes
        // active, the test only warns and goes on.
        QApplication::setActiveWindow(dialog.get());
        if (!QTest::qWaitForWindowActive(dialog.get()))
            qWarning("dialog not active");
        return dialog;
    }

private slots:
    void initTestCase()
    {
        connect(&FWatchdog, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
                QFAIL("an unexpected modal window was open");
            }
        });
        FWatchdog.start(100);
    }

    void layoutAndCaptions_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QStringList>("captions");
        // The Swedish captions are checked exactly as the dialog shows them.
        QTest::newRow("English") << false << QStringList{"Name:", "Project:", "Contact info:"};
        QTest::newRow("Swedish") << true << QStringList{"Nam:", "Projekt:", "Kontakt:"};
    }
    void layoutAndCaptions()
    {
        QFETCH(bool, swedish);
        QFETCH(QStringList, captions);
        int reports = 0;
        const auto d = Shown(swedish, &reports);
        QCOMPARE(d->windowTitle(), QStringLiteral("Info"));
        QCOMPARE(d->Label1->text(), captions[0]);
        QCOMPARE(d->Label2->text(), captions[1]);
        QCOMPARE(d->Label3->text(), captions[2]);
        QCOMPARE(d->Button1->text(), QStringLiteral("OK"));
        // The positions and sizes are fixed pixel values, not the result of a layout.
        QCOMPARE(d->Label3->pos(), QPoint(32, 64));
        QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("Edit1"))->geometry(), QRect(144, 16, 241, 21));
        QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("Edit2"))->geometry(), QRect(144, 40, 241, 21));
        QCOMPARE(d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->geometry(), QRect(144, 64, 241, 145));
        QCOMPARE(d->Button1->geometry(), QRect(176, 232, 75, 25));
        // The char* and QString overloads of findChild find the same child.
        QCOMPARE(d->findChild<QLineEdit*>("Edit1"), d->findChild<QLineEdit*>(QStringLiteral("Edit1")));
        // The Swedish dialog has close and maximise buttons and the English one neither.
        const bool closeButton = d->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        QCOMPARE(closeButton, swedish);
        QCOMPARE(d->windowFlags().testFlag(Qt::WindowMaximizeButtonHint), swedish);
        if (!swedish) {
            // The English dialog has a fixed size of 422 × 264, since its minimum and maximum
            // sizes are equal.
            QCOMPARE(d->size(), QSize(422, 264));
            QCOMPARE(d->minimumSize(), d->maximumSize());
        }
    }

    void keyboardOrderAndKeysThatDoNotConfirm_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::newRow("English") << false;
        QTest::newRow("Swedish") << true;
    }
    void keyboardOrderAndKeysThatDoNotConfirm()
    {
        QFETCH(bool, swedish);
        int reports = 0;
        const auto d = Shown(swedish, &reports);
        d->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setFocus();
        QCOMPARE(QApplication::focusWidget(), d->findChild<QLineEdit*>(QStringLiteral("Edit1")));
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("Edit1")), "Anna");
        // Return in Edit1 and Enter in Edit2 neither confirm nor move focus; the report count
        // checked later stays at 0.
        QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("Edit1")),
                        Qt::Key_Return);  // Enter in a one-line box: nothing
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->findChild<QLineEdit*>(QStringLiteral("Edit2")));
        QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("Edit2")), Qt::Key_Enter);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")));
        QTest::keyClicks(d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), "AB");
        // In the contact box, Return starts a new line instead of confirming, giving "AB\nLund".
        QTest::keyClick(d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")),
                        Qt::Key_Return);  // a new line in the contact box
        QTest::keyClicks(d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), "Lund");
        QCOMPARE(d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText(), QStringLiteral("AB\nLund"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->Button1);
        // Esc on the focused OK button neither reports nor hides the dialog, and the typed name is
        // still there.
        QTest::keyClick(d->Button1, Qt::Key_Escape);
        QCOMPARE(reports, 0);
        QVERIFY(d->isVisible());  // Esc closes neither dialog
        QCOMPARE(d->Name(), QStringLiteral("Anna"));
        // Space clicks the focused button: exactly one report, and the dialog hides.
        QTest::keyClick(d->Button1, Qt::Key_Space);  // OK pressed from the keyboard
        QCOMPARE(reports, 1);
        QVERIFY(!d->isVisible());
    }

    void englishDialogCannotBeClosed()
    {
        int reports = 0;
        const auto d = Shown(false, &reports);
        // close() returns false for the English dialog, which stays shown without reporting.
        QVERIFY(!d->close());
        QVERIFY(d->isVisible());
        QCOMPARE(reports, 0);
    }

    void swedishCloseButtonHidesAndKeepsTheTexts()
    {
        int reports = 0;
        const auto d = Shown(true, &reports);
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("Edit2")), "Villa");
        // The Swedish close button hides the dialog without a report; shown again, it still holds
        // the typed project.
        QVERIFY(d->close());
        QVERIFY(!d->isVisible());
        QCOMPARE(reports, 0);
        d->show();
        QCOMPARE(d->Project(), QStringLiteral("Villa"));
    }

    void okHidesThenReturnsAfterTheReport()
    {
        TForm7 d;
        d.show();
        QStringList steps;
        // Records whether the dialog is visible while the report runs. The expected order shows
        // the dialog hidden before the report and Button1Click returning only after it.
        d.SetReportAction([&] { steps << (d.isVisible() ? "report while shown" : "report while hidden"); });
        d.Button1Click();
        steps << "returned";
        QCOMPARE(steps, QStringList({"report while hidden", "returned"}));
        // A failing report reaches the error sink when the user presses OK.
        QString reported;
        // A report that throws is handed to the error handler installed on the next line, so the
        // message ends up in reported.
        d.SetReportAction([] { throw std::runtime_error("'abc' is not a valid floating point value"); });
        const TErrorHandler previous = SetErrorHandler([&](const QString& message) { reported = message; });
        d.show();
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        QCOMPARE(reported, QStringLiteral("'abc' is not a valid floating point value"));
    }

    void contactLinesAsTheBoxShowsThem()
    {
        int reports = 0;
        const auto d = Shown(false, &reports);
        // A trailing newline adds no empty last line, an empty box gives no lines, and an empty
        // line in the middle is kept.
        d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("Byggfysik AB\nLund\n"));
        QCOMPARE(d->ContactLines(), QStringList({"Byggfysik AB", "Lund"}));
        d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(QString());
        QCOMPARE(d->ContactLines(), QStringList());
        d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(QStringLiteral("first\n\nthird"));
        QCOMPARE(d->ContactLines(), QStringList({"first", "", "third"}));
        // A line wider than the box comes as the lines the box wraps it into.
        const QString longLine =
            QStringLiteral("Byggfysik AB, Storgatan 1, 123 45 Lund, telephone 046-123456, anna@example.se");
        d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(longLine);
        const QStringList lines = d->ContactLines();
        // A long line must wrap into at least two lines that join back to the same text, so
        // wrapping neither adds nor drops a character.
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join('|')));
        QCOMPARE(lines.join(QString()), longLine);
        const QFontMetrics metrics(d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->font());
        // Each wrapped line, trimmed, must fit within the width of the box's viewport in the box's
        // font.
        for (const QString& line : lines)
            QVERIFY(metrics.horizontalAdvance(line.trimmed()) <=
                    d->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->viewport()->width());
    }
};

QTEST_MAIN(DetailsDialogTest)
#include "details_dialog_test.moc"
