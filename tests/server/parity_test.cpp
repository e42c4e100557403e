// The service answers as vilo-calc does, character for character: a few hundred cases
// from a seeded generator (both languages, both decimal separators, bad numbers, unknown
// and empty names, critical RH values in and out of range) sent to POST /api/calculate
// and, as CSV, to vilo-calc over the same tables.
#include <QJsonArray>
#include <QTest>

#include <random>

#include "data/TErrorGuard.h"
#include "cli/CliTestSupport.h"
#include "server/ServerTestSupport.h"
#include "support/TestHome.h"

using namespace ServerTest;

namespace {

// One generated case in two forms that must describe the same inputs: Body is what is posted to
// /api/calculate, CsvFields is the row written for vilo-calc.
struct TGeneratedCase {
    QJsonObject Body;
    QStringList CsvFields;  // in CliTest::InputColumns order, then critical_rh
};

// Every random choice is drawn from FRandom in a fixed order, so a seed, a table set, a language
// and a separator always give the same cases. Adding, removing or reordering a draw changes every
// later case.
class TCaseGenerator {
public:
    TCaseGenerator(std::uint32_t Seed, const QJsonObject& Tables) : FRandom(Seed), FTables(Tables) {}

    TGeneratedCase Next(const QString& Language, QChar Separator)
    {
        // True when a draw modulo 100 is below percent: chance(4) is true for the draws ending 0
        // to 3, about four times in a hundred.
        const auto chance = [&](int percent) { return int(FRandom() % 100) < percent; };
        const auto name = [&](const char* table) -> QString {
            // In four names out of a hundred the name is not taken from the tables: half of those
            // are an unknown name, half an empty one.
            if (chance(4))
                return chance(50) ? QStringLiteral("Nowhere") : QString();
            // Otherwise the name is the first cell of a random row of that table, as /api/tables
            // returned it.
            const QJsonArray rows = FTables.value(table).toObject().value("rows").toArray();
            return rows[int(FRandom() % rows.size())].toArray()[0].toString();
        };
        const auto number = [&](double from, double to, int decimals) -> QString {
            // Three numbers in a hundred are replaced by one of the faulty texts.
            if (chance(3)) {
                static const char* const faults[] = {"abc",
                                                     "",
                                                     "1e40",
                                                     "--1",
                                                     "0x10",
                                                     " 5",
                                                     "1.2.3",
                                                     "\xc2\xa0"
                                                     "7"};
                // The modulus must stay equal to the number of faulty texts, so a new text needs a
                // new modulus.
                return QString::fromUtf8(faults[FRandom() % 8]);
            }
            // The value lies in [from, to) in steps of a hundred-thousandth. For number(5, 25, 1)
            // a draw of 50000 gives 5 + 20 * 0.5 = 15.
            const double value = from + (to - from) * double(FRandom() % 100000) / 100000.0;
            // The value is printed with a point and a fixed number of decimals, then the point is
            // swapped for Separator, so 15 becomes "15.0" or "15,0".
            return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), Separator);
        };
        const bool floor = chance(60);
        const bool barrier = chance(40);
        QString critical;
        // Critical RH is given in 30 cases in a hundred. Of those, 15 in a hundred are "120",
        // above the 50 to 100 span that the other values come from.
        if (chance(30))
            critical = chance(15) ? QStringLiteral("120") : number(50, 100, 1);
        // Elements of a braced list are evaluated left to right, so the draws keep their order. A
        // floor name is always present with floor_structure and otherwise half the time;
        // chance(50) is drawn only when floor is false.
        const QStringList names = {name("city"), name("concrete"), name("insulation"), name("soil"),
                                   floor || chance(50) ? name("floor") : QString()};
        // The six numbers are in the order of numberNames below.
        const QStringList numbers = {number(5, 25, 1), number(0, 6, 1),       number(2, 40, 2),
                                     number(2, 30, 2), number(-0.05, 0.3, 3), number(-0.05, 0.5, 3)};
        TGeneratedCase generated;
        const char* const numberNames[] = {"indoor_temp", "moisture_supplement", "length",
                                           "width",       "concrete_thickness",  "insulation_thickness"};
        QJsonObject inputs;
        // The numbers go in as JSON strings, so the separator and the faulty texts reach the
        // service as written.
        for (int i = 0; i < 6; ++i)
            inputs.insert(numberNames[i], numbers[i]);
        generated.Body = {{"language", Language},
                          {"decimal_separator", QString(Separator)},
                          {"inputs", inputs},
                          {"floor_structure", floor},
                          {"vapour_barrier", barrier},
                          {"city", names[0]},
                          {"concrete", names[1]},
                          {"insulation", names[2]},
                          {"soil", names[3]},
                          {"floor", names[4].isEmpty() && chance(50) ? QJsonValue() : QJsonValue(names[4])},
                          {"critical_rh", critical.isEmpty() && chance(50) ? QJsonValue() : QJsonValue(critical)}};
        // The CSV order is the five names, the six numbers, the two flags as "1"/"0", then
        // critical_rh. It has to match CliTest::InputColumns followed by critical_rh.
        generated.CsvFields = names + numbers;
        generated.CsvFields << (floor ? "1" : "0") << (barrier ? "1" : "0") << critical;
        return generated;
    }

