// End to end: fill, preview, save as PDF, and read the PDF back with poppler's tools.
#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "ReportTestKit.h"
#include "report/TReportPdf.h"
#include "report/Unit6.h"
#include "report/Unit8.h"

namespace {

// One word from pdftotext -bbox, with its box converted from points to millimetres and measured
// from the page's top-left corner, as pdftotext measures it.
struct Word {
    QString Text;
    double LeftMm;
    double TopMm;
    double RightMm;
    double BottomMm;
};

// There are 72 points and 25.4 mm to the inch, so one point is about 0.353 mm and 72 pt becomes
// 25.4 mm.
constexpr double MmPerPt = 25.4 / 72.0;
// The detail band's top on the paper: margin, page header 10.6, title band 47.4.
constexpr double DetailTopMm = 10 + 10.6 + 47.4;

// The words of every page of the PDF with their top-left corners on the paper.
QList<QList<Word>> ReadWords(const QString& pdf)
{
    // pdftotext -bbox writes an XHTML listing to standard output ("-"). A timeout of 30 s or a
    // nonzero exit gives an empty list, which the tests then see as no pages.
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(tool.readAllStandardOutput());
    QList<QList<Word>> pages;
    static const QRegularExpression tag(QString::fromLatin1(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    // The pattern matches, in document order, either a page's opening tag or a whole word element
    // with its four coordinates. Each "<page " starts a new list, and the words after it join that
    // list.
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            pages.append(QList<Word>());
            continue;
        }
        // Captures 1 to 4 are xMin, yMin, xMax and yMax in points; for example, yMin 36 becomes
        // 12.7 mm. In the word text, &amp; is turned back into &.
        pages.last().append({m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&")),
                             m.captured(1).toDouble() * MmPerPt, m.captured(2).toDouble() * MmPerPt,
                             m.captured(3).toDouble() * MmPerPt, m.captured(4).toDouble() * MmPerPt});
    }
    return pages;
}

// Joins the words with single spaces, so a phrase check such as "Name: Anna Lindqvist" matches
// whatever gaps or line breaks separated the words on the page.
QString Joined(const QList<Word>& words)
{
    QStringList texts;
    for (const Word& w : words)
        texts << w.Text;
    return texts.join(' ');
}

// The first word of that text, or null.
const Word* Find(const QList<Word>& words, const QString& text)
{
    // Returns the first match in pdftotext's reading order; callers that need another occurrence
    // scan the list themselves.
    for (const Word& w : words)
        if (w.Text == text)
            return &w;
    return nullptr;
}

// Runs a tool on the file; its standard error, or why it failed.
QString ToolComplaint(const QString& program, const QStringList& arguments)
{
    // An empty result means the tool finished within 30 s, exited with 0 and wrote nothing to
    // standard error. Otherwise the text names the program and, on a nonzero exit, gives its code
    // and both output streams, so the failing check prints why.
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000))
        return program + QStringLiteral(" did not finish");
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    if (tool.exitCode() != 0)
        return QStringLiteral("%1 exit %2: %3%4")
            .arg(program)
            .arg(tool.exitCode())
            .arg(errors, QString::fromUtf8(tool.readAllStandardOutput()));
    return errors;
}

// Standard output of a tool run on a file, empty when it fails.
QString ToolOutput(const QString& program, const QStringList& arguments)
{
    // Serves the listings of pdffonts and pdfinfo; on failure the callers get nothing to parse.
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The "emb" column of pdffonts for every font of the file.
QStringList EmbeddedColumn(const QString& pdf)
{
    // pdffonts prints a header line, a line of dashes and one line per font, and empty lines are
    // dropped here. Fewer than two lines mean there is no font list at all.
    const QStringList lines = ToolOutput(QStringLiteral("pdffonts"), {pdf}).split('\n', Qt::SkipEmptyParts);
    QStringList embedded;
    if (lines.size() < 2)
        return embedded;
    // The column's position is taken from the header. Each font line's three characters there read
    // "yes" or "no ", so the caller compares with "yes" exactly.
    const qsizetype column = lines[0].indexOf(QStringLiteral("emb"));
    // Starts at 2 to skip the header and the dashes.
    for (qsizetype i = 2; i < lines.size(); ++i)
        embedded << lines[i].mid(column, 3);
    return embedded;
}

// A value of pdfinfo's output ("Title", "PDF version", ...).
QString InfoField(const QString& pdf, const QString& field)
{
    // -isodates makes pdfinfo print dates in ISO 8601. Each line reads "Field:" followed by
    // padding and the value, so the text after the colon is trimmed; the first matching line wins.
    for (const QString& line : ToolOutput(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), pdf}).split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed();
    return QString();
}

