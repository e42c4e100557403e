// Case files: what is written reads back exactly in every regional setting, and a file
// that is not a whole version 1 case is refused with its name and what is wrong.
#include "DataFixture.h"

#include "calc/messagetext.h"
#include "calc/numtext.h"
#include "data/NumberText.h"
#include "data/case/TCaseFile.h"

#include <QLocale>

#include <atomic>
#include <bit>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A case that fills every part with values that are easy to lose: a subnormal, a zero, 0.1f with
// no exact decimal, a quoted non-ASCII name, 0.1 + 0.2 (not exactly 0.3), a null cell, "INF" kept
// as text rather than infinity, a qlonglong cell, an empty soil pick and an empty contact line.
// Result texts such as "-0.0000" and "typed by hand" are stored as written, not as numbers.
TCase FullCase()
{
    TCase c;
    c.Language = TLanguage::Swedish;
    c.IndoorTemp = 20.5f;
    c.MoistureSupplement = 4;
    c.Length = 15;
    c.Width = 0.1f;
    c.ConcreteThickness = 0;
    c.InsulationThickness = 1e-40f;  // subnormal
    c.HasFloorCovering = true;
    c.HasVapourBarrier = false;
    // A pick is a chosen name plus its cells as column–value pairs, and the name also appears as
    // the first cell.
    c.Pick(TTableKind::City) = TCasePick{QString::fromUtf8("G\u00f6teborg \"v\u00e4st\""),
                                         {{QStringLiteral("Stad"), QString::fromUtf8("G\u00f6teborg \"v\u00e4st\"")},
                                          {QStringLiteral("T"), 7.6},
                                          {QStringLiteral("V"), 0.1 + 0.2},
                                          {QStringLiteral("RH"), QVariant()},
                                          {QStringLiteral("VJ"), QStringLiteral("INF")},
                                          {QStringLiteral("big"), QVariant(qlonglong(9007199254740993LL))}}};
    c.Pick(TTableKind::Concrete) = TCasePick{
        QStringLiteral("C"),
        {{QStringLiteral("Betong"), QStringLiteral("C")}, {QStringLiteral("L"), 1.7}, {QStringLiteral("P"), 1e-6}}};
    // A pick with no name and no cells: nothing chosen in that table.
    c.Pick(TTableKind::Soil) = TCasePick{QString(), {}};
    // Insulation and floor: tables without rows.
    c.Details = {QStringLiteral("Anna"),
                 QStringLiteral("Hus 12, etapp 2"),
                 {QStringLiteral("Gatan 1"), QString(), QString::fromUtf8("\u00e5\u00e4\u00f6 \t tab")}};
    TCaseResults r;
    r.Texts.TotalResistance = QStringLiteral("3.0666");
    r.Texts.EquivalentThickness = QStringLiteral("6.1332");
    r.Texts.U0 = QStringLiteral("typed by hand");
    r.Texts.GroundTemp = QStringLiteral("-0.0000");
    r.Texts.GroundVapourContent = QString();
    r.Texts.ConcreteTopTemp = QStringLiteral("19.4334");
    r.Texts.ConcreteTopVapourContent = QStringLiteral("11.3554");
    r.Texts.ConcreteTopRH = QStringLiteral("64.8001");
    r.Texts.JulyRH = QStringLiteral("67.6842");
    r.Texts.DeltaT = QStringLiteral("7.5544");
    // The results are kept but marked as not current. A file without "current" is refused, as the
    // "results unmarked" row shows.
    r.Current = false;
    c.Results = r;
    // The fourth member is the design's own critical RH, written as "critical_rh": 67.5.
    // ownRangeOnly below sets it to nullopt, which is written as null.
    c.Design = TCaseDesign{TSweepVariable::Width, -10, 10.5f, 67.5f, false};
    return c;
}

}  // namespace

// Dir lives as long as the test object, and file names are reused across tests, with Write
// overwriting them. cleanup puts both the C and the Qt locale back to C after each test, so a
// regional setting never carries over.
class TCaseFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

    // Any failure to write all the bytes stops the run. Otherwise a refusal test could pass
    // because it read a short file instead of the bytes the row meant.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = Dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Both the C runtime locale and Qt's default locale are switched, because the decimal
    // separator can come from either. QVERIFY2 reports the locale name when the system lacks it.
    static void SetRegion(const char* posix, QLocale::Language language, QLocale::Territory territory)
    {
        QVERIFY2(std::setlocale(LC_ALL, posix), posix);
        QLocale::setDefault(QLocale(language, territory));
    }

