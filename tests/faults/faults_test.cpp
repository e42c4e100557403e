// Every writer of the programs against a full disk, a full device, a FIFO nobody reads and
// a kill: the file that was there keeps every byte, nothing is left beside it, and the
// user is told why (the standard error box and the caption's " *", or status 1 and the
// message). The disk is a small tmpfs in the test's own mount namespace.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "cli/CliTestSupport.h"
#include "data/TErrorGuard.h"
#include "data/tables/TTableSeed.h"
#include "report/ReportTestKit.h"
#include "report/TPrintPreview.h"
#include "report/Unit6.h"
#include "support/CalcWindows.h"
#include "support/FileBytes.h"
#include "support/SmallDisk.h"
#include "support/OldTableWriter.h"
#include "support/ViloTestSupport.h"
#include "ui/CaseWindowSupport.h"
#include "data/study/TDesignTexts.h"
#include "ui/TDesignWindow.h"
#include "ui/TErrorBox.h"
#include "ui/TRecentCases.h"

using namespace ViloTest;

namespace {

bool PrivateMounts = false;

const QString NoSpace = QStringLiteral("No space left on device");

// Every file of Folder with its bytes.
QMap<QString, QByteArray> Snapshot(const TSmallDisk& disk, const QString& folder = {})
{
    QMap<QString, QByteArray> files;
    const QString at = folder.isEmpty() ? disk.Path() : folder;
    for (const QString& name : disk.Entries(at))
        files.insert(name, Contents(QDir(at).filePath(name)));
    return files;
}

// A prepared report of one sheet.
TReportPage ReportPage()
{
    TForm6 form(PointStyle);
    form.SetInputSource([] { return SampleInput(true); });
    form.SetTableSource(SampleTables);
    form.Fill();
    return form.Prepared();
}

const QByteArray CsvHeader = CliTest::InputColumns.join(QLatin1Char(',')).toUtf8() + '\n';
const QByteArray CsvRow =
    "Stockholm,Concrete w/c 0.40,EPS 80 (expanded polystyrene),Clay or silt,,20,4,15,10,0.1,0.1,0,0\n";

QByteArray CsvRows(int count)
{
    QByteArray csv = CsvHeader;
    for (int i = 0; i < count; ++i)
        csv += CsvRow;
    return csv;
}

// The window writers, each writing to Path as the user makes it, with the file names it is
// tried with; what it shows goes to the error box the test's answerer reads.
struct TWindowWriter {
    const char* Name;
    QStringList Files;
    std::function<void(TWindows& windows, const QString& path)> Write;
};

const std::vector<TWindowWriter>& WindowWriters()
{
    static const std::vector<TWindowWriter> writers = {
        {"case Save",
         {QStringLiteral("house.vilo")},
         [](TWindows&, const QString& path) {
             TCaseWindow w(false);
             w.Case->SaveTo(path);
         }},
        {"report Save PDF",
         {QStringLiteral("report.pdf")},
         [](TWindows&, const QString& path) {
             TPrintPreview preview(ReportPage());
             preview.ChoosePdfFileName = [&](QWidget*, const QString&) { return path; };
             preview.findChild<QAction*>(QStringLiteral("SavePdfAction"))->trigger();
         }},
        {"report Print to a PDF file",
         {QStringLiteral("report.pdf")},
         [](TWindows&, const QString& path) {
             TPrintPreview preview(ReportPage());
             preview.ChoosePdfFileName = [&](QWidget*, const QString&) { return path; };
             preview.findChild<QAction*>(QStringLiteral("PrintAction"))->trigger();
         }},
        {"chart export",
         {QStringLiteral("chart.png"), QStringLiteral("chart.svg"), QStringLiteral("chart.pdf")},
         [](TWindows& windows, const QString& path) {
             TDesignWindow design(EnglishDesignTexts(), windows.Eng.get());
             design.ChooseExportFileName = [&](QWidget*) { return path; };
             QTest::mouseClick(design.ExportButton, Qt::LeftButton);
         }},
    };
    return writers;
}

// The one box a writer showed: it names the file and ends with the reason.
void ExpectOneBox(TBoxAnswerer& answerer, const char* writer, const QString& path, const QString& reason)
{
    const QStringList texts = answerer.TakeTexts();
    QVERIFY2(texts.size() == 1, qPrintable(QStringLiteral("%1: %2").arg(writer, texts.join(u'|'))));
    QVERIFY2(texts[0].contains(path) && texts[0].endsWith(QStringLiteral(": %1.").arg(reason)),
             qPrintable(QStringLiteral("%1: %2").arg(writer, texts[0])));
}

}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT

    // The full disk every test of it needs, or a skip.
    static std::unique_ptr<TSmallDisk> Disk(int SizeKiB = 1024)
    {
        if (!PrivateMounts)
            return nullptr;
        auto disk = std::make_unique<TSmallDisk>(qint64(SizeKiB) * 1024);
        return disk->Mounted() ? std::move(disk) : nullptr;
    }