private:
    // The output of mt19937 is fixed by the standard for a seed, so the cases do not depend on the
    // platform.
    std::mt19937 FRandom;
    QJsonObject FTables;
};

}  // namespace

class TServerParityTest : public QObject {
    Q_OBJECT
private slots:
    void sameAnswersAsViloCalc_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QChar>("separator");
        // Each language is run with each separator, one row per combination.
        QTest::newRow("en point") << "en" << QChar(u'.');
        QTest::newRow("en comma") << "en" << QChar(u',');
        QTest::newRow("sv point") << "sv" << QChar(u'.');
        QTest::newRow("sv comma") << "sv" << QChar(u',');
    }
    void sameAnswersAsViloCalc()
    {
        QFETCH(QString, language);
        QFETCH(QChar, separator);
        // The home gives the server and vilo-calc the same tables and private config and data
        // folders.
        ViloTest::TTestHome home;
        const TServerProcess server(home.TablesDir());
        QVERIFY2(server.Port() != 0, "the server did not start");
        // Names are taken from the server's own tables in the row's language, so the table names
        // are valid for it.
        const QJsonObject tables =
            server.Request("GET", "/api/tables?language=" + language.toLatin1()).Json().value("tables").toObject();
        // Each row gets its own seed. For sv with a comma it is 20261213 + 44 (the code of ',') +
        // 1.
        TCaseGenerator generator(20261213u + uint(separator.unicode()) + uint(language == "sv"), tables);

        // vilo-calc's dialect for the separator: semicolons go with a decimal comma.
        const QChar field = separator == u',' ? u';' : u',';
        // The header row is the input columns plus critical_rh, joined by the field separator
        // chosen above.
        QStringList lines{(CliTest::InputColumns + QStringList{"critical_rh"}).join(field)};
        std::vector<TGeneratedCase> cases;
        for (int i = 0; i < 100; ++i) {
            cases.push_back(generator.Next(language, separator));
            QStringList quoted;
            for (const QString& text : cases.back().CsvFields)
                quoted << QLatin1Char('"') + QString(text).replace("\"", "\"\"") + QLatin1Char('"');
            lines << quoted.join(field);
        }
        QTemporaryDir dir;
        const QString csv = dir.filePath("cases.csv");
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is written as UTF-8 with a final line break, so the non-breaking space in the
        // faulty texts is written as its UTF-8 bytes.
        file.write((lines.join('\n') + '\n').toUtf8());
        file.close();
        // The service answers with the window's texts: results with a full stop, errors as the box shows them.
        const CliTest::TRun run = CliTest::RunViloCalc(
            {"--tables", home.TablesDir(), "--language", language, "--output-decimal-separator", ".", csv}, {},
            home.ConfigDir(), home.DataDir());
        // Any exit code other than 0 or 2 fails the test and shows vilo-calc's standard error.
        QVERIFY2(run.ExitCode == 0 || run.ExitCode == 2, qPrintable(run.Err));
        // The output rows pair with the cases by index, so there must be exactly one row per case.
        const std::vector<QMap<QString, QString>> rows = CliTest::Rows(run.Out);
        QCOMPARE(rows.size(), cases.size());

        int failures = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const QMap<QString, QString>& expected = rows[i];
            const TResponse response = server.Post("/api/calculate", cases[i].Body);
            const QJsonObject answer = response.Json();
            // The case index and the compact body, shown when a check fails.
            const QString what =
                QStringLiteral("case %1: %2")
                    .arg(i)
                    .arg(QString::fromUtf8(QJsonDocument(cases[i].Body).toJson(QJsonDocument::Compact)));
            // When vilo-calc refused the case, the service must answer 422 with that error in the
            // error box's wording.
            if (!expected.value("error").isEmpty()) {
                QVERIFY2(response.Status == 422, qPrintable(what));
                QCOMPARE(answer.value("error").toString(), ErrorBoxText(expected.value("error")));
                ++failures;
                continue;
            }
            QVERIFY2(response.Status == 200, qPrintable(what + " " + answer.value("error").toString()));
            const QJsonObject results = answer.value("results").toObject();
            // Each result is compared as text. Both sides use a full stop, because of
            // --output-decimal-separator.
            for (const QString& column : CliTest::ResultColumns)
                QCOMPARE(results.value(column).toString(), expected.value(column));
            // The warning codes, in the service's order and joined by spaces, must equal
            // vilo-calc's warnings column.
            QStringList codes;
            for (const QJsonValue& warning : answer.value("warnings").toArray())
                codes << warning.toObject().value("code").toString();
            QCOMPARE(codes.join(' '), expected.value("warnings"));
            const QJsonObject verdict = answer.value("verdict").toObject();
            QCOMPARE(verdict.value("critical_rh").toString(), expected.value("critical_rh"));
            QCOMPARE(verdict.value("verdict").toString(), expected.value("verdict"));
            QCOMPARE(verdict.value("margin").toString(), expected.value("margin"));
        }
        // The generator reaches both kinds of answer.
        QVERIFY(failures > 5 && failures < 90);
    }
};

QTEST_GUILESS_MAIN(TServerParityTest)
#include "parity_test.moc"
