// The real program as its own process, under real Swedish and British regional
// settings: what the user reads in the result boxes, and that every way out ends it.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

#include "calc/numtext.h"
#include "calc/slab.h"
#include "data/case/TCaseFile.h"
#include "data/tables/TTable.h"
#include "data/study/TSlabReading.h"
#include "data/tables/TTableSet.h"
#include "support/ProgramProcess.h"
#include "support/ViloTestSupport.h"

using namespace ViloTest;

namespace {

// The system locale names the program processes run under; the tests loop over them or pick them
// per data row.
const QStringList Locales = {QStringLiteral("sv_SE.UTF-8"), QStringLiteral("en_GB.UTF-8")};

// The ten result texts for the defaults (20, 4, 15, 10, 0.1, InsulationM, a floor
// structure, no barrier) over the first rows of Language's tables, box by box.
QMap<QString, QString> ExpectedResults(TLanguage Language, float InsulationM = 0.1f)
{
    // The tables are opened with '.' as decimal separator, and every result is formatted by the
    // same FormatResult call, so the expected texts do not depend on the locale the program runs
    // under.
    TTableSet tables(Language, TNumberStyle{'.'});
    tables.Open();
    TSlabInput input;
    input.IndoorTemp = 20;
    input.MoistureSupplement = 4;
    input.Length = 15;
    input.Width = 10;
    input.ConcreteThickness = 0.1f;
    input.InsulationThickness = InsulationM;
    // HasFloorCovering matches the ticking of CheckBox1 that the scripts do before calculating.
    input.HasFloorCovering = true;
    ReadSlabRecords(tables, input, '.');
    // The floor's heat resistance is read separately, after the slab records, and stored in
    // input.Floor.
    input.Floor.HeatResistance = ReadFloorHeatResistance(tables, '.');
    const TSlabResult r = CalculateSlab(input);
    const auto text = [](float value) { return QString::fromStdString(FormatResult(value)); };
    const bool swedish = Language == TLanguage::Swedish;
    // The Swedish and English windows swap two boxes: ground temperature is in Edit10 of the
    // Swedish window and in Edit9 of the English one, and the vapour content the other way round.
    return {{"Edit6", text(r.TotalResistance)},
            {"Edit7", text(r.EquivalentThickness)},
            {"Edit8", text(r.U0)},
            {swedish ? "Edit10" : "Edit9", text(r.GroundTemp)},
            {swedish ? "Edit9" : "Edit10", text(r.GroundVapourContent)},
            {"Edit11", text(r.ConcreteTopTemp)},
            {"Edit12", text(r.ConcreteTopVapourContent)},
            {"Edit13", text(r.ConcreteTopRH)},
            {"Edit14", text(*r.JulyRH)},
            {"Edit15", text(r.DeltaT)}};
}

// The text pdftotext finds in a PDF file, white space made single.
QString PdfText(const QString& Pdf)
{
    QProcess tool;
    // pdftotext writes to standard output when given "-". The exit status is not checked, so a
    // missing tool shows up as empty text and the later word checks fail.
    tool.start(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput()).simplified();
}

// What the print steps after the line Marker wrote for each of Names, as Name -> text; a
// box answered meanwhile may write between them.
QMap<QString, QString> PrintedAfter(const QStringList& Output, const QString& Marker, const QStringList& Names)
{
    QMap<QString, QString> shown;
    // The search starts on the line after Marker. If Marker is absent, indexOf gives -1, i starts
    // at 0 and the i > 0 test ends the loop at once, giving an empty map.
    for (qsizetype i = Output.indexOf(Marker) + 1; i > 0 && i < Output.size(); ++i) {
        const QString name = Output[i].section(u'=', 0, 0);
        // Only names in Names are kept, and the first value for a name wins. A "box=" line or a
        // later print of the same box after another marker therefore does not overwrite it.
        if (Names.contains(name) && !shown.contains(name))
            shown.insert(name, Output[i].section(u'=', 1));
    }
    return shown;
}

// Ticks the floor structure, calculates with the defaults and prints every result box.
QStringList CalculateAndPrint(const QString& window)
{
    // "say" writes the window's own name as a marker, and the test finds the printed lines that
    // follow it. Edit4 and Edit5 are printed before the ten result boxes.
    QStringList steps = {QStringLiteral("click %1/CheckBox1").arg(window),
                         QStringLiteral("click %1/Button1").arg(window), QStringLiteral("say %1").arg(window),
                         QStringLiteral("print %1/Edit4").arg(window), QStringLiteral("print %1/Edit5").arg(window)};
    for (int box = 6; box <= 15; ++box)
        steps << QStringLiteral("print %1/Edit%2").arg(window).arg(box);
    return steps;
}

// A case of Language with a floor structure and results saved as current; no picks, so
// the first rows stay current.
TCase SavedCase(bool swedish)
{
    // Only two result texts are set. The saved TotalResistance "4.0000" is what the tests expect
    // to see in Edit6 when the case is opened.
    TCase c;
    c.Language = swedish ? TLanguage::Swedish : TLanguage::English;
    c.IndoorTemp = 18.5f;
    c.MoistureSupplement = 4;
    c.Length = 15;
    c.Width = 10;
    c.ConcreteThickness = 0.1f;
    c.InsulationThickness = 0.15f;
    c.HasFloorCovering = true;
    // A details name is set so the saved case carries details as well as inputs.
    c.Details.Name = QStringLiteral("A. Engineer");
    TCaseResults results;
    results.Texts.TotalResistance = QStringLiteral("4.0000");
    results.Texts.JulyRH = QStringLiteral("70.0000");
    c.Results = results;
    return c;
}

}  // namespace