private slots:
    void initTestCase()
    {
        UseProgramFont();
        SetErrorHandler([](const QString& message) { ShowErrorBox(message); });
    }

    // Save, and Save answered to the question before the case is set aside: the box says
    // why, the caption keeps " *" and the case stays.
    void caseSaveOnAFullDisk()
    {
        const auto disk = Disk();
        if (!disk)
            QSKIP("a private tmpfs needs root");
        TTestHome home;
        TBoxAnswerer answerer;
        TCaseWindow w(false);
        const QString path = disk->FilePath(QStringLiteral("house.vilo"));
        QVERIFY(w.Case->SaveTo(path));
        Type(w.Window->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("21"));
        QCOMPARE(w.Caption(), QStringLiteral("Vilo Eng - house.vilo *"));
        QVERIFY(disk->Fill());
        const auto before = Snapshot(*disk);

        w.Window->SaveAction->trigger();
        const QString expected = QStringLiteral("Cannot write the case file '%1': %2.").arg(path, NoSpace);
        QCOMPARE(answerer.TakeTexts(), QStringList{expected});
        QCOMPARE(w.Caption(), QStringLiteral("Vilo Eng - house.vilo *"));
        QCOMPARE(Snapshot(*disk), before);

        answerer.Queue(QMessageBox::Save);
        QVERIFY(!w.Case->MaySetAside());
        const QStringList texts = answerer.TakeTexts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[1], expected);
        QVERIFY(w.Case->IsModified());
        QCOMPARE(Snapshot(*disk), before);
    }

    // Every writer of the windows over a file there before: the box says why, and the
    // file, with everything else on the disk, is as it was.
    void windowWritersOnAFullDisk()
    {
        const auto disk = Disk();
        if (!disk)
            QSKIP("a private tmpfs needs root");
        TWindows windows;
        for (const TWindowWriter& writer : WindowWriters())
            for (const QString& name : writer.Files)
                Put(disk->FilePath(name), "the earlier " + name.toUtf8() + '\n');
        QVERIFY(disk->Fill());
        const auto before = Snapshot(*disk);
        TBoxAnswerer answerer;
        for (const TWindowWriter& writer : WindowWriters()) {
            for (const QString& name : writer.Files) {
                const QString path = disk->FilePath(name);
                writer.Write(windows, path);
                ExpectOneBox(answerer, writer.Name, path, NoSpace);
                QVERIFY2(Snapshot(*disk) == before, writer.Name);
            }
        }
    }

    // A copy of the full device and a FIFO that no program reads: each writer of the windows
    // says why at once and leaves the node as it was.
    void windowWritersOnDevicesAndFifos()
    {
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        TWindows windows;
        QTemporaryDir dir;
        const QString full = dir.filePath(QStringLiteral("full"));
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QVERIFY(::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString noReader = QStringLiteral("It is a FIFO (named pipe) that no program is reading from");
        TBoxAnswerer answerer;
        for (const TWindowWriter& writer : WindowWriters()) {
            for (const auto& [node, reason] : {std::pair{full, NoSpace}, std::pair{fifo, noReader}}) {
                // Named by a link with the writer's suffix (the chart's format comes from it).
                const QString path = node + QStringLiteral("-link-") + writer.Files.first();
                QVERIFY(QFile::link(node, path));
                writer.Write(windows, path);
                ExpectOneBox(answerer, writer.Name, path, reason);
                QVERIFY(QFile::remove(path));
            }
        }
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(full).constData(), &status) == 0 && S_ISCHR(status.st_mode));
        QVERIFY(::stat(QFile::encodeName(fifo).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("fifo"), QStringLiteral("full")}));
    }

    // The recent-files list and the report's folder in the settings on a full disk: the case
    // and the PDF are written, and a box says why the settings could not be.
    void settingsOnAFullDisk()
    {
        const auto disk = Disk();
        if (!disk)
            QSKIP("a private tmpfs needs root");
        TTestHome home;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, disk->Path());
        const QString ini = disk->FilePath(QStringLiteral("Vilo/vilo.ini"));
        const QString first = home.Root() + QStringLiteral("/first.vilo");
        Put(first, "{}");
        TRecentCases().Add(first);
        QVERIFY(disk->Fill());
        const auto before = Snapshot(*disk, disk->FilePath(QStringLiteral("Vilo")));
        QCOMPARE(before.keys(), QStringList{QStringLiteral("vilo.ini")});

        TBoxAnswerer answerer;
        TCaseWindow w(false);
        const QString path = home.Root() + QStringLiteral("/second.vilo");
        QVERIFY(w.Case->SaveTo(path));
        const QString expected = QStringLiteral("Cannot write the settings file '%1': %2.").arg(ini, NoSpace);
        QCOMPARE(answerer.TakeTexts(), QStringList{expected});
        QCOMPARE(w.Caption(), QStringLiteral("Vilo Eng - second.vilo"));
        QVERIFY(QFile::exists(path));

        TPrintPreview preview(ReportPage());
        const QString pdf = home.Root() + QStringLiteral("/report.pdf");
        preview.ChoosePdfFileName = [&](QWidget*, const QString&) { return pdf; };
        preview.findChild<QAction*>(QStringLiteral("SavePdfAction"))->trigger();
        QCOMPARE(answerer.TakeTexts(), QStringList{expected});
        QVERIFY(Contents(pdf).startsWith("%PDF-"));

        QCOMPARE(Snapshot(*disk, disk->FilePath(QStringLiteral("Vilo"))), before);
        QCOMPARE(TRecentCases().Files(), QStringList{first});
    }

    // vilo-calc -o with an output that fits one buffer and one of many: status 1, the
    // reason, the old file whole.
    void viloCalcOnAFullDisk()
    {
        const auto disk = Disk();
        if (!disk)
            QSKIP("a private tmpfs needs root");
        TTestHome home;
        const QString output = disk->FilePath(QStringLiteral("out.csv"));
        Put(output, "the earlier run\n");
        QVERIFY(disk->Fill());
        const auto before = Snapshot(*disk);
        for (int rows : {3, 5000}) {
            const CliTest::TRun run = CliTest::RunViloCalc(
                {QStringLiteral("--tables"), home.TablesDir(), QStringLiteral("-o"), output}, CsvRows(rows));
            QCOMPARE(run.ExitCode, 1);
            QCOMPARE(run.Err, QStringLiteral("vilo-calc: cannot write '%1': %2\n").arg(output, NoSpace));
            QCOMPARE(Snapshot(*disk), before);
        }
    }

    // A kill while the output is half written leaves the old file; the next run replaces it.
    void viloCalcKilledMidWrite()
    {
        QTemporaryDir dir;
        TTestHome home;
        const QString output = dir.filePath(QStringLiteral("out.csv"));
        Put(output, "the earlier run\n");
        QProcess calc;
        calc.start(QStringLiteral(VILO_CALC),
                   {QStringLiteral("--tables"), home.TablesDir(), QStringLiteral("-o"), output});
        QVERIFY(calc.waitForStarted());
        // Enough rows for several buffers of output; the input stays open, so the run is
        // certainly not over when the kill comes.
        calc.write(CsvRows(5000));
        // The new output is under way once a file beside the old one holds some of it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QFileInfo& file : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
                    if (file.fileName() != QLatin1String("out.csv") && file.size() > 0)
                        return true;
                return false;
            }(),
            60000);
        calc.kill();
        QVERIFY(calc.waitForFinished());
        QCOMPARE(calc.exitStatus(), QProcess::CrashExit);
        QCOMPARE(Contents(output), QByteArray("the earlier run\n"));

        const CliTest::TRun run = CliTest::RunViloCalc(
            {QStringLiteral("--tables"), home.TablesDir(), QStringLiteral("-o"), output}, CsvRows(5000));
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(CliTest::Rows(Contents(output)).size(), std::size_t(5000));
    }

    // vilo-tables copying the default tables, and converting old-format ones, over tables
    // on a full disk.
    void viloTablesOnAFullDisk_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("copy") << "copy";
        QTest::newRow("import") << "import";
    }
    void viloTablesOnAFullDisk()
    {
        QFETCH(QString, command);
        const auto disk = Disk(4096);
        if (!disk)
            QSKIP("a private tmpfs needs root");
        TTestHome home;
        const QString tables = disk->FilePath(QStringLiteral("tables"));
        TTableSeed::Seed(tables);
        QTemporaryDir old;
        QVERIFY(WriteOldDefaultTables(old.path(), [](const QString&) { return 1252; }));
        QVERIFY(disk->Fill());
        const auto before = Snapshot(*disk, tables);
        QProcess process;
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process.start(QStringLiteral(VILO_TABLES),
                      command == QLatin1String("copy")
                          ? QStringList{command, QStringLiteral("--replace"), QStringLiteral("--defaults"), tables}
                          : QStringList{command, QStringLiteral("--replace"), old.path(), tables});
        QVERIFY(process.waitForFinished(120000));
        const QString error = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        // The table engine words it its own way.
        QVERIFY2(error.contains(NoSpace) || error.contains(QLatin1String("disk is full")), qPrintable(error));
        QCOMPARE(Snapshot(*disk, tables), before);
    }
};

int main(int argc, char** argv)
{
    // Before the application starts a thread, which would stay outside the namespace.
    PrivateMounts = TSmallDisk::Possible();
    QApplication application(argc, argv);
    FaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "faults_test.moc"
