// vilo-calc over the CSV that spreadsheets save: the field separator found in the header,
// decimal commas with semicolons, ticks in either language, the output in the input's
// dialect unless told otherwise; and each case judged against its critical RH.
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "CliTestSupport.h"
#include "data/case/TCaseFile.h"
#include "data/tables/TTableSeed.h"

namespace {

const QStringList GoodNames = {"Stockholm", "Concrete w/c 0.40", "EPS 80 (expanded polystyrene)", "Clay or silt",
                               "PVC sheet glued (2 mm)"};
const QStringList GoodNumbers = {"20.5", "4", "15", "10", "0.1", "0.1"};

// A line of Fields separated by Separator, each quoted when it must be.
QByteArray Line(const QStringList& fields, QChar separator)
{
    QStringList quoted;
    for (const QString& field : fields)
        quoted << CliTest::CsvField(field, separator);
    return quoted.join(separator).toUtf8();
}

// The good case in the given dialect, with the ticks and extra fields given.
QStringList GoodCase(QChar decimal, const QStringList& ticks = {"1", "0"})
{
    QStringList fields = GoodNames;
    for (QString number : GoodNumbers)
        fields << number.replace(u'.', decimal);
    return fields + ticks;
}

QString WithDecimal(QString text, QChar decimal)
{
    return text.replace(u'.', decimal);
}

}  // namespace

class SpreadsheetTest : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    QString Tables;
    QMap<QString, QString> Reference;  // the good case's output row in the default dialect

    CliTest::TRun Run(QStringList arguments, const QByteArray& input)
    {
        arguments.prepend(Tables);
        arguments.prepend(QStringLiteral("--tables"));
        return CliTest::RunViloCalc(arguments, input);
    }