// The document's XMP metadata: the text of one element, or of one attribute when given.
QString XmpValue(const QString& pdf, const QString& element, const QString& attribute = QString())
{
    // pdfinfo -meta prints the XMP packet. When an attribute is named, the first start element
    // carrying it answers, since XMP may write simple properties as attributes. Otherwise the
    // first rdf:li after the named element gives the text, as in the rdf:Alt of dc:title.
    QXmlStreamReader xml(ToolOutput(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf}));
    bool inside = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (!attribute.isEmpty() && xml.attributes().hasAttribute(attribute))
            return xml.attributes().value(attribute).toString();
        if (xml.qualifiedName() == element)
            inside = true;
        else if (inside && xml.qualifiedName() == QStringLiteral("rdf:li"))
            return xml.readElementText();
    }
    // Unparsable metadata yields a visible "<malformed: ...>" text, so a comparison with an
    // expected value fails with the reason shown. A value that is not found gives an empty string.
    return xml.hasError() ? QStringLiteral("<malformed: %1>").arg(xml.errorString()) : QString();
}

}  // namespace

// Each test renders through TPreviewDriver, writes its PDFs into FDir, and checks them with qpdf
// and the poppler tools. These run as separate processes, found by name on the PATH.
class PdfTest : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;

    // The path ReportAsPdf writes to, taken from the form's object name, for tests that inspect
    // the file afterwards.
    QString FileOf(const TReportForm& form) const { return FDir.filePath(form.objectName() + QStringLiteral(".pdf")); }

    // The structure checker and the readers take the file without a word of complaint.
    void ExpectSound(const QString& pdf)
    {
        // Output base inside FDir for the text and images that the readers write.
        const QString probe = FDir.filePath(QStringLiteral("probe"));
        // Each of qpdf --check, pdfinfo, pdftotext, and pdftoppm at 30 dpi must run without
        // complaint; output on standard error fails the check even with exit code 0.
        for (const auto& [program, arguments] :
             std::initializer_list<std::pair<QString, QStringList>>{{"qpdf", {"--check", pdf}},
                                                                    {"pdfinfo", {pdf}},
                                                                    {"pdftotext", {pdf, probe + ".txt"}},
                                                                    {"pdftoppm", {"-r", "30", "-png", pdf, probe}}}) {
            const QString complaint = ToolComplaint(program, arguments);
            QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        }
        // The page looks the same on a machine without the report's face.
        const QStringList embedded = EmbeddedColumn(pdf);
        QVERIFY(!embedded.isEmpty());
        // Every font row must say "yes"; when one does not, the whole column is printed.
        QVERIFY2(embedded.count(QStringLiteral("yes")) == embedded.size(), qPrintable(embedded.join(',')));
    }

    // Fills and previews the form with the given input and the sample tables, saves the page as
    // PDF while the preview is open, and returns the PDF's words page by page.
    QList<QList<Word>> ReportAsPdf(TReportForm& form, const TReportInput& input)
    {
        // The input is captured by value, so the source outlives this call;
        // longContactTextOnTwoPages later fills the form again from it.
        form.SetInputSource([input] { return input; });
        form.SetTableSource(SampleTables);
        const QString file = FDir.filePath(form.objectName() + QStringLiteral(".pdf"));
        TPreviewDriver driver;
        driver.Run(form, [&](TPrintPreview& p) { p.SaveAsPdf(file); });
        return ReadWords(file);
    }