private slots:
    void cleanup()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }

    // Saved under one regional setting, opened under the other: every field the same, every
    // float bit for bit, and the inputs written as the shortest decimal of the float.
    void roundTripsUnderBothSeparators()
    {
        // The variants are: English with no results; no floor covering and no July RH; a design
        // without its own critical RH and with the report tick set; and a default TCase. Each is
        // written under Swedish settings (comma decimals), read and rewritten under British
        // settings (point decimals), then read under Swedish again, and it must equal the original
        // both times. Whether results exist is also compared on its own.
        const QString path = Dir.filePath(QStringLiteral("house-12.vilo"));
        TCase noResults = FullCase();
        noResults.Results.reset();
        noResults.Language = TLanguage::English;
        TCase floorless = FullCase();
        floorless.HasFloorCovering = false;
        floorless.Results->Texts.JulyRH.clear();
        floorless.Results->HasJulyRH = false;
        TCase ownRangeOnly = FullCase();
        ownRangeOnly.Design = TCaseDesign{TSweepVariable::MoistureSupplement, 0.1f, 8, std::nullopt, true};
        for (const TCase& original : {FullCase(), noResults, floorless, ownRangeOnly, TCase()}) {
            SetRegion("sv_SE.UTF-8", QLocale::Swedish, QLocale::Sweden);
            WriteCaseFile(path, original);
            SetRegion("en_GB.UTF-8", QLocale::English, QLocale::UnitedKingdom);
            const TCase read = ReadCaseFile(path);
            QVERIFY(read == original);
            QCOMPARE(read.Results.has_value(), original.Results.has_value());
            WriteCaseFile(path, read);
            SetRegion("sv_SE.UTF-8", QLocale::Swedish, QLocale::Sweden);
            QVERIFY(ReadCaseFile(path) == original);
        }
        // The inputs are written as the shortest decimal that gives the same float. 0.1f appears
        // as 0.1, not as its double expansion 0.100000001490116. The July RH stays a text. A case
        // without results has no "results" key, and one without a design has no "design" key.
        const QByteArray json = CaseJson(FullCase());
        QVERIFY2(json.contains("\"width\": 0.1\n"), json.constData());
        QVERIFY(json.contains("\"indoor_temp\": 20.5,"));
        QVERIFY(json.contains("\"july_rh\": \"67.6842\""));
        QVERIFY(!CaseJson(floorless).contains("\"july_rh\": \""));
        QVERIFY(CaseJson(noResults).indexOf("\"results\"") < 0);
        QVERIFY(json.contains("\"sweep\": \"width\""));
        QVERIFY(json.contains("\"to\": 10.5"));
        QVERIFY(CaseJson(ownRangeOnly).contains("\"critical_rh\": null"));
        // A file written before the design was kept opens without it, as does one whose
        // design is null.
        QVERIFY(CaseJson(TCase()).indexOf("\"design\"") < 0);
        // The design's members are moved under an unknown key "old", and "design" becomes null.
        // ParseCase must accept this and give no design.
        QByteArray older = CaseJson(FullCase());
        older.replace("\"design\": {", "\"design\": null, \"old\": {");
        QVERIFY(!ParseCase(older, path).Design);
    }

    // Any finite float typed in a box comes back from the file, and its box text (written
    // with the user's separator) reads back to it by the number rule.
    void everyFloatReadsBack()
    {
        // 400 rounds, each drawing six float bit patterns from a generator with the fixed seed
        // 12345, so any failure repeats. Patterns that are not finite are drawn again. Every value
        // must survive FormatFloatText and ReadNumber with both separators bit for bit, subnormals
        // included. Then the largest float and the smallest subnormal go through a whole file.
        const QString path = Dir.filePath(QStringLiteral("floats.vilo"));
        std::uint32_t bits = 12345;
        for (int round = 0; round < 400; ++round) {
            TCase c;
            float* fields[] = {&c.IndoorTemp, &c.MoistureSupplement, &c.Length,
                               &c.Width,      &c.ConcreteThickness,  &c.InsulationThickness};
            for (float* field : fields) {
                do {
                    // In uint32 the step wraps modulo 2^32, so every bit pattern, negative values
                    // included, can come up.
                    bits = bits * 1664525u + 1013904223u;
                    *field = std::bit_cast<float>(bits);
                } while (!std::isfinite(*field));
                for (char separator : {'.', ','}) {
                    const std::string text = FormatFloatText(*field, separator).toStdString();
                    QCOMPARE(std::bit_cast<std::uint32_t>(ReadNumber(text, separator)),
                             std::bit_cast<std::uint32_t>(*field));
                }
            }
            c.Width = std::numeric_limits<float>::max();
            c.Length = std::numeric_limits<float>::denorm_min();
            WriteCaseFile(path, c);
            QVERIFY2(ReadCaseFile(path) == c, CaseJson(c).constData());
        }
        // JSON as Qt reads it has no negative zero: it comes back as zero, which calculates alike.
        TCase negativeZero;
        negativeZero.InsulationThickness = -0.0f;
        WriteCaseFile(path, negativeZero);
        // The -0.0f written here reads back as +0.0f, whose bits are all zero.
        QCOMPARE(std::bit_cast<std::uint32_t>(ReadCaseFile(path).InsulationThickness), 0u);
        // With ',' the separator replaces the point. Very small values use exponent form: 1e-7f is
        // written "1E-7".
        QCOMPARE(FormatFloatText(0.1f, ','), QStringLiteral("0,1"));
        QCOMPARE(FormatFloatText(1e-7f, '.'), QStringLiteral("1E-7"));
    }

    void refusesWhatIsNotAWholeCase_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("what");
        const QByteArray good = CaseJson(FullCase());
        // replaced changes the first occurrence of a fragment of the good case. If the fragment is
        // missing, the run stops, so a change in CaseJson's output cannot quietly turn a row into
        // a valid file.
        auto replaced = [&](const char* from, const QByteArray& to) {
            QByteArray copy = good;
            const qsizetype at = copy.indexOf(from);
            if (at < 0)
                qFatal("no %s in the case", from);
            // Only the first match is changed. "\"name\": \"C\"" is the concrete pick's name and
            // "\"name\": \"Anna\"" the details' name, so each row reaches the member it names.
            return copy.replace(at, qsizetype(qstrlen(from)), to);
        };
        QTest::newRow("empty") << QByteArray() << "is empty";
        QTest::newRow("blank") << QByteArray(" \n\t\n") << "is empty";
        QTest::newRow("truncated") << good.left(good.size() / 2) << "is damaged: ";
        QTest::newRow("not JSON") << QByteArray("{\n  \"format\": vilo\n}") << "at line 2, column 13";
        QTest::newRow("foreign JSON") << QByteArray("[1, 2]") << "is not a Vilo case";
        QTest::newRow("other format") << replaced("\"vilo-case\"", "\"vilo-table\"") << "is not a Vilo case";
        QTest::newRow("later version") << replaced("\"version\": 1", "\"version\": 2")
                                       << "has format version 2; this program reads version 1";
        QTest::newRow("version as text") << replaced("\"version\": 1", "\"version\": \"1\"")
                                         << "\"version\" is not a number";
        QTest::newRow("no width") << replaced("\"width\": 0.1", "\"wide\": 0.1") << "\"inputs\".\"width\" is missing";
        QTest::newRow("width as text") << replaced("\"width\": 0.1", "\"width\": \"0.1\"")
                                       << "\"inputs\".\"width\" is not a number";
        // 1e39 is a valid JSON number, but it is larger than any float.
        QTest::newRow("width beyond float")
            << replaced("\"width\": 0.1", "\"width\": 1e39") << "\"inputs\".\"width\" is beyond single precision";
        QTest::newRow("language") << replaced("\"language\": \"sv\"", "\"language\": \"de\"")
                                  << "\"language\" is \"de\", not \"en\" or \"sv\"";
        QTest::newRow("tick as number") << replaced("\"vapour_barrier\": false", "\"vapour_barrier\": 0")
                                        << "\"ticks\".\"vapour_barrier\" is not true or false";
        QTest::newRow("pick missing") << replaced("\"soil\":", "\"sand\":") << "\"picks\".\"soil\" is missing";
        QTest::newRow("cell value") << replaced("\"value\": 1.7", "\"value\": true")
                                    << "\"picks\".\"concrete\".\"cells\"[1].\"value\" is neither";
        QTest::newRow("results unmarked")
            << replaced("\"current\": false", "\"fresh\": false") << "\"results\".\"current\" is missing";
        QTest::newRow("july as number") << replaced("\"july_rh\": \"67.6842\"", "\"july_rh\": 67.6842")
                                        << "\"results\".\"july_rh\" is neither a text nor null";
        QTest::newRow("contact line") << replaced("\"Gatan 1\"", "7") << "\"details\".\"contact\" holds";
        QTest::newRow("design as list") << replaced("\"design\": {", "\"design\": [], \"old\": {")
                                        << "\"design\" is neither an object nor null";
        QTest::newRow("design sweeps no input") << replaced("\"sweep\": \"width\"", "\"sweep\": \"length\"")
                                                << "\"design\".\"sweep\" is \"length\", not the name of an input";
        QTest::newRow("design range as text")
            << replaced("\"to\": 10.5", "\"to\": \"10,5\"") << "\"design\".\"to\" is not a number";
        QTest::newRow("design without its tick")
            << replaced("\"include_in_report\"", "\"include\"") << "\"design\".\"include_in_report\" is missing";
        QTest::newRow("own critical RH as text") << replaced("\"critical_rh\": 67.5", "\"critical_rh\": \"67.5\"")
                                                 << "\"design\".\"critical_rh\" is not a number";

        // JSON leaves a name given twice to each reader; a raw control character it forbids.
        QTest::newRow("name twice") << replaced("\"language\": \"sv\"", "\"language\": \"sv\", \"language\": \"en\"")
                                    << "\"language\" is given twice; the second is at line ";
        QTest::newRow("name twice, once escaped") << replaced("\"width\": 0.1", "\"width\": 0.1, \"wid\\u0074h\": 0.2")
                                                  << "\"inputs\".\"width\" is given twice; the second is at line ";
        QTest::newRow("name twice in a cell") << replaced("\"column\": \"L\"", "\"column\": \"L\", \"column\": \"M\"")
                                              << "\"picks\".\"concrete\".\"cells\"[1].\"column\" is given twice";
        QTest::newRow("raw line break") << replaced("\"name\": \"Anna\"", "\"name\": \"An\nna\"")
                                        << "\"details\".\"name\" holds a control character that is not escaped (\\n) "
                                           "at line ";
        QTest::newRow("raw escape in a pick name")
            << replaced("\"name\": \"C\"", "\"name\": \"\x1b[31mC\"")
            << "\"picks\".\"concrete\".\"name\" holds a control character that is not escaped (\\x1b)";
        QTest::newRow("raw NUL in a contact line")
            << replaced("\"Gatan 1\"", QByteArray("\"Gatan\0 1\"", 10))
            << "\"details\".\"contact\"[0] holds a control character that is not escaped (\\0)";
        QTest::newRow("raw tab in a member name")
            << replaced("\"vapour_barrier\"", "\"vapour\tbarrier\"")
            << "a member name in \"ticks\" holds a control character that is not escaped (\\t)";
        // Half of a surrogate pair would come back as '?': refused where it stands.
        QTest::newRow("lone high surrogate") << replaced("\"name\": \"Anna\"", "\"name\": \"An\\ud83cna\"")
                                             << "\"details\".\"name\" holds half of a surrogate pair (\\ud83c) "
                                                "without the other half at line ";
        QTest::newRow("high before another high")
            << replaced("\"Gatan 1\"", "\"Gatan \\uD83C\\uD83C\\uDFE0 1\"")
            << "\"details\".\"contact\"[0] holds half of a surrogate pair (\\ud83c)";
        QTest::newRow("high before a raw character")
            << replaced("\"name\": \"C\"", "\"name\": \"\\ud83c\xc3\xa5\"")
            << "\"picks\".\"concrete\".\"name\" holds half of a surrogate pair (\\ud83c)";
        QTest::newRow("lone low surrogate at the end")
            << replaced("\"column\": \"L\"", "\"column\": \"L\\udfe0\"")
            << "\"picks\".\"concrete\".\"cells\"[1].\"column\" holds half of a surrogate pair (\\udfe0)";
        QTest::newRow("lone surrogate in a member name")
            << replaced("\"vapour_barrier\"", "\"vapour\\udc00barrier\"")
            << "a member name in \"ticks\" holds half of a surrogate pair (\\udc00)";
        // What is there, not a rounding of it.
        QTest::newRow("version just above 1") << replaced("\"version\": 1", "\"version\": 1.0000000000000002")
                                              << "has format version 1.0000000000000002; this program reads version 1";
        QTest::newRow("hostile language")
            << replaced("\"language\": \"sv\"",
                        "\"language\": \"s\\u001b[2J\\u202e\\u0000v and on and on and on and on and on and on and on "
                        "and on\"")
            << "\"language\" is \"s\\x1b[2J\\u202e\\0v and on and on and on and on and on and on ...\", not";
        // Texts no table holds: refused before a window tries to show them.
        const QByteArray longName(MaximumCaseTextCharacters + 1, 'n');
        QTest::newRow("long pick name") << replaced("\"name\": \"C\"", "\"name\": \"" + longName + "\"")
                                        << "\"picks\".\"concrete\".\"name\" is 1001 characters long; a case holds "
                                           "texts of up to 1000 characters";
        QTest::newRow("long cell text") << replaced("\"value\": \"C\"", "\"value\": \"" + longName + "\"")
                                        << "\"picks\".\"concrete\".\"cells\"[0].\"value\" is 1001 characters long";
        QTest::newRow("long result") << replaced("\"3.0666\"", "\"" + longName + "\"")
                                     << "\"results\".\"total_resistance\" is 1001 characters long";
        TCase manyCells = FullCase();
        // MaximumCaseCells + 1 cells, 2001 in the message. CaseJson writes them, so the refusal
        // must come from the reader.
        manyCells.Pick(TTableKind::Soil)->Cells.fill({QStringLiteral("c"), 1.0}, MaximumCaseCells + 1);
        QTest::newRow("too many cells")
            << CaseJson(manyCells)
            << "\"picks\".\"soil\".\"cells\" holds 2001 cells; a case holds up to 2000 in a "
               "pick";
        TCase manyLines = FullCase();
        // FullCase already has 3 contact lines. Adding MaximumCaseContactLines (100) more gives
        // the 103 in the message.
        for (int i = 0; i < MaximumCaseContactLines; ++i)
            manyLines.Details.ContactLines << QStringLiteral("line");
        QTest::newRow("too many contact lines")
            << CaseJson(manyLines) << "\"details\".\"contact\" holds 103 lines; a case holds up to 100";
    }

    // Besides the fragment, every message must quote the path in single quotes and must hold no
    // code point that NeedsMessageEscape flags, so no control or direction character from the file
    // gets into it.
    void refusesWhatIsNotAWholeCase()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, what);
        const QString path = Write(QStringLiteral("bad.vilo"), bytes);
        try {
            ReadCaseFile(path);
            QFAIL("a bad file was read");
        } catch (const TCaseFileError& error) {
            QVERIFY2(error.Message().contains(QLatin1Char('\'') + path + QLatin1Char('\'')), error.what());
            QVERIFY2(error.Message().contains(what), error.what());
            // One line, in its own direction, whole.
            for (const uint c : error.Message().toUcs4())
                QVERIFY2(!NeedsMessageEscape(c), error.what());
        }
    }

    void refusesFilesItCannotUse()
    {
        const QString missing = Dir.filePath(QStringLiteral("missing.vilo"));
        // A path that does not exist is refused with the case file error type.
        QVERIFY_THROWS_EXCEPTION(TCaseFileError, ReadCaseFile(missing));
        // A large file that is not a case is refused before it is read into memory.
        const QString big = Dir.filePath(QStringLiteral("big.vilo"));
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // resize extends the empty file to 64 MiB of zero bytes without writing them one by
            // one.
            QVERIFY(file.resize(qint64(64) * 1024 * 1024));
        }
        try {
            ReadCaseFile(big);
            QFAIL("a 64 MiB file was read");
        } catch (const TCaseFileError& error) {
            QVERIFY2(error.Message().contains(QLatin1String("too large")), error.what());
        }
        // Writing where no folder is fails with the path, and leaves nothing behind.
        const QString nowhere = Dir.filePath(QStringLiteral("no/such/folder/x.vilo"));
        try {
            WriteCaseFile(nowhere, FullCase());
            QFAIL("wrote into a missing folder");
        } catch (const TCaseFileError& error) {
            // The message names the path in native separators.
            QVERIFY2(error.Message().contains(QDir::toNativeSeparators(nowhere)), error.what());
        }
    }

    // Names and texts are data: control characters, overrides, NULs and backslashes come
    // back exactly, and so does a text at the limit, counted in characters.
    void hostileTextsAreKeptAsData()
    {
        // A whole pair written as two escapes is one character.
        QByteArray escapedPair = CaseJson(FullCase());
        escapedPair.replace("\"name\": \"Anna\"", "\"name\": \"An\\ud83c\\udfe0na\"");
        QCOMPARE(ParseCase(escapedPair, QStringLiteral("pair.vilo")).Details.Name, QString::fromUtf8("An\U0001F3E0na"));

        const QString hostile = QStringLiteral("Lund\n\x1b[31m") + QChar(0x202e) + QChar(0) + QStringLiteral("\\x");
        QString atLimit;
        // 1000 characters, each two UTF-16 units, so the QString has 2000 units. This is accepted
        // only because the limit counts characters, not units.
        for (int i = 0; i < MaximumCaseTextCharacters; ++i)
            atLimit += QString::fromUtf8("\U0001F3E0");  // two UTF-16 units, one character
        TCase c = FullCase();
        c.Pick(TTableKind::City)->Name = hostile;
        c.Pick(TTableKind::City)->Cells[0].Value = hostile;
        c.Pick(TTableKind::Concrete)->Name = atLimit;
        c.Details.Project = hostile;
        // The most contact lines allowed, each at the text limit.
        c.Details.ContactLines = QStringList(MaximumCaseContactLines, atLimit);
        const QString path = Dir.filePath(QStringLiteral("hostile.vilo"));
        WriteCaseFile(path, c);
        QVERIFY(ReadCaseFile(path) == c);
    }

    // A case the program could not read back is not written: the old file stays as it was.
    void aCaseBeyondTheLimitsIsNotWritten()
    {
        // The file is written directly, and its hash is taken as the state that must survive.
        const QString path = Write(QStringLiteral("kept.vilo"), CaseJson(FullCase()));
        const QByteArray before = Fixture::FileHash(path);
        TCase longProject = FullCase();
        longProject.Details.Project = QString(MaximumCaseTextCharacters + 1, u'p');
        TCase manyCells = FullCase();
        manyCells.Pick(TTableKind::City)->Cells.fill({QStringLiteral("c"), 1.0}, MaximumCaseCells + 1);
        const QList<std::pair<TCase, QString>> cases = {
            {longProject,
             "\"details\".\"project\" is 1001 characters long; a case holds texts of up to 1000 "
             "characters"},
            {manyCells, "\"picks\".\"city\".\"cells\" holds 2001 cells"}};
        for (const auto& [c, what] : cases) {
            try {
                // Each case over a limit must throw with the "Cannot write the case file" prefix
                // and leave the file's hash unchanged. The limits are therefore checked before the
                // old file is touched.
                WriteCaseFile(path, c);
                QFAIL("a case beyond the limits was written");
            } catch (const TCaseFileError& error) {
                QVERIFY2(error.Message().startsWith(QStringLiteral("Cannot write the case file '%1': ").arg(path)),
                         error.what());
                QVERIFY2(error.Message().contains(what), error.what());
            }
            QCOMPARE(Fixture::FileHash(path), before);
        }
    }

    // Only a regular file is opened: a FIFO would keep the program waiting for a writer (one
    // comes here after a while, so that waiting fails the test instead of hanging it).
    void onlyARegularFileIsOpened()
    {
        const QString fifo = Dir.filePath(QStringLiteral("pipe.vilo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        std::atomic<bool> done = false;
        // The writer tries up to 300 times, 10 ms apart. A non-blocking open of a FIFO for writing
        // succeeds only while a reader has it open. So if ReadCaseFile opened the FIFO and waited,
        // this thread would feed it a whole case, and the test would fail on QFAIL instead of
        // hanging.
        std::thread writer([&] {
            const QByteArray json = CaseJson(FullCase());
            for (int i = 0; i < 300 && !done; ++i) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    [[maybe_unused]] const auto written = ::write(fd, json.constData(), std::size_t(json.size()));
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        QList<std::pair<QString, QString>> kinds = {{fifo, "a FIFO (named pipe)"}, {Dir.path(), "a directory"}};
        const QString device = Dir.filePath(QStringLiteral("device.vilo"));
        // mknod can be refused. In that case only the FIFO and the directory are checked.
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
            kinds.append({device, "a device"});
        for (const auto& [path, kind] : kinds) {
            try {
                ReadCaseFile(path);
                QFAIL(qPrintable(QStringLiteral("%1 was read as a case").arg(kind)));
            } catch (const TCaseFileError& error) {
                // The whole message must match, such as "Cannot open the case file '<path>': it is
                // a FIFO (named pipe), not a file".
                QCOMPARE(error.Message(),
                         QStringLiteral("Cannot open the case file '%1': it is %2, not a file").arg(path, kind));
            }
        }
        // done stops the writer's retries. If it has already written, it has returned, and join
        // waits for it either way.
        done = true;
        writer.join();
    }
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TCaseFileTest)
#include "casefile_test.moc"
