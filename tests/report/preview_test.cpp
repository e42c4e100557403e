// The preview window: pages, keys, zoom, status bar, print to a PDF printer, save as PDF
// (its dialog's folder and file name, and failed saves).
#include <QAction>
#include <QDir>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <csignal>
#include <sys/resource.h>

#include "data/TErrorGuard.h"
#include "ReportTestKit.h"
#include "report/TReportPdf.h"
#include "report/Unit6.h"

// Exercises the report's print preview window through Qt Test: paging by keys, actions and the
// page box, zoom actions, centring on screen, closing, and the PDF save and print paths. Each test
// opens its own preview on the two-sheet page from TwoSheets. Tests share only the temporary
// folder, plus the settings and user-directory paths that initTestCase redirects before any test
// runs. The PDF tests replace the preview's ChoosePdfFileName hook with a lambda returning a fixed
// path, so the actions write there without asking, and collect reported errors in a local string
// through SetErrorHandler. Written files are judged by their leading bytes only.
class PreviewTest : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    // Filled by initTestCase; the save dialog's first proposal is expected in this folder.
    QString FDocuments;  // the documents folder of the test's own user directories

    // A prepared English page whose contact text runs onto a second sheet.
    static TReportPage TwoSheets()
    {
        TForm6 form(PointStyle);
        TReportInput input = SampleInput(true);
        // Seventy extra contact lines push the contact text past the first sheet, so the tests can
        // rely on PageCount being exactly 2.
        for (int i = 0; i < 70; ++i)
            input.ContactLines << QStringLiteral("line %1").arg(i);
        // Captured by value, so the source lambda holds its own copy of the lengthened input.
        form.SetInputSource([input] { return input; });
        form.SetTableSource(SampleTables);
        form.Fill();
        return form.Prepared();
    }

    // Waits until the window is exposed because the key clicks and geometry checks need a shown
    // window. If it is not exposed, it only warns and leaves later checks to fail. The unique_ptr
    // ends each preview with its test.
    static std::unique_ptr<TPrintPreview> Opened(const TReportPage& page)
    {
        auto preview = std::make_unique<TPrintPreview>(page);
        preview->Open();
        if (!QTest::qWaitForWindowExposed(preview.get()))
            qWarning("preview not exposed");
        return preview;
    }

    // Finds the status label by its object name, so the preview must keep the name PageStatus for
    // these checks.
    static QString Status(const TPrintPreview& p) { return p.findChild<QLabel*>("PageStatus")->text(); }

    // True only if the file opens and starts with the five-byte PDF header; a missing or empty
    // file gives false.
    static bool IsPdf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
    }