private slots:
    // Runs once, before every other test of the file.
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // Printing to a file remembers its folder: never in the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        // Test mode points QStandardPaths at test locations, and user-scope QSettings in INI
        // format are sent into FDir.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.filePath(QStringLiteral("config")));
        // Fixes the default locale for all tests of the file.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    // Results that do not belong to the inputs are said so in one whole line between the
    // sketch and the results; nothing else on the page moves.
    void resultsThatDoNotBelongAreSaidSo()
    {
        // For each language, the page is written twice: without ResultsDoNotBelong and with it.
        // The note's words must form one line between the sketch and the first result row. Every
        // other word must match the plain page in text, order and place.
        TForm6 english(PointStyle);
        TForm8 swedish(PointStyle);
        const QStringList notes = {
            QStringLiteral("Note: these results do not belong to the inputs above (changed after they were "
                           "calculated)."),
            QString::fromUtf8("Obs! Resultaten h\u00f6r inte till indata ovan (\u00e4ndrade efter "
                              "ber\u00e4kningen).")};
        for (const bool inSwedish : {false, true}) {
            TReportForm& form = inSwedish ? static_cast<TReportForm&>(swedish) : english;
            const QString note = notes[inSwedish ? 1 : 0];
            TReportInput input = SampleInput(true);
            // value(0) yields an empty list when no page came back, so the checks fail instead of
            // indexing past the end.
            const QList<Word> plain = ReportAsPdf(form, input).value(0);
            input.ResultsDoNotBelong = true;
            const QList<Word> marked = ReportAsPdf(form, input).value(0);
            // The note's first four words, such as "Note: these results do", must be absent from
            // the plain page.
            QVERIFY2(!Joined(plain).contains(note.section(u' ', 0, 3)), qPrintable(Joined(plain)));
            QVERIFY2(Joined(marked).contains(note), qPrintable(Joined(marked)));

            // Index in the marked page of the note's first word, "Note:" or "Obs!".
            qsizetype first = -1;
            for (qsizetype i = 0; first < 0 && i < marked.size(); ++i)
                if (marked[i].Text == note.section(u' ', 0, 0))
                    first = i;
            QVERIFY(first >= 0);
            // Counts the note's words on the premise that pdftotext splits it at its spaces; the
            // English note gives 15.
            const qsizetype count = note.count(u' ') + 1;
            const QList<Word> line = marked.mid(first, count);
            // Removing those words must leave the plain page's words in the same order.
            const QList<Word> rest = marked.mid(0, first) + marked.mid(first + count);
            for (const Word& w : line)
                QVERIFY2(qAbs(w.TopMm - line[0].TopMm) < 0.5, qPrintable(w.Text));
            // The sketch spans 154.8 to 186.8 mm on the paper (68.0 + 86.8, plus its 32.0 mm
            // height), and the first result row starts at 209.8 mm. The note's top and bottom must
            // fall between the two.
            QVERIFY(line[0].TopMm > DetailTopMm + 86.8 + 32.0);  // below the sketch
            QVERIFY(line[0].BottomMm < DetailTopMm + 141.8);     // above the first result
            // The note's last word must end before 200.8 mm, the 10 mm margin plus 190.8.
            QVERIFY(line.last().RightMm < 10 + 190.8);
            QCOMPARE(rest.size(), plain.size());
            for (qsizetype i = 0; i < rest.size(); ++i)
                QVERIFY2(rest[i].Text == plain[i].Text && qAbs(rest[i].TopMm - plain[i].TopMm) < 1e-6 &&
                             qAbs(rest[i].LeftMm - plain[i].LeftMm) < 1e-6,
                         qPrintable(rest[i].Text));
        }
    }

    // The English page with the floor structure must fit on one sheet and hold each expected
    // phrase. Database texts come from SampleTables as "<table>:<column>".
    void englishPageWithFloorStructure()
    {
        TForm6 form(PointStyle);
        const auto pages = ReportAsPdf(form, SampleInput(true));
        QCOMPARE(pages.size(), 1);
        const QString text = Joined(pages[0]);
        for (const char* expected : {"Vilo Ver. 20070627",
                                     "Name: Anna Lindqvist",
                                     "Project: Slab on ground, house 4",
                                     "Contact Info: Byggfysik AB",
                                     "Storgatan 1, Lund",
                                     "046-123456",
                                     "Results",
                                     "Floor Construction",
                                     "Thickness (m)",
                                     "Thermal Conductivity",
                                     "Permiability",
                                     "5:Floor construction",
                                     "(R-value)",
                                     "(Moisture resistance)",
                                     "2:Concrete",
                                     "0.1",
                                     "3:Insulation",
                                     "4:Soil",
                                     "1:City",
                                     "Resistance (total): 3.0666 m^2K/W",
                                     "d (equivelent thickness): 6.1416 m",
                                     "Delta T 7.9029 °C",
                                     "RH above concrete/under floor in July: 77.1834 %"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        // Named elements at their places: paper margin + band top + element offset.
        struct Place {
            const char* element;
            const char* word;
            double leftMm;
            double topMm;
        };
        // Left is the 10 mm margin plus the element's offset; top is the margin plus the band's
        // top plus the offset. For example, QRLabel23 sits 130.7 mm across and 68.0 + 141.8 =
        // 209.8 mm down.
        const Place places[] = {
            {"QRLabel2", "Vilo", 10 + 10.6, 10 + 2.1},
            {"QRLabel1", "Name:", 10 + 10.6, 20.6 + 2.1},
            {"QRLabel12", "Results", 10 + 10.6, DetailTopMm + 2.1},
            {"QRLabel44", "Permiability", 10 + 148.2, DetailTopMm + 14.8},
            {"QRDBText1", "1:City", 10 + 23.3, DetailTopMm + 78.3},
            {"QRLabel13", "Resistance", 10 + 44.5, DetailTopMm + 141.8},
            {"QRLabel23", "3.0666", 10 + 120.7, DetailTopMm + 141.8},
            {"QRLabel42", "%", 10 + 143.9, DetailTopMm + 141.8 + 9 * 6.35},
        };
        // Among the words with the expected text the lowest is taken, and both of its coordinates
        // must be within 0.5 mm.
        for (const Place& p : places) {
            const Word* found = nullptr;
            for (const Word& w : pages[0])
                if (w.Text == QString::fromUtf8(p.word) && (!found || w.TopMm > found->TopMm))
                    found = &w;  // the lowest one: "%" also ends row 8
            QVERIFY2(found, p.element);
            QVERIFY2(qAbs(found->LeftMm - p.leftMm) <= 0.5,
                     qPrintable(QStringLiteral("%1 left %2").arg(p.element).arg(found->LeftMm)));
            QVERIFY2(qAbs(found->TopMm - p.topMm) <= 0.5,
                     qPrintable(QStringLiteral("%1 top %2").arg(p.element).arg(found->TopMm)));
        }
    }

    // The page is rendered at 150 dpi, and three sketch pixels must keep exactly their grey or
    // blue value, with the alpha byte masked off.
    void sketchKeepsItsExactColours()
    {
        TForm6 form(PointStyle);
        ReportAsPdf(form, SampleInput(true));  // bands of 6, 58 and 58 rows
        const QString pdf = FDir.filePath(form.objectName() + QStringLiteral(".pdf"));
        const QString png = FDir.filePath(QStringLiteral("page"));
        // -singlefile writes the image as png plus ".png", without a page number, which is the
        // name read next.
        QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
                                    QStringLiteral("-singlefile"), pdf, png}),
                 0);
        const QImage page(png + QStringLiteral(".png"));
        QVERIFY(!page.isNull());
        // Centre of sketch pixel (x, y) on the paper: the picture fills 44.7 x 32.0 mm.
        const auto at = [&](double x, double y) {
            // 150 dpi over 25.4 mm gives about 5.906 dots per mm.
            const double dotsPerMm = 150 / 25.4;
            // The picture's 169 by 121 pixels map onto 44.7 by 32.0 mm, starting 54.5 mm across
            // and 154.8 mm down. For example, at(80, 30) lands at 75.79 mm and 162.87 mm, which is
            // image pixel (448, 962).
            return page.pixel(qRound((10 + 44.5 + (x + 0.5) * 44.7 / 169) * dotsPerMm),
                              qRound((DetailTopMm + 86.8 + (y + 0.5) * 32.0 / 121) * dotsPerMm)) &
                   0xffffff;
        };
        QCOMPARE(at(80, 30), qRgb(128, 128, 128) & 0xffffff);
        QCOMPARE(at(20, 90), qRgb(0, 0, 255) & 0xffffff);
        QCOMPARE(at(150, 100), qRgb(0, 0, 255) & 0xffffff);
    }

    // Without the floor structure, the RH result must print with its own caption and the concrete
    // row must stay. Neither the floor construction row, its notes nor the July value may appear.
    void floorDependentElementsAbsentWhenNotTicked()
    {
        TForm6 form(PointStyle);
        const QString text = Joined(ReportAsPdf(form, SampleInput(false)).value(0));
        QVERIFY(text.contains(QStringLiteral("RH above concrete/under the floor: 64.2840 %")));
        QVERIFY(text.contains(QStringLiteral("2:Concrete")));
        for (const char* absent : {"5:Floor", "(R-value)", "(Moisture", "July", "77.1834"})
            QVERIFY2(!text.contains(QString::fromUtf8(absent)), absent);
    }

    // The Swedish form must print Swedish captions and Swedish table columns, such as "1:Stad".
    void swedishPage()
    {
        TForm8 form(PointStyle);
        const QString text = Joined(ReportAsPdf(form, SampleInput(true)).value(0));
        for (const char* expected :
             {"Nam: Anna Lindqvist", "Kontakt: Byggfysik AB", "Resultat", "Golv Konstruktion", "Värmeledningsförmåga",
              "Ångpermeabilitet", "(Värmemotstånd)", "(Ånggenomgångmotstånd)", "5:Golv", "1:Stad",
              "Temperatur, isoleringens undersida: 12.1062 °C", "Ånghalten i marken: 10.7316 g/m^3",
              "RF, underkant av golvtäckning i juli: 77.1834 %"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }

    // A text that fits its cell keeps the report's 10 pt; one that does not is set smaller
    // and ends before the cell's edge. Sizes are read as word heights against a 10 pt word
    // of the same face, so the check holds whatever sans-serif face the machine resolves.
    void notesFitTheirCells_data()
    {
        // Each row names a note, its left offset in the band and the right edge of its cell.
        QTest::addColumn<bool>("swedish");
        QTest::addColumn<QString>("note");
        QTest::addColumn<double>("leftMm");  // in the band
        QTest::addColumn<double>("edgeMm");  // where the outline of the cell's right edge begins
        QTest::newRow("Swedish R-value") << true << "(Värmemotstånd)" << 103.7 << 131.2;
        QTest::newRow("Swedish moisture resistance") << true << "(Ånggenomgångmotstånd)" << 148.2 << 190.5;
        QTest::newRow("English R-value") << false << "(R-value)" << 112.2 << 135.5;
        QTest::newRow("English moisture resistance") << false << "(Moisture resistance)" << 154.5 << 190.5;
    }
    // The note's first word must start at its offset. Its size must be 10 pt when its width at 10
    // pt fits before the edge, and under 9.85 pt otherwise. Its last word must end by the edge.
    void notesFitTheirCells()
    {
        QFETCH(bool, swedish);
        QFETCH(QString, note);
        QFETCH(double, leftMm);
        QFETCH(double, edgeMm);
        TForm6 english(PointStyle);
        TForm8 swedishForm(PointStyle);
        TReportForm& form = swedish ? static_cast<TReportForm&>(swedishForm) : english;
        const auto pages = ReportAsPdf(form, SampleInput(true));
        QCOMPARE(pages.size(), 1);
        const QString firstWord = note.section(' ', 0, 0);
        const Word* printed = Find(pages[0], firstWord);
        const Word* reference = Find(pages[0], swedish ? QStringLiteral("Tjocklek") : QStringLiteral("Thickness"));
        QVERIFY(printed && reference);
        QVERIFY2(qAbs(printed->LeftMm - (10 + leftMm)) <= 0.5, qPrintable(QString::number(printed->LeftMm)));
        // The size is 10 times the note word's height over that of the Thickness caption; a 3.0 mm
        // word beside a 3.5 mm "Thickness" reads as about 8.6 pt.
        const double size = 10 * (printed->BottomMm - printed->TopMm) / (reference->BottomMm - reference->TopMm);
        // A 1 by 1 image with 47244 dots per metre, which is 1200 dpi, gives metrics in 1200-dpi
        // pixels, turned into mm by 25.4 / 1200.
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(47244);
        device.setDotsPerMeterY(47244);
        const double widthMm = QFontMetricsF(TReportRenderer::Font(10), &device).horizontalAdvance(note) * 25.4 / 1200;
        // The note counts as fitting at 10 pt when its left offset plus its width reaches no
        // farther than edgeMm.
        if (leftMm + widthMm <= edgeMm)
            QVERIFY2(qAbs(size - 10) < 0.15, qPrintable(QStringLiteral("%1 pt").arg(size)));
        else
            QVERIFY2(size < 9.85, qPrintable(QStringLiteral("%1 pt").arg(size)));
        // The note's last word: words that start past the edge belong to the next cell.
        double rightMm = printed->RightMm;
        // Words on the note's line (tops within 0.2 mm) that start between its first word and the
        // edge count as part of the note.
        for (const Word& w : pages[0])
            if (qAbs(w.TopMm - printed->TopMm) < 0.2 && w.LeftMm >= printed->LeftMm && w.LeftMm < 10 + edgeMm)
                rightMm = std::max(rightMm, w.RightMm);
        QVERIFY2(rightMm <= 10 + edgeMm + 0.05, qPrintable(QString::number(rightMm)));
    }

    // Any script reads back at its place, PDF string delimiters included.
    void textsReadBackAtTheirPlaces_data()
    {
        // The rows mix parentheses, unbalanced ones included, and backslashes, which PDF literal
        // strings treat specially, with typographic signs and Polish and Greek letters beyond
        // ASCII.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("project");
        QTest::newRow("string delimiters") << "Anna (B) \\ Lind"
                                           << "Hall ) wing \\( 2 (";
        QTest::newRow("typographic signs") << "Œuvre Šibenik – Ž"
                                           << "€ 100 • 2 ™";
        QTest::newRow("Polish name") << "Łukasz Żółkiewski"
                                     << "Slab";
        QTest::newRow("Greek name") << "Νίκος Παπαδόπουλος"
                                    << "Slab";
    }
    // Name and project must read back whole. The name's first word must start 50.2 mm across and
    // 22.7 mm down, which is the title band's 20.6 mm on the paper plus 2.1. ExpectSound then
    // checks the file's structure and fonts.
    void textsReadBackAtTheirPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QString, project);
        TForm6 form(PointStyle);
        TReportInput input = SampleInput(true);
        input.Name = name;
        input.Project = project;
        const auto pages = ReportAsPdf(form, input);
        QCOMPARE(pages.size(), 1);
        const QString text = Joined(pages[0]);
        QVERIFY2(text.contains(QStringLiteral("Name: ") + name), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Project: ") + project), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Resistance (total): 3.0666 m^2K/W")));
        const Word* first = Find(pages[0], name.section(' ', 0, 0));
        QVERIFY(first);
        QVERIFY2(qAbs(first->LeftMm - (10 + 40.2)) <= 0.5, qPrintable(QString::number(first->LeftMm)));
        QVERIFY2(qAbs(first->TopMm - (20.6 + 2.1)) <= 0.5, qPrintable(QString::number(first->TopMm)));
        ExpectSound(FileOf(form));
    }

    // The long memo must split over two PDF pages exactly as the layout splits it, with each line
    // printed once. The continued part must sit at the memo's place, and the page header must
    // repeat on both pages.
    void longContactTextOnTwoPages()
    {
        TForm6 form(PointStyle);
        TReportInput input = SampleInput(true);
        for (int i = 0; i < 70; ++i)
            input.ContactLines << QStringLiteral("line %1").arg(i);
        const auto pages = ReportAsPdf(form, input);
        QCOMPARE(pages.size(), 2);
        ExpectSound(FileOf(form));
        // The form is filled once more from the input source ReportAsPdf left installed, and the
        // layout of that page decides which lines the second sheet holds.
        const TReportRenderer laidOut = [&] {
            form.Fill();
            return TReportRenderer(form.Prepared());
        }();
        QCOMPARE(laidOut.SheetCount(), 2);
        const auto& second = laidOut.Sheet(1);
        const auto memo = std::find_if(second.begin(), second.end(),
                                       [](const TPlacedElement& p) { return p.Element->Name == "QRMemo1"; });
        QVERIFY(memo != second.end());
        // Every line once, on the page the layout gave it; the continuation at its place.
        for (int i = 0; i < 70; ++i) {
            const QString line = QStringLiteral(" line %1 ").arg(i);
            // A line belongs to page index 1 when the second sheet's memo holds it, and to page 0
            // otherwise; it must appear on that page and not on the other.
            const int page = memo->Lines.contains(line.trimmed()) ? 1 : 0;
            QVERIFY2((' ' + Joined(pages[page]) + ' ').contains(line), qPrintable(line));
            QVERIFY2(!(' ' + Joined(pages[1 - page]) + ' ').contains(line), qPrintable(line));
        }
        // The topmost "line" on the second page is the first continued line; it must sit at the
        // memo's layout place plus the 10 mm margin.
        const Word* continued = nullptr;
        for (const Word& w : pages[1])
            if (w.Text == QStringLiteral("line") && (!continued || w.TopMm < continued->TopMm))
                continued = &w;
        QVERIFY(continued);
        QVERIFY(qAbs(continued->LeftMm - (10 + memo->LeftMm)) <= 0.5);
        QVERIFY(qAbs(continued->TopMm - (10 + memo->TopMm)) <= 0.5);
        for (const auto& page : pages)
            QVERIFY(Find(page, QStringLiteral("Vilo")));
        QVERIFY(Joined(pages[1]).contains(QStringLiteral("RH above concrete/under floor in July: 77.1834 %")));

        // The pages Print to a file is asked for: the second sheet alone, as in the whole.
        const QString secondOnly = FDir.filePath(QStringLiteral("second-sheet.pdf"));
        // Pages 2 to 2, counted from 1, write only the second sheet, whose words must equal those
        // on the second page of the whole file.
        TReportPdf::Save(laidOut, secondOnly, 2, 2);
        const auto alone = ReadWords(secondOnly);
        QCOMPARE(alone.size(), 1);
        QCOMPARE(Joined(alone[0]), Joined(pages[1]));
    }

    // A PDF/A-1b document: title "Vilo", the project as subject (kept well-formed whatever
    // it holds), dates that agree between the information and the metadata.
    void documentIsPdfA_data()
    {
        // Each row gives a project and the subject expected in the metadata. Markup characters
        // come back as text, the two control characters are dropped, and the emoji stays. The
        // zones are UTC, St John's with its half-hour offset, and Stockholm.
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QByteArray>("timeZone");
        QTest::newRow("plain") << "Slab on ground, house 4"
                               << "Slab on ground, house 4" << QByteArray("UTC");
        QTest::newRow("markup and control characters, half-hour zone")
            << QString::fromUtf8("Hall <3> & \"A\" 'B'\x01\x1b 🏠") << QString::fromUtf8("Hall <3> & \"A\" 'B' 🏠")
            << QByteArray("America/St_Johns");
        QTest::newRow("no project") << ""
                                    << "" << QByteArray("Europe/Stockholm");
    }
    // TZ names the row's zone only while the report is written, then gets its earlier value back.
    // The checks then read the document information and the XMP through pdfinfo.
    void documentIsPdfA()
    {
        QFETCH(QString, project);
        QFETCH(QString, subject);
        QFETCH(QByteArray, timeZone);
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", timeZone);
        TForm8 form(PointStyle);
        TReportInput input = SampleInput(true);
        input.Project = project;
        ReportAsPdf(form, input);
        qputenv("TZ", zone);
        const QString pdf = FileOf(form);
        ExpectSound(pdf);
        QCOMPARE(InfoField(pdf, QStringLiteral("Title")), QStringLiteral("Vilo"));
        QCOMPARE(XmpValue(pdf, QStringLiteral("dc:title")), QStringLiteral("Vilo"));
        QCOMPARE(XmpValue(pdf, QStringLiteral("dc:description")), subject);
        // Part 1 with conformance B is how the XMP names PDF/A-1b.
        QCOMPARE(XmpValue(pdf, QString(), QStringLiteral("pdfaid:part")), QStringLiteral("1"));
        QCOMPARE(XmpValue(pdf, QString(), QStringLiteral("pdfaid:conformance")), QStringLiteral("B"));
        // What the document information says, the metadata says alike.
        QCOMPARE(XmpValue(pdf, QString(), QStringLiteral("pdf:Producer")), InfoField(pdf, QStringLiteral("Producer")));
        QCOMPARE(XmpValue(pdf, QString(), QStringLiteral("xmp:CreatorTool")),
                 InfoField(pdf, QStringLiteral("Creator")));
        // The program that made it, and nowhere the toolkit it was made with.
        QCOMPARE(InfoField(pdf, QStringLiteral("Producer")), QStringLiteral("Vilo " VILO_VERSION_TEXT));
        QCOMPARE(InfoField(pdf, QStringLiteral("Creator")), QStringLiteral("Vilo " VILO_VERSION_TEXT));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The explicit length 6 keeps the leading NUL of the UTF-16BE text "Qt ", which a plain C
        // string would cut to nothing. The second search looks for "Qt " followed by the running
        // Qt version.
        QVERIFY(!bytes.contains(QByteArray("\0Q\0t\0 ", 6)) && !bytes.contains("Qt " + QByteArray(qVersion())));
        QString created = InfoField(pdf, QStringLiteral("CreationDate"));
        // An offset ending in two hour digits, such as "-03", gets ":00" appended so Qt's ISO
        // parser reads it as "-03:00".
        if (QRegularExpression(QStringLiteral("[+-]\\d\\d$")).match(created).hasMatch())
            created += QStringLiteral(":00");
        const QDateTime infoDate = QDateTime::fromString(created, Qt::ISODate);
        QVERIFY2(infoDate.isValid(), qPrintable(created));
        // The XMP creation date must equal the information's date as a point in time, whatever
        // offset each one writes.
        QCOMPARE(QDateTime::fromString(XmpValue(pdf, QString(), QStringLiteral("xmp:CreateDate")), Qt::ISODate),
                 infoDate);
        // Being within 60 s of now shows the date was taken when the file was written.
        QVERIFY(qAbs(infoDate.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // Print to a PDF file from the preview gives the page Save PDF writes.
    void printToFileGivesTheSavedPage()
    {
        // One preview writes the same page twice: once with SaveAsPdf, and once through its Print
        // action into a PDF file. The two files must have the same words with the same boxes.
        TForm8 form(PointStyle);
        form.SetInputSource([] { return SampleInput(true); });
        form.SetTableSource(SampleTables);
        const QString saved = FDir.filePath(QStringLiteral("saved.pdf"));
        const QString printed = FDir.filePath(QStringLiteral("printed.pdf"));
        TPreviewDriver driver;
        driver.Run(form, [&](TPrintPreview& p) {
            p.SaveAsPdf(saved);
            // Replacing ChoosePdfFileName answers the Print action's file question with
            // printed.pdf, so no dialog waits during the test.
            p.ChoosePdfFileName = [&](QWidget*, const QString&) { return printed; };
            // Triggers the preview's action whose object name is PrintAction.
            p.findChild<QAction*>(QStringLiteral("PrintAction"))->trigger();
        });
        const auto savedPages = ReadWords(saved);
        const auto printedPages = ReadWords(printed);
        QCOMPARE(savedPages.size(), 1);
        QCOMPARE(printedPages.size(), 1);
        QCOMPARE(Joined(printedPages[0]), Joined(savedPages[0]));
        // Words are compared in order, with every box edge within 0.05 mm.
        for (qsizetype i = 0; i < savedPages[0].size(); ++i) {
            const Word& a = savedPages[0][i];
            const Word& b = printedPages[0][i];
            QVERIFY2(qAbs(a.LeftMm - b.LeftMm) < 0.05 && qAbs(a.TopMm - b.TopMm) < 0.05 &&
                         qAbs(a.RightMm - b.RightMm) < 0.05 && qAbs(a.BottomMm - b.BottomMm) < 0.05,
                     qPrintable(a.Text));
        }
        ExpectSound(printed);
        QCOMPARE(InfoField(printed, QStringLiteral("Title")), QStringLiteral("Vilo"));
    }

    // Outlines and the memo's rule at their places with their widths: a dark run across
    // the line, scanned on the page rendered at 600 dpi.
    void linesAtTheirPlaces_data()
    {
        QTest::addColumn<bool>("across");  // scan along x, else along y
        QTest::addColumn<double>("atMm");  // where the scan line is on the other axis
        QTest::addColumn<double>("fromMm");
        QTest::addColumn<double>("toMm");
        QTest::addColumn<double>("darkFromMm");
        QTest::addColumn<double>("darkToMm");
        // The y of the memo's rule: 20.6 + 21.2 mm, plus three 10-pt line heights, plus 0.6 mm.
        const double rule = 20.6 + 21.2 + 3 * TReportRenderer::LineHeightMm(10) + 0.6;
        // The header frame's outline is dark for 0.3 mm from the 10 mm margin inward, on the left
        // and at the top alike.
        QTest::newRow("header frame, left outline inside its edge") << true << 15.0 << 5.0 << 14.0 << 10.0 << 10.3;
        QTest::newRow("header frame, top outline") << false << 100.0 << 5.0 << 14.0 << 10.0 << 10.3;
        QTest::newRow("header and title frames, outlines overlapping")
            << false << 100.0 << 20.0 << 22.0 << 20.5 << 20.9;
        QTest::newRow("memo rule, width") << false << 150.0 << rule - 1 << rule + 1 << rule - 0.1 << rule + 0.1;
        // Scanned across at the rule's height, the dark run must end at 196.6 mm, which is 50.2 +
        // 146.4, with nothing drawn past the end.
        QTest::newRow("memo rule, flat end") << true << rule << 190.0 << 198.0 << 190.0 << 10 + 40.2 + 146.4;
    }
    // pdftoppm renders a one-pixel strip of the page at 600 dpi in grey. -x, -y, -W and -H are
    // pixels at that resolution, so an atMm of 15 becomes row or column 354.
    void linesAtTheirPlaces()
    {
        QFETCH(bool, across);
        QFETCH(double, atMm);
        QFETCH(double, fromMm);
        QFETCH(double, toMm);
        QFETCH(double, darkFromMm);
        QFETCH(double, darkToMm);
        TForm6 form(PointStyle);
        ReportAsPdf(form, SampleInput(true));
        constexpr double dotsPerMm = 600 / 25.4;
        const int at = qRound(atMm * dotsPerMm);
        const int from = qRound(fromMm * dotsPerMm);
        const int length = qRound((toMm - fromMm) * dotsPerMm);
        const QString png = FDir.filePath(QStringLiteral("strip"));
        QCOMPARE(
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {"-gray", "-png", "-r", "600", "-singlefile", "-x", QString::number(across ? from : at),
                               "-y", QString::number(across ? at : from), "-W", QString::number(across ? length : 1),
                               "-H", QString::number(across ? 1 : length), FileOf(form), png}),
            0);
        const QImage strip(png + QStringLiteral(".png"));
        QVERIFY(!strip.isNull());
        // The first and last pixels darker than grey 128 bound the dark run.
        int first = -1, last = -1;
        for (int i = 0; i < length; ++i)
            if (qGray(across ? strip.pixel(i, 0) : strip.pixel(0, i)) < 128) {
                if (first < 0)
                    first = i;
                last = i;
            }
        QVERIFY(first >= 0);
        // last + 1 gives the far edge of the last dark pixel. The 0.05 mm tolerance is a little
        // over one pixel at 600 dpi, about 23.6 pixels per mm.
        const double startMm = fromMm + first / dotsPerMm;
        const double endMm = fromMm + (last + 1) / dotsPerMm;
        QVERIFY2(qAbs(startMm - darkFromMm) <= 0.05 && qAbs(endMm - darkToMm) <= 0.05,
                 qPrintable(QStringLiteral("dark from %1 to %2 mm").arg(startMm).arg(endMm)));
    }
};

// QTEST_MAIN supplies a main with the QApplication that the forms and the preview need.
QTEST_MAIN(PdfTest)
#include "pdf_test.moc"