private slots:
    void initTestCase()
    {
        Tables = Dir.filePath(QStringLiteral("tables"));
        TTableSeed::Seed(Tables);
        const CliTest::TRun run = Run({}, Line(CliTest::InputColumns, u',') + '\n' + Line(GoodCase(u'.'), u',') + '\n');
        QCOMPARE(run.ExitCode, 0);
        Reference = CliTest::Rows(run.Out).at(0);
        QVERIFY(!Reference.value("july_rh").isEmpty());
    }

    // What a spreadsheet under Swedish regional settings saves: a byte order mark, semicolons,
    // decimal commas, ja and nej, CRLF. The answer comes back the same way, every number
    // vilo-calc writes with a decimal comma, so that the spreadsheet reads it as a number.
    void aSwedishSpreadsheetsFileIsAnsweredInKind()
    {
        const QByteArray input = "\xEF\xBB\xBF" + Line(CliTest::InputColumns + QStringList{"note"}, u';') + "\r\n" +
                                 Line(GoodCase(u',', {"ja", "Nej", "a; b, c"}), u';') + "\r\n" +
                                 Line(GoodCase(u'.', {"JA", "nej", "typed with points"}), u';') + "\r\n";
        const CliTest::TRun run = Run({}, input);
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Out.startsWith("\xEF\xBB\xBF"
                                    "city;concrete;insulation;soil;floor;indoor_temp;"),
                 run.Out.left(80).constData());
        QVERIFY(run.Out.contains(";note;total_resistance;"));
        QVERIFY(run.Out.contains(";\"a; b, c\";"));
        const auto rows = CliTest::Rows(run.Out);
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].value("error"), QString());
        QCOMPARE(rows[0].value("indoor_temp"), QStringLiteral("20,5"));
        QCOMPARE(rows[0].value("note"), QStringLiteral("a; b, c"));
        for (const QString& column : CliTest::ResultColumns + QStringList{"critical_rh", "margin"})
            QCOMPARE(rows[0].value(column), WithDecimal(Reference.value(column), u','));
        QCOMPARE(rows[0].value("verdict"), Reference.value("verdict"));
        QVERIFY(rows[0].value("u0").contains(u','));
        QCOMPARE(rows[1].value("error"), QStringLiteral("'20.5' is not a valid floating point value"));
        QCOMPARE(rows[1].value("u0"), QString());
    }

    // The field separator comes from the header line, the decimal separator from it or the
    // option; the output keeps both unless an option names others.
    void dialects_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QChar>("decimal");  // of the input's numbers
        QTest::addColumn<QChar>("outSeparator");
        QTest::addColumn<QChar>("outDecimal");
        QTest::newRow("commas") << QChar(u',') << QStringList{} << QChar(u'.') << QChar(u',') << QChar(u'.');
        QTest::newRow("semicolons") << QChar(u';') << QStringList{} << QChar(u',') << QChar(u';') << QChar(u',');
        QTest::newRow("tabs") << QChar(u'\t') << QStringList{} << QChar(u'.') << QChar(u'\t') << QChar(u'.');
        QTest::newRow("tabs, decimal commas")
            << QChar(u'\t') << QStringList{"--decimal-separator", ","} << QChar(u',') << QChar(u'\t') << QChar(u',');
        QTest::newRow("semicolons, decimal points")
            << QChar(u';') << QStringList{"--decimal-separator", "."} << QChar(u'.') << QChar(u';') << QChar(u'.');
        QTest::newRow("commas, decimal commas quoted")
            << QChar(u',') << QStringList{"--decimal-separator", ","} << QChar(u',') << QChar(u',') << QChar(u',');
        QTest::newRow("semicolons in, commas out")
            << QChar(u';') << QStringList{"--output-separator", ","} << QChar(u',') << QChar(u',') << QChar(u'.');
        QTest::newRow("commas in, semicolons out") << QChar(u',') << QStringList{"--output-separator", "semicolon"}
                                                   << QChar(u'.') << QChar(u';') << QChar(u',');
        QTest::newRow("semicolons in, points out") << QChar(u';') << QStringList{"--output-decimal-separator", "."}
                                                   << QChar(u',') << QChar(u';') << QChar(u'.');
        QTest::newRow("commas in, tabs and commas out")
            << QChar(u',') << QStringList{"--output-separator", "tab", "--output-decimal-separator", ","} << QChar(u'.')
            << QChar(u'\t') << QChar(u',');
    }
    void dialects()
    {
        QFETCH(QChar, separator);
        QFETCH(QStringList, arguments);
        QFETCH(QChar, decimal);
        QFETCH(QChar, outSeparator);
        QFETCH(QChar, outDecimal);
        const QByteArray input =
            Line(CliTest::InputColumns, separator) + '\n' + Line(GoodCase(decimal), separator) + '\n';
        const CliTest::TRun run = Run(arguments, input);
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Err + run.Out));
        QVERIFY2(run.Out.startsWith(QStringLiteral("city%1concrete%1").arg(outSeparator).toUtf8()),
                 run.Out.left(40).constData());
        const auto rows = CliTest::Rows(run.Out);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].value("indoor_temp"), WithDecimal("20.5", decimal));
        for (const QString& column : CliTest::ResultColumns + QStringList{"critical_rh", "margin"})
            QCOMPARE(rows[0].value(column), WithDecimal(Reference.value(column), outDecimal));
    }

    // A copied field comes back as it was in every output dialect: quoted where it holds the
    // separator, a quote, a line end or spaces at its ends, also in lines of thousands of
    // bytes; and left as it is otherwise.
    void copiedFieldsSurviveEveryDialect_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::newRow("commas") << ",";
        QTest::newRow("semicolons") << ";";
        QTest::newRow("tabs") << "tab";
    }
    void copiedFieldsSurviveEveryDialect()
    {
        QFETCH(QString, separator);
        const QStringList notes = {QString(5000, u'a'),
                                   QString(3000, u'b') + ",;\t" + QString(3000, u'c'),
                                   " lead",
                                   "trail ",
                                   "say \"yes\"",
                                   "semi;colon",
                                   "tab\there",
                                   "comma, here",
                                   "plain"};
        QByteArray input = Line(CliTest::InputColumns + QStringList{"note"}, u',') + '\n';
        for (const QString& note : notes)
            input += Line(GoodCase(u'.', {"1", "0", note}), u',') + '\n';
        const CliTest::TRun run = Run({"--output-separator", separator}, input);
        QCOMPARE(run.ExitCode, 0);
        const auto rows = CliTest::Rows(run.Out);
        QCOMPARE(rows.size(), std::size_t(notes.size()));
        for (qsizetype i = 0; i < notes.size(); ++i)
            QCOMPARE(rows[std::size_t(i)].value("note"), notes[i]);
        const char sep = separator == "tab" ? '\t' : separator.at(0).toLatin1();
        QVERIFY(run.Out.contains(sep + QByteArray(5000, 'a') + sep));
        QVERIFY(run.Out.contains(sep + QByteArray("plain") + sep));
    }

    // A tick in either language, in any letter case, or as a spreadsheet writes true and false.
    void ticksInEitherLanguage()
    {
        const QStringList yes = {"1", "yes", "TRUE", "ja", "Sant", " JA "};
        const QStringList no = {"0", "No", "false", "nej", "FALSKT"};
        QByteArray input = Line(CliTest::InputColumns, u',') + '\n';
        for (const QString& tick : yes + no)
            input += Line(GoodCase(u'.', {tick, "0"}), u',') + '\n';
        input += Line(GoodCase(u'.', {"j", "0"}), u',') + '\n';
        const CliTest::TRun run = Run({}, input);
        QCOMPARE(run.ExitCode, 2);
        const auto rows = CliTest::Rows(run.Out);
        QCOMPARE(rows.size(), std::size_t(yes.size() + no.size() + 1));
        for (qsizetype i = 0; i < yes.size() + no.size(); ++i) {
            QVERIFY2(rows[std::size_t(i)].value("error").isEmpty(), qPrintable(rows[std::size_t(i)].value("error")));
            QVERIFY2(rows[std::size_t(i)].value("july_rh").isEmpty() == (i >= yes.size()),
                     qPrintable(QString::number(i)));
        }
        QCOMPARE(rows.back().value("error"),
                 QStringLiteral("floor_structure: 'j' is not 0 or 1, yes or no, true or false, ja or nej"));
    }

    // A critical RH typed for a case comes before the floor row's, also without a floor
    // structure; one that cannot be read or means nothing is the case's error; without one
    // the three columns are empty. JSON gives numbers and a string, or nulls.
    void theCriticalRhColumn()
    {
        const QStringList header = CliTest::InputColumns + QStringList{"critical_rh"};
        QStringList noFloor = GoodCase(u'.', {"0", "0"});
        noFloor[4].clear();
        QByteArray input = Line(header, u',') + '\n';
        for (const QStringList& row :
             {GoodCase(u'.', {"1", "0", ""}), GoodCase(u'.', {"1", "0", " 60 "}), noFloor + QStringList{""},
              noFloor + QStringList{"99.5"}, GoodCase(u'.', {"1", "0", "8O"}), GoodCase(u'.', {"1", "0", "0"}),
              GoodCase(u'.', {"1", "0", "100.5"})})
            input += Line(row, u',') + '\n';
        const CliTest::TRun run = Run({}, input);
        QCOMPARE(run.ExitCode, 2);
        const auto rows = CliTest::Rows(run.Out);
        QCOMPARE(rows.size(), std::size_t(7));
        const auto judged = [&](std::size_t i) {
            return QStringList{rows[i].value("critical_rh"), rows[i].value("verdict"), rows[i].value("margin")};
        };
        QCOMPARE(judged(0), (QStringList{"85", "ok", Reference.value("margin")}));
        // The margin from the decisive RH: in July with a floor structure, else on the concrete.
        const auto margin = [&](std::size_t i, const char* rh) {
            return judged(i)[0].toDouble() - rows[i].value(rh).toDouble() - judged(i)[2].toDouble();
        };
        QCOMPARE(judged(1).mid(0, 2), (QStringList{"60", "not_ok"}));
        QVERIFY(std::fabs(margin(1, "july_rh")) < 2e-4);
        QCOMPARE(judged(2), (QStringList{"", "", ""}));
        QCOMPARE(judged(3).mid(0, 2), (QStringList{"99.5", "ok"}));
        QVERIFY(std::fabs(margin(3, "concrete_top_rh")) < 2e-4);
        QCOMPARE(rows[4].value("error"), QStringLiteral("critical_rh: '8O' is not a valid floating point value"));
        QCOMPARE(rows[5].value("error"), QStringLiteral("critical_rh: '0' is not above 0 and at most 100"));
        QCOMPARE(rows[6].value("error"), QStringLiteral("critical_rh: '100.5' is not above 0 and at most 100"));
        for (std::size_t i = 4; i < 7; ++i)
            QVERIFY(judged(i).join(QString()).isEmpty() && rows[i].value("u0").isEmpty());

        const CliTest::TRun json = Run({"--format", "jsonl"}, input);
        const QList<QByteArray> lines = json.Out.split('\n');
        QVERIFY2(lines[0].contains(
                     "\"critical_rh\":85,\"verdict\":\"ok\",\"margin\":" + Reference.value("margin").toUtf8() + ","),
                 lines[0].constData());
        QVERIFY2(lines[2].contains("\"critical_rh\":null,\"verdict\":null,\"margin\":null,"), lines[2].constData());
    }

    // A case file is judged by its floor row's critical RH.
    void caseFilesAreJudged()
    {
        TCase saved;
        saved.IndoorTemp = 20.5f;
        saved.MoistureSupplement = 4;
        saved.Length = 15;
        saved.Width = 10;
        saved.ConcreteThickness = 0.1f;
        saved.InsulationThickness = 0.1f;
        saved.HasFloorCovering = true;
        const TTableKind kinds[] = {TTableKind::City, TTableKind::Concrete, TTableKind::Insulation, TTableKind::Soil,
                                    TTableKind::Floor};
        for (int i = 0; i < 5; ++i)
            saved.Pick(kinds[i]) = TCasePick{GoodNames[i], {}};
        const QString path = Dir.filePath(QStringLiteral("house.vilo"));
        WriteCaseFile(path, saved);
        const CliTest::TRun cases = CliTest::RunViloCalc({"--tables", Tables, "--output-separator", ";", path});
        QCOMPARE(cases.ExitCode, 0);
        const auto rows = CliTest::Rows(cases.Out);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].value("indoor_temp"), QStringLiteral("20,5"));
        for (const QString& column : CliTest::ResultColumns + CliTest::JudgementColumns)
            QCOMPARE(rows[0].value(column), WithDecimal(Reference.value(column), u','));
    }
};

QTEST_GUILESS_MAIN(SpreadsheetTest)
#include "spreadsheet_test.moc"