class ProcessTest : public QObject {
    Q_OBJECT

private slots:
    void resultsUnderRegionalSettings_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("swedishFirst");
        // Two locales times two language choices make four rows.
        for (const QString& locale : Locales) {
            QTest::addRow("%s, English flag", qPrintable(locale)) << locale << false;
            QTest::addRow("%s, Swedish flag", qPrintable(locale)) << locale << true;
        }
    }

    // Both language windows in one run: the chosen one, then the other after a switch.
    void resultsUnderRegionalSettings()
    {
        QFETCH(QString, locale);
        QFETCH(bool, swedishFirst);
        TTestHome home;
        const QString first = swedishFirst ? QStringLiteral("Form3") : QStringLiteral("FormEng");
        const QString second = swedishFirst ? QStringLiteral("FormEng") : QStringLiteral("Form3");
        // The chooser's Image2 picks the Swedish window and Image1 the English one.
        QStringList script = {
            QStringLiteral("wait FormLanguage"),
            swedishFirst ? QStringLiteral("click FormLanguage/Image2") : QStringLiteral("click FormLanguage/Image1"),
            QStringLiteral("wait %1").arg(first)};
        script << CalculateAndPrint(first);
        // Button4 switches to the other language's window, and Button3 of the second window ends
        // the program.
        script << QStringLiteral("click %1/Button4").arg(first) << QStringLiteral("wait %1").arg(second);
        script << CalculateAndPrint(second);
        script << QStringLiteral("click %1/Button3").arg(second);
        TProgramProcess program(home, locale);
        QVERIFY(program.Start(script));
        QVERIFY2(program.WaitForEnd(), qPrintable(program.Errors()));
        QVERIFY2(program.EndedNormally() && program.ExitCode() == 0, qPrintable(program.Errors()));

        // The default thickness shows as ",1" or ".1", with no leading zero and with the separator
        // of the regional settings.
        const QString tenth = locale.startsWith(QLatin1String("sv")) ? QStringLiteral(",1") : QStringLiteral(".1");
        const QStringList output = program.Output();
        for (const QString& window : {QStringLiteral("FormEng"), QStringLiteral("Form3")}) {
            // This finds the exact marker line the "say" step wrote. The loop then reads
            // name=value lines until the first line without '=', which is the next marker or the
            // end.
            const int from = output.indexOf(window);
            QVERIFY2(from >= 0, qPrintable(output.join(u'\n')));
            QMap<QString, QString> shown;
            for (int i = from + 1; i < output.size() && output[i].contains(u'='); ++i)
                shown.insert(output[i].section(u'=', 0, 0), output[i].section(u'=', 1));
            QCOMPARE(shown.value(QStringLiteral("Edit4")), tenth);
            QCOMPARE(shown.value(QStringLiteral("Edit5")), tenth);
            const QMap<QString, QString> expected =
                ExpectedResults(window == QLatin1String("Form3") ? TLanguage::Swedish : TLanguage::English);
            // The result boxes must equal the library's own formatting, whatever the regional
            // separator.
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                QCOMPARE(shown.value(it.key()), it.value());
        }
    }

    void caseFileDesignAndReportUnderRegionalSettings_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("swedish");  // the window's language, not the settings'
        QTest::addColumn<QString>("separator");
        // Each row runs a window in the other language from the settings, so the separator is
        // shown to follow the settings and not the window.
        QTest::newRow("Swedish settings, English window") << "sv_SE.UTF-8" << false << ",";
        QTest::newRow("British settings, Swedish window") << "en_GB.UTF-8" << true << ".";
    }
    // A user's whole round: a case calculated with a typed thickness, saved, changed, opened
    // again, studied in the design window and saved as a report PDF; the typed numbers in the
    // separator of the regional settings everywhere, the results as the window writes them.
    void caseFileDesignAndReportUnderRegionalSettings()
    {
        QFETCH(QString, locale);
        QFETCH(bool, swedish);
        QFETCH(QString, separator);
        TTestHome home;
        QTemporaryDir dir;
        const QString casePath = dir.filePath(QStringLiteral("slab.vilo"));
        const QString pdfPath = dir.filePath(QStringLiteral("slab.pdf"));
        const QString w = swedish ? QStringLiteral("Form3") : QStringLiteral("FormEng");
        const QString design = swedish ? QStringLiteral("DesignSve") : QStringLiteral("DesignEng");
        const QString details = swedish ? QStringLiteral("Form9") : QStringLiteral("Form7");
        // The typed insulation thickness is, for example, "0,15" under Swedish settings and "0.15"
        // under British ones.
        const QString insulation = QStringLiteral("0") + separator + QStringLiteral("15");
        // Edit1, Edit4, Edit5 and Edit6 to Edit15 make 13 boxes, printed after each marker.
        QStringList boxes = {"Edit1", "Edit4", "Edit5"};
        for (int box = 6; box <= 15; ++box)
            boxes << QStringLiteral("Edit%1").arg(box);
        // The lambda captures the window name and the box list by reference; both live until the
        // script is built.
        const auto printAll = [&w, &boxes](const QString& marker) {
            QStringList steps{"say " + marker};
            for (const QString& box : boxes)
                steps << QStringLiteral("print %1/%2").arg(w, box);
            return steps;
        };
        QStringList script = {"wait FormLanguage",
                              swedish ? "click FormLanguage/Image2" : "click FormLanguage/Image1",
                              "wait " + w,
                              "type " + w + "/Edit4 " + insulation,
                              "click " + w + "/CheckBox1",
                              "click " + w + "/Button1"};
        script << printAll(QStringLiteral("calculated"));
        // The caption follows on the next turn of the event loop.
        script << "file " + casePath << "trigger " + w + "/SaveAsAction"
               << "sleep 100"
               << "print " + w;
        // A change that opening the file again throws away.
        script << "type " + w + "/Edit1 25"
               << "file " + casePath << "answer Discard"
               << "trigger " + w + "/OpenAction";
        script << printAll(QStringLiteral("opened"));
        script << "trigger " + w + "/DesignAction"
               << "wait " + design << "say design"
               << "print " + design + "/FromEdit"
               << "print " + design + "/ToEdit";
        // Button5 opens the details window, and its Button1 opens the print preview. The preview
        // is saved as a PDF and closed before the program is ended with Button3.
        script << "click " + w + "/Button5"
               << "wait " + details << "click " + details + "/Button1"
               << "wait PrintPreview"
               << "file " + pdfPath << "trigger PrintPreview/SavePdfAction"
               << "close PrintPreview"
               << "wait " + w << "click " + w + "/Button3";

        TProgramProcess program(home, locale);
        QVERIFY(program.Start(script));
        // A longer wait than the default, since this script opens several windows and writes two
        // files.
        QVERIFY2(program.WaitForEnd(20000), qPrintable(program.Output().join(u'\n') + program.Errors()));
        QVERIFY2(program.EndedNormally() && program.ExitCode() == 0, qPrintable(program.Errors()));
        const QStringList output = program.Output();
        // Any "driver:" line on standard error fails the test.
        QVERIFY2(!program.Errors().contains(QLatin1String("driver:")), qPrintable(program.Errors()));

        const QMap<QString, QString> calculated = PrintedAfter(output, QStringLiteral("calculated"), boxes);
        QCOMPARE(calculated.value(QStringLiteral("Edit4")), insulation);
        // The untouched default thickness reads, for example, ",1", with no leading zero.
        QCOMPARE(calculated.value(QStringLiteral("Edit5")), separator + u'1');
        const QMap<QString, QString> expected =
            ExpectedResults(swedish ? TLanguage::Swedish : TLanguage::English, 0.15f);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(calculated.value(it.key()), it.value());
        // section(" - ", 1) takes the caption after the first " - ", which must be the saved
        // file's name.
        QCOMPARE(program.Printed(w).section(QStringLiteral(" - "), 1), QStringLiteral("slab.vilo"));
        // The file keeps numbers, not texts: it opens as it was saved, in the same separator.
        QCOMPARE(ReadCaseFile(casePath).InsulationThickness, 0.15f);
        QMap<QString, QString> opened = PrintedAfter(output, QStringLiteral("opened"), boxes);
        // The untouched default thickness comes back as the number it stands for.
        QCOMPARE(opened.take(QStringLiteral("Edit5")), QStringLiteral("0") + separator + u'1');
        opened.insert(QStringLiteral("Edit5"), separator + u'1');
        QCOMPARE(opened, calculated);

        const QMap<QString, QString> range = PrintedAfter(output, QStringLiteral("design"), {"FromEdit", "ToEdit"});
        // The design window's range goes from "0" to "0,4" or "0.4", in the separator of the
        // settings.
        QCOMPARE(range.value(QStringLiteral("FromEdit")), QStringLiteral("0"));
        QCOMPARE(range.value(QStringLiteral("ToEdit")), QStringLiteral("0") + separator + u'4');

        QFile pdf(pdfPath);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // The first five bytes must be the PDF magic "%PDF-".
        QVERIFY(pdf.read(5) == "%PDF-");
        const QString text = PdfText(pdfPath);
        // simplified() turns all white space into single spaces, so splitting on ' ' gives whole
        // words. A result that only appears inside a longer word does not count.
        const QStringList words = text.split(u' ');
        QVERIFY2(words.contains(insulation), qPrintable(text));
        for (const QString& result : expected)
            QVERIFY2(words.contains(result), qPrintable(result + QStringLiteral(" not in: ") + text));
    }

    void everyWayOutEndsTheProcess_data()
    {
        QTest::addColumn<QStringList>("script");
        const QString english = QStringLiteral("click FormLanguage/Image1");
        const QString swedish = QStringLiteral("click FormLanguage/Image2");
        QTest::newRow("chooser's close button") << QStringList{"wait FormLanguage", "close FormLanguage"};
        QTest::newRow("Exit") << QStringList{"wait FormLanguage", english, "wait FormEng", "click FormEng/Button3"};
        QTest::newRow("Avsluta") << QStringList{"wait FormLanguage", swedish, "wait Form3", "click Form3/Button3"};
        QTest::newRow("English close button")
            << QStringList{"wait FormLanguage", english, "wait FormEng", "close FormEng"};
        QTest::newRow("Swedish close button") << QStringList{"wait FormLanguage", swedish, "wait Form3", "close Form3"};
        QTest::newRow("Avsluta, Swedish editor open") << QStringList{
            "wait FormLanguage", swedish, "wait Form3", "click Form3/Button2", "wait Form4", "click Form3/Button3"};
        QTest::newRow("Swedish close button, Swedish editor open") << QStringList{
            "wait FormLanguage", swedish, "wait Form3", "click Form3/Button2", "wait Form4", "close Form3"};
        // Closing the English preview after a switch shows both calculation windows.
        const QStringList bothShowing = {"wait FormLanguage", english,
                                         "wait FormEng",      "click FormEng/Button5",
                                         "wait Form7",        "click Form7/Button1",
                                         "wait PrintPreview", "click FormEng/Button4",
                                         "wait Form3",        "close PrintPreview",
                                         "wait FormEng"};
        QTest::newRow("Exit, both windows showing") << QStringList(bothShowing) + QStringList{"click FormEng/Button3"};
        // The program finds its chart module from its own folder and loads it.
        QTest::newRow("Exit, design window open") << QStringList{"wait FormLanguage", english,
                                                                 "wait FormEng",      "trigger FormEng/DesignAction",
                                                                 "wait DesignEng",    "click FormEng/Button3"};
        QTest::newRow("Avsluta, both windows showing") << QStringList(bothShowing) + QStringList{"click Form3/Button3"};
        QTest::newRow("English close button, both windows showing")
            << QStringList(bothShowing) + QStringList{"close FormEng"};
        QTest::newRow("Swedish close button, both windows showing")
            << QStringList(bothShowing) + QStringList{"close Form3"};
    }

    void everyWayOutEndsTheProcess()
    {
        QFETCH(QStringList, script);
        // Each script runs once per locale, each time in a fresh home.
        for (const QString& locale : Locales) {
            TTestHome home;
            TProgramProcess program(home, locale);
            QVERIFY(program.Start(script));
            QVERIFY2(program.WaitForEnd(), qPrintable(locale + u' ' + program.Errors()));
            QVERIFY2(program.EndedNormally(), qPrintable(program.Errors()));
            QCOMPARE(program.ExitCode(), 0);
            QVERIFY2(!program.Errors().contains(QLatin1String("driver:")), qPrintable(program.Errors()));
        }
    }

    void aCaseFileSkipsTheChooser_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("indoor");
        QTest::addColumn<QString>("insulation");
        QTest::newRow("English case, Swedish settings") << false << "sv_SE.UTF-8"
                                                        << "18,5"
                                                        << "0,15";
        QTest::newRow("Swedish case, British settings") << true << "en_GB.UTF-8"
                                                        << "18.5"
                                                        << "0.15";
    }
    // The case opens in its language's window, numbers in the user's separator, and the
    // chooser is never shown.
    void aCaseFileSkipsTheChooser()
    {
        QFETCH(bool, swedish);
        QFETCH(QString, locale);
        QFETCH(QString, indoor);
        QFETCH(QString, insulation);
        TTestHome home;
        QTemporaryDir dir;
        // The file name has a digit and a dash; the caption must carry it unchanged.
        const QString path = dir.filePath(QStringLiteral("house-12.vilo"));
        WriteCaseFile(path, SavedCase(swedish));
        const QString window = swedish ? QStringLiteral("Form3") : QStringLiteral("FormEng");
        // "windows" prints the visible windows, and only the language window may be listed, so the
        // chooser was never shown.
        const QStringList script = {"wait " + window,
                                    "windows",
                                    "print " + window,
                                    "print " + window + "/Edit1",
                                    "print " + window + "/Edit4",
                                    "print " + window + "/CheckBox1",
                                    "print " + window + "/Edit6",
                                    "click " + window + "/Button3"};
        TProgramProcess program(home, locale);
        QVERIFY(program.Start(script, {path}));
        QVERIFY2(program.WaitForEnd(), qPrintable(program.Errors()));
        QVERIFY2(program.EndedNormally() && program.ExitCode() == 0, qPrintable(program.Errors()));
        QCOMPARE(program.Printed(QStringLiteral("windows")), window);
        QCOMPARE(program.Printed(window), (swedish ? QStringLiteral("Vilo Sve") : QStringLiteral("Vilo Eng")) +
                                              QStringLiteral(" - house-12.vilo"));
        // Typed numbers follow the settings, so an English case under Swedish settings shows
        // "18,5".
        QCOMPARE(program.Printed(QStringLiteral("Edit1")), indoor);
        QCOMPARE(program.Printed(QStringLiteral("Edit4")), insulation);
        QCOMPARE(program.Printed(QStringLiteral("CheckBox1")), QString("ticked"));
        // Edit6 is the saved result text, shown as stored in '.' and not rewritten in the
        // settings' separator.
        QCOMPARE(program.Printed(QStringLiteral("Edit6")), QString("4.0000"));
    }

    void aCaseThatCannotBeOpenedIsRefusedThenTheChooserShows_data()
    {
        QTest::addColumn<QByteArray>("contents");  // empty: no file at all; "fifo": a FIFO
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << QByteArray() << "No such file or directory";
        QTest::newRow("damaged") << QByteArray("{\"format\": \"vilo-case\", \"version\": 1,") << "is damaged: ";
        // Opening it would wait for a writer before any window shows.
        QTest::newRow("FIFO") << QByteArray("fifo") << "it is a FIFO (named pipe), not a file";
    }
    void aCaseThatCannotBeOpenedIsRefusedThenTheChooserShows()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, why);
        TTestHome home;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.vilo"));
        // An empty contents value means no file is made; the "fifo" value makes a named pipe with
        // mode 0600 instead of writing bytes.
        if (contents == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        // Ok is queued first so the refusal box is answered, after which the chooser must appear
        // and be closed.
        const QStringList script = {"answer Ok", "wait FormLanguage", "windows", "close FormLanguage"};
        TProgramProcess program(home, QStringLiteral("en_GB.UTF-8"));
        QVERIFY(program.Start(script, {path}));
        QVERIFY2(program.WaitForEnd(), qPrintable(program.Errors()));
        QVERIFY2(program.EndedNormally() && program.ExitCode() == 0, qPrintable(program.Errors()));
        const QString box = program.Printed(QStringLiteral("box"));
        // A box is printed as title|text. The title must be "Vilo", and the text must name the
        // path and the reason.
        QVERIFY2(box.startsWith(QStringLiteral("Vilo|")) && box.contains(path) && box.contains(why), qPrintable(box));
        QCOMPARE(program.Printed(QStringLiteral("windows")), QString("FormLanguage"));
    }

    // More than one file, or an option the program does not know: a message and status 2,
    // before any window.
    void wrongArgumentsAreNamed()
    {
        TTestHome home;
        const QList<std::pair<QStringList, QString>> cases = {
            {{"a.vilo", "b.vilo"}, "vilo: one case file at a time; usage: vilo [CASE.vilo]"},
            {{"--frobnicate"}, "vilo: unknown option '--frobnicate'; usage: vilo [CASE.vilo]"},
            {{"--\x1b[2J\u202e"}, "vilo: unknown option '--\\x1b[2J\\u202e'; usage: vilo [CASE.vilo]"}};
        for (const auto& [arguments, message] : cases) {
            TProgramProcess program(home, QStringLiteral("en_GB.UTF-8"));
            // The script only says "started". That line must not appear, so the program ended
            // before running any script step.
            QVERIFY(program.Start({"say started"}, arguments));
            QVERIFY(program.WaitForEnd());
            QCOMPARE(program.ExitCode(), 2);
            QCOMPARE(program.Messages(), QStringList{message});
            QVERIFY(!program.Output().contains(QStringLiteral("started")));
        }
    }

    // Without a display (the X11 platform, nothing to connect to), --help and --version of
    // every program, and a wrong command line of vilo, are answered in words: Qt would end a
    // program that made its application first with a note about its platform plugin.
    void commandLinesAreAnsweredWithoutADisplay()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With DISPLAY and WAYLAND_DISPLAY removed and the platform forced to xcb, there is no
        // display to connect to.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        struct TLine {
            const char* Program;
            QStringList Arguments;
            int Status;
            QString Out;  // the start of standard output
            QString Err;  // standard error, whole
        };
        const QString version = QStringLiteral(" " VILO_VERSION_TEXT "\n");
        const QString tryHelp = QStringLiteral("Try 'vilo --help'.\n");
        // The "-platform" and "-style" options are mixed in to check that they do not change the
        // answer to --help or to a wrong command line.
        const TLine lines[] = {
            {VILO_EXECUTABLE, {"--help"}, 0, "Usage: vilo [OPTION]... [CASE.vilo]\n", ""},
            {VILO_EXECUTABLE, {"-platform", "offscreen", "--help"}, 0, "Usage: vilo", ""},
            {VILO_EXECUTABLE, {"--version"}, 0, "vilo" + version, ""},
            {VILO_EXECUTABLE,
             {"--frobnicate"},
             2,
             "",
             "vilo: unknown option '--frobnicate'; usage: vilo [CASE.vilo]\n" + tryHelp},
            {VILO_EXECUTABLE,
             {"-style", "fusion", "a.vilo", "b.vilo"},
             2,
             "",
             "vilo: one case file at a time; usage: vilo [CASE.vilo]\n" + tryHelp},
            {VILO_TABLES, {"--version"}, 0, "vilo-tables" + version, ""},
            {VILO_TABLES, {"--help"}, 0, "usage: vilo-tables copy", ""},
            {VILO_CALC, {"--version"}, 0, "vilo-calc" + version, ""},
        };
        for (const TLine& line : lines) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(QString::fromUtf8(line.Program), line.Arguments);
            QVERIFY(process.waitForFinished(30000));
            const QByteArray label =
                QFileInfo(line.Program).fileName().toUtf8() + ' ' + line.Arguments.join(' ').toUtf8();
            QVERIFY2(process.exitStatus() == QProcess::NormalExit, label);
            QVERIFY2(process.exitCode() == line.Status, label + ": " + QByteArray::number(process.exitCode()));
            const QString out = QString::fromUtf8(process.readAllStandardOutput());
            // An empty Out means standard output must be empty; otherwise only its start is
            // compared. Standard error is always compared whole.
            QVERIFY2(line.Out.isEmpty() ? out.isEmpty() : out.startsWith(line.Out), label);
            QCOMPARE(QString::fromUtf8(process.readAllStandardError()), line.Err);
        }
    }

    void unsavedCaseOnTheWayOut_data()
    {
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QString>("wayOut");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Exit, Save") << false << "click %1/Button3" << QStringList{"Save"} << true;
        QTest::newRow("close button, Discard") << false << "close %1" << QStringList{"Discard"} << false;
        // Cancel keeps the program running, so the script asks twice and two boxes are expected.
        QTest::newRow("Exit, Cancel, Exit, Discard")
            << false << "click %1/Button3" << QStringList{"Cancel", "Discard"} << false;
        QTest::newRow("Avsluta, Spara") << true << "click %1/Button3" << QStringList{"Save"} << true;
        QTest::newRow("Swedish close button, Cancel, Save")
            << true << "close %1" << QStringList{"Cancel", "Save"} << true;
    }
    // Asked in the window's language; Cancel keeps the program running; every answer that
    // lets it go ends the process with status 0.
    void unsavedCaseOnTheWayOut()
    {
        QFETCH(bool, swedish);
        QFETCH(QString, wayOut);
        QFETCH(QStringList, answers);
        QFETCH(bool, saved);
        TTestHome home;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ask.vilo"));
        WriteCaseFile(path, SavedCase(swedish));
        const QString window = swedish ? QStringLiteral("Form3") : QStringLiteral("FormEng");
        // The caption follows on the next turn of the event loop.
        QStringList script = {"wait " + window, "type " + window + "/Edit1 25", "sleep 100", "print " + window};
        // Each answer is queued before its way out. After a Cancel the "say" step runs; after any
        // other answer the program ends before it.
        for (const QString& answer : answers)
            script << "answer " + answer << wayOut.arg(window) << QStringLiteral("say after ") + answer;
        TProgramProcess program(home, QStringLiteral("en_GB.UTF-8"));
        QVERIFY(program.Start(script, {path}));
        QVERIFY2(program.WaitForEnd(), qPrintable(program.Errors()));
        QVERIFY2(program.EndedNormally() && program.ExitCode() == 0, qPrintable(program.Errors()));
        const QString caption = swedish ? QStringLiteral("Vilo Sve") : QStringLiteral("Vilo Eng");
        QCOMPARE(program.Printed(window), caption + QStringLiteral(" - ask.vilo *"));
        // The question is printed as caption|text, in the window's language whatever the settings.
        const QString question =
            caption + u'|' +
            (swedish ? QString::fromUtf8("Fallet \"ask.vilo\" har \u00e4ndringar som inte \u00e4r sparade. Spara dem?")
                     : QStringLiteral("The case \"ask.vilo\" has changes that are not saved. Save them?"));
        QStringList boxes;
        for (const QString& line : program.Output())
            if (line.startsWith(QLatin1String("box=")))
                boxes << line.mid(4);
        // There must be one identical question per queued answer, and no other box.
        QCOMPARE(boxes, QStringList(answers.size(), question));
        // Only Cancel lets the script go on.
        for (int i = 0; i + 1 < answers.size(); ++i)
            QVERIFY(program.Output().contains(QStringLiteral("after ") + answers[i]));
        // Save writes the typed 25; Discard keeps the 18.5 from SavedCase.
        QCOMPARE(ReadCaseFile(path).IndoorTemp, saved ? 25.0f : 18.5f);
    }

    void terminationWritesWhatItCanAndAsksNothing()
    {
        // An open cell in the English editor: "4" typed into the first city's temperature.
        const QStringList script = {
            "wait FormLanguage", "click FormLanguage/Image1", "wait FormEng",         "click FormEng/Button2",
            "wait Form5",        "key Form5/DBGrid1 Right",   "keys Form5/DBGrid1 4", "say ready"};
        for (const bool refused : {false, true}) {
            TTestHome home;
            TProgramProcess program(home, QStringLiteral("en_GB.UTF-8"));
            QVERIFY(program.Start(script));
            QVERIFY2(program.WaitForLine(QStringLiteral("ready")), qPrintable(program.Errors()));
            TPlainConnection db(home.TablePath(QStringLiteral("CityEng.DB")));
            // SQLite's table_info returns one row per column, with the name in field 1. Row 1 is
            // the second column, where the "4" was typed.
            const QString column = db.Rows(QStringLiteral("PRAGMA table_info(CityEng)")).value(1).value(1).toString();
            if (refused) {
                // Another program changes the row meanwhile: its post is refused.
                QVERIFY(db.Exec(
                    QStringLiteral("UPDATE CityEng SET \"%1\" = 9 WHERE rowid = (SELECT min(rowid) FROM CityEng)")
                        .arg(column)));
            }
            // On Unix, QProcess::terminate sends SIGTERM. The program must still end normally, not
            // crash.
            program.Process().terminate();
            QVERIFY2(program.WaitForEnd(), qPrintable(program.Errors()));
            QVERIFY(program.EndedNormally());
            const QVariant stored =
                db.Rows(QStringLiteral("SELECT \"%1\" FROM CityEng ORDER BY rowid LIMIT 1").arg(column))
                    .value(0)
                    .value(0);
            if (refused) {
                // When the pending edit is refused, the process exits with 1, keeps the other
                // program's 9, and writes exactly one message naming the editor and the table.
                QCOMPARE(program.ExitCode(), 1);
                QCOMPARE(stored.toString(), QStringLiteral("9"));
                const QStringList lines = program.Messages();
                QCOMPARE(lines.size(), 1);
                QVERIFY2(lines[0].startsWith(QLatin1String("vilo: Database Editor Eng, CityEng.DB: ")),
                         qPrintable(lines[0]));
            } else {
                // When nothing interferes, the typed "4" is stored on the way out, the exit code
                // is 0, and no message is written.
                QCOMPARE(program.ExitCode(), 0);
                QCOMPARE(stored.toString(), QStringLiteral("4"));
                QCOMPARE(program.Messages(), QStringList());
            }
        }
    }
};

QTEST_MAIN(ProcessTest)
#include "process_test.moc"