private slots:
    void initTestCase()
    {
        // The paths below all come from this folder, so nothing else can run without it.
        QVERIFY(FDir.isValid());
        // Settings and user directories of the test's own, never the user's.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.filePath("config"));
        const QString xdg = FDir.filePath("xdg");
        FDocuments = FDir.filePath("documents");
        QVERIFY(QDir().mkpath(xdg) && QDir().mkpath(FDocuments));
        QFile dirs(xdg + "/user-dirs.dirs");
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // Writes the documents entry in the quoted form of the user-dirs file, pointing at the
        // test's own folder.
        dirs.write("XDG_DOCUMENTS_DIR=\"" + FDocuments.toUtf8() + "\"\n");
        dirs.close();
        qputenv("XDG_CONFIG_HOME", xdg.toUtf8());
        // Confirms the redirection took effect; later tests compare proposed save paths against
        // FDocuments.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), FDocuments);
    }

    void pagesAndKeys()
    {
        // Traces PageDown from 1 to 2, PageDown again staying at 2, Home to 1, End to 2 and PageUp
        // to 1. It then checks the page box and the first and last page actions, with the status
        // text following each move.
        const auto p = Opened(TwoSheets());
        QCOMPARE(p->windowTitle(), QStringLiteral("Print Preview"));
        QCOMPARE(p->PageCount(), 2);
        QCOMPARE(Status(*p), QStringLiteral("Page 1 of 2"));
        QTest::keyClick(p.get(), Qt::Key_PageDown);
        QCOMPARE(p->CurrentPage(), 2);
        QCOMPARE(Status(*p), QStringLiteral("Page 2 of 2"));
        QTest::keyClick(p.get(), Qt::Key_PageDown);  // stays on the last page
        QCOMPARE(p->CurrentPage(), 2);
        QTest::keyClick(p.get(), Qt::Key_Home);
        QCOMPARE(p->CurrentPage(), 1);
        QTest::keyClick(p.get(), Qt::Key_End);
        QCOMPARE(p->CurrentPage(), 2);
        QTest::keyClick(p.get(), Qt::Key_PageUp);
        QCOMPARE(p->CurrentPage(), 1);
        p->findChild<QSpinBox*>("PageBox")->setValue(2);  // go to page
        QCOMPARE(p->CurrentPage(), 2);
        p->findChild<QAction*>("FirstPageAction")->trigger();
        QCOMPARE(p->CurrentPage(), 1);
        p->findChild<QAction*>("LastPageAction")->trigger();
        QCOMPARE(Status(*p), QStringLiteral("Page 2 of 2"));

        // Escape must both emit Closed exactly once and hide the window.
        QSignalSpy closed(p.get(), &TPrintPreview::Closed);
        QTest::keyClick(p.get(), Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!p->isVisible());
    }

    void zoomAndCloseButton()
    {
        const auto p = Opened(TwoSheets());
        auto* view = p->findChild<QPrintPreviewWidget*>();
        // Actual size sets a zoom factor of exactly 1.0, while page width and fit page switch the
        // view's zoom mode instead.
        p->findChild<QAction*>("ActualSizeAction")->trigger();
        QCOMPARE(view->zoomFactor(), 1.0);
        p->findChild<QAction*>("PageWidthAction")->trigger();
        QCOMPARE(view->zoomMode(), QPrintPreviewWidget::FitToWidth);
        p->findChild<QAction*>("FitPageAction")->trigger();
        QCOMPARE(view->zoomMode(), QPrintPreviewWidget::FitInView);
        // Opened centred on the screen.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Allows at most 4 pixels of offset, x and y added, between the frame's centre and the
        // available screen's centre.
        QVERIFY((p->frameGeometry().center() - screen.center()).manhattanLength() <= 4);
        auto* close = p->findChild<QPushButton*>("CloseButton");
        // The ampersand marks C as the mnemonic; clicking the button must emit Closed once, as
        // Escape does.
        QCOMPARE(close->text(), QStringLiteral("&Close"));
        QSignalSpy closed(p.get(), &TPrintPreview::Closed);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
    }

    void saveAsPdfAndPrintToPdfPrinter()
    {
        const auto p = Opened(TwoSheets());
        QString error;
        // SetErrorHandler returns the handler it replaces, kept in previous; messages reported
        // meanwhile land in error.
        const TErrorHandler previous = SetErrorHandler([&](const QString& message) { error = message; });
        const QString saved = FDir.filePath("saved.pdf");
        // The action writes straight to whatever path the hook returns.
        p->ChoosePdfFileName = [&](QWidget*, const QString&) { return saved; };
        p->findChild<QAction*>("SavePdfAction")->trigger();
        QVERIFY(IsPdf(saved));
        // Without a printer installed, printing goes to a PDF file named first.
        const QString printed = FDir.filePath("printed.pdf");
        p->ChoosePdfFileName = [&](QWidget*, const QString&) { return printed; };
        p->findChild<QAction*>("PrintAction")->trigger();
        QVERIFY(IsPdf(printed));
        // Neither successful output may have reported an error.
        QVERIFY(error.isEmpty());
        // A file that cannot be written is an error naming the file and the reason.
        const QString nowhere = FDir.filePath("no/such/folder/x.pdf");
        p->ChoosePdfFileName = [&](QWidget*, const QString&) { return nowhere; };
        p->findChild<QAction*>("SavePdfAction")->trigger();
        // The message quotes the full path and then gives the system's reason; here the folder
        // chain does not exist.
        QCOMPARE(error, QStringLiteral("Cannot write the file \"%1\": No such file or directory").arg(nowhere));
    }

    // The dialog starts in the folder last saved to (at first the documents folder) with a
    // name made from the project; the folder outlives the preview and is written to disk.
    void saveDialogStartsInTheLastFolder()
    {
        // Settings of a first run: nothing remembered yet.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.filePath("fresh"));
        QString error;
        const TErrorHandler previous = SetErrorHandler([&](const QString& message) { error = message; });
        QString proposed;
        QString answer;
        // Each call opens a new preview, so anything remembered between calls must come from
        // settings, not the preview object. proposed records the path offered to the chooser, and
        // answer is what the chooser returns.
        const auto saveFromNewPreview = [&] {
            const auto p = Opened(TwoSheets());
            p->ChoosePdfFileName = [&](QWidget*, const QString& path) {
                proposed = path;
                return answer;
            };
            p->findChild<QAction*>("SavePdfAction")->trigger();
        };
        const QString name = QStringLiteral("Slab on ground, house 4.pdf");

        answer.clear();  // cancelled: nothing written, nothing remembered
        saveFromNewPreview();
        // With nothing remembered, the proposal is the documents folder plus the name made from
        // the sample project.
        QCOMPARE(proposed, FDocuments + '/' + name);

        QVERIFY(QDir(FDir.path()).mkpath("out"));
        answer = FDir.filePath("out/first.pdf");
        saveFromNewPreview();
        // The first successful save still proposed documents; only the next preview proposes out/,
        // once the folder has been remembered.
        QCOMPARE(proposed, FDocuments + '/' + name);
        QVERIFY(IsPdf(answer));
        saveFromNewPreview();
        QCOMPARE(proposed, FDir.filePath("out/") + name);
        // The remembered folder appears in the INI file under the fresh settings path, showing it
        // reached disk.
        QFile ini(FDir.filePath("fresh/Vilo/vilo.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains(FDir.filePath("out").toUtf8()));

        answer = FDir.filePath("missing/x.pdf");  // a failed save moves nothing
        saveFromNewPreview();
        // The save into a folder that does not exist reports an error, and the next proposal still
        // names out/, not missing/.
        QVERIFY(!error.isEmpty());
        saveFromNewPreview();
        QCOMPARE(proposed, FDir.filePath("out/") + name);

        // A remembered folder that is gone no longer counts.
        answer.clear();
        QVERIFY(QDir(FDir.filePath("out")).removeRecursively());
        saveFromNewPreview();
        // With out removed, the proposal falls back to the documents folder.
        QCOMPARE(proposed, FDocuments + '/' + name);
    }

    // The Save PDF dialog of the Swedish report shows Qt's Swedish texts, that of the English
    // report Qt's English, while the preview's own texts stay English.
    void savePdfDialogSpeaksTheReportsLanguage_data()
    {
        // The first four texts of each row are Qt's own label and button texts in that language;
        // Save as PDF appears in both rows.
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("Swedish") << int(TLanguage::Swedish)
                                 << QStringList{"Leta i:", "Filnamn:", "Spara", "Avbryt", "Save as PDF"};
        QTest::newRow("English") << int(TLanguage::English)
                                 << QStringList{"Look in:", "File name:", "Save", "Cancel", "Save as PDF"};
    }
    void savePdfDialogSpeaksTheReportsLanguage()
    {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        // Built directly rather than through Opened, with the report language as a second
        // argument.
        TPrintPreview preview(TwoSheets(), static_cast<TLanguage>(language));
        QStringList shown;
        // ChoosePdfFileName blocks while its modal dialog runs, so a 5 ms timer, served by the
        // dialog's own event loop, inspects and closes it.
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Records only the first sighting; a non-empty shown stops a second pass while the
            // reject is still pending.
            if (!dialog || !shown.isEmpty())
                return;
            shown << dialog->windowTitle();
            for (QLabel* label : dialog->findChildren<QLabel*>())
                shown << label->text().remove(u'&');
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                shown << button->text().remove(u'&');
            // Rejected through a queued zero-delay call after this slot returns, so the chooser
            // comes back with an empty string.
            QTimer::singleShot(0, dialog, &QFileDialog::reject);
        });
        poll.start();
        QCOMPARE(preview.ChoosePdfFileName(&preview, FDir.filePath("x.pdf")), QString());
        for (const QString& text : texts)
            QVERIFY2(shown.contains(text), qPrintable(text + " not in " + shown.join(" | ")));
        // The preview's own action text stays English whatever the report language.
        QCOMPARE(preview.findChild<QAction*>("SavePdfAction")->text(), QStringLiteral("Save PDF"));
    }

    // A save that fails part-way (the file grows past what the system allows, as on a full
    // disk) leaves the earlier file as it was and no partial file beside it.
    void failedSaveKeepsTheEarlierFile()
    {
        // A folder of its own, so the listing at the end sees only this test's files.
        QTemporaryDir folder;
        const QString file = folder.filePath("report.pdf");
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The earlier content that the failed save must leave untouched.
            old.write("earlier report");
        }
        const auto p = Opened(TwoSheets());
        p->ChoosePdfFileName = [&](QWidget*, const QString&) { return file; };
        QString error;
        const TErrorHandler previous = SetErrorHandler([&](const QString& message) { error = message; });
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        // Caps file size at 4096 bytes while keeping the hard limit, so writing the PDF fails past
        // that size.
        const rlimit small{4096, limit.rlim_max};
        // A write over the limit raises SIGXFSZ, which by default ends the process; ignoring it
        // makes the write fail with an error instead.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // Limits and handler are restored straight after the save, so the checks below and later
        // tests write normally.
        p->findChild<QAction*>("SavePdfAction")->trigger();
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, oldHandler);
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write the file \"%1\": ").arg(file)), qPrintable(error));
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier report"));
        // Listing hidden files as well shows no temporary or partial file left beside report.pdf.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
    }

    void fileNameFromProject_data()
    {
        // The rows show the cleaning rules: slashes and backslashes become dashes, control
        // characters and line breaks become single spaces, leading and trailing dots drop, any
        // case of .pdf becomes .pdf, and an empty or blank result falls back to Vilo report.pdf.
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "Slab on ground, house 4"
                               << "Slab on ground, house 4.pdf";
        QTest::newRow("empty") << ""
                               << "Vilo report.pdf";
        QTest::newRow("blank") << "  \t "
                               << "Vilo report.pdf";
        QTest::newRow("folder separators") << "Hall 2/3 \\ east"
                                           << "Hall 2-3 - east.pdf";
        // Each slash becomes a dash, giving ..-..-etc-passwd; dropping the leading dots leaves
        // -..-etc-passwd.
        QTest::newRow("climbing out") << "../../etc/passwd"
                                      << "-..-etc-passwd.pdf";
        QTest::newRow("hidden file") << ".profile"
                                     << "profile.pdf";
        QTest::newRow("control characters and line breaks") << "Villa\x01"
                                                               "Ek\nplan\u202e 2"
                                                            << "Villa Ek plan 2.pdf";
        QTest::newRow("only control characters") << "\x01\x7f"
                                                 << "Vilo report.pdf";
        QTest::newRow("already a PDF name") << "Report.PDF"
                                            << "Report.pdf";
        QTest::newRow("trailing dots") << "Slab..."
                                       << "Slab.pdf";
    }
    void fileNameFromProject()
    {
        QFETCH(QString, project);
        QFETCH(QString, fileName);
        QCOMPARE(TReportPdf::FileNameFor(project), fileName);
    }

    // Long names are cut to what a file system takes, at whole characters.
    void longProjectNamesAreCut()
    {
        // Units of 1, 2 and 4 UTF-8 bytes, each repeated 300 times, exceed 255 bytes. The result
        // must fit in 255 bytes with .pdf and lose fewer than 15 more; for example the house unit
        // fits 62 times, 248 bytes plus 4.
        for (const QString& unit : {QStringLiteral("a"), QStringLiteral("å"), QString::fromUtf8("🏠")}) {
            const QString name = TReportPdf::FileNameFor(unit.repeated(300));
            QVERIFY(name.toUtf8().size() <= 255);
            QVERIFY(name.toUtf8().size() > 240);
            QVERIFY(name.endsWith(QStringLiteral(".pdf")));
            QCOMPARE(QString::fromUtf8(name.toUtf8()), name);  // no half character left
            // The remaining name still begins and ends with the unit, so only whole units were
            // cut.
            QVERIFY(name.chopped(4).startsWith(unit) && name.chopped(4).endsWith(unit));
        }
    }
};

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
