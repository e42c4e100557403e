// vilo-calc as a user runs it: exit statuses, damaged CSV lines that spoil only themselves,
// JSON Lines, an output file replaced only by a whole run, case files, the alias, tables
// on a database server.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "CliTestSupport.h"
#include "data/case/TCaseFile.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableCopy.h"
#include "data/tables/TTableSeed.h"
#include "support/FileBytes.h"
#include "support/PostgresCluster.h"
#include "support/TestHome.h"

namespace {

using ViloTest::Contents;

// Built from CliTest::InputColumns, so tests that split it or count its fields follow that list:
// 13 columns, and 14 once ",note" is appended.
const QByteArray Header = CliTest::InputColumns.join(QLatin1Char(',')).toUtf8();
// A calculable row: the floor field is empty and both ticks are 0. Under jsonLinesAreJson, july_rh
// comes back null for it while u0 is 0.5160.
const QByteArray Good =
    "Stockholm,Concrete w/c 0.40,EPS 80 (expanded polystyrene),Clay or silt,,20,4,15,10,0.1,0.1,0,0";
// Good with width typed as x, so the row is parsed but its case fails with "'x' is not a valid
// floating point value", making the run exit 2.
const QByteArray Bad = "Stockholm,Concrete w/c 0.40,EPS 80 (expanded polystyrene),Clay or silt,,20,4,15,x,0.1,0.1,0,0";

}  // namespace

// Runs vilo-calc as a child process against tables seeded once into a temporary folder. It checks
// exit statuses: 0 when every row is calculated, 2 when some rows carry their own error, and 1
// when the run as a whole fails. It also checks what stdout, stderr and -o files hold afterwards.
class ViloCalcTest : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    // Folder filled by TTableSeed::Seed in initTestCase and shared by every test through Run and
    // the direct RunViloCalc calls.
    QString Tables;

    // Puts --tables and the seeded folder before the caller's arguments. The "no tables" row
    // passes its own --tables after these and expects the failure for that folder, so a later
    // --tables must win over this one.
    CliTest::TRun Run(QStringList arguments, const QByteArray& input = {})
    {
        arguments.prepend(Tables);
        arguments.prepend(QStringLiteral("--tables"));
        return CliTest::RunViloCalc(arguments, input);
    }
    // Writes the bytes into the temporary folder and returns the full path. A short or failed
    // write ends the whole test binary through qFatal, not just the current test.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        QFile file(Dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return file.fileName();
    }

private slots:
    // Seeds the tables once; tests that need their own files write them into the same Dir beside
    // the tables folder.
    void initTestCase()
    {
        Tables = Dir.filePath(QStringLiteral("tables"));
        TTableSeed::Seed(Tables);
    }

    // Each row gives the arguments, stdin bytes and expected exit status. For status 1, the
    // message is only required to appear somewhere in stderr, so some rows list just the start of
    // a longer message.
    void exitStatuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("all calculated") << QStringList{} << Header + "\n" + Good + "\n" + Good + "\n" << 0 << "";
        // "-" names standard input explicitly; Bad makes one of two rows fail, so the status is 2
        // and stderr must stay empty.
        QTest::newRow("one not") << QStringList{"-"} << Header + "\n" + Good + "\n" + Bad + "\n" << 2 << "";
        QTest::newRow("only a header") << QStringList{} << Header + "\n" << 0 << "";
        // Completely empty input has no header, which is a run failure. A header alone with no
        // rows succeeds.
        QTest::newRow("no input") << QStringList{} << QByteArray() << 1 << "standard input: no header line";
        // The header has only city and floor, so the required columns are missing; the message is
        // matched only up to indoor_temp.
        QTest::newRow("missing column") << QStringList{} << QByteArray("city,floor\n") + Good << 1
                                        << "standard input, line 1: no column concrete, insulation, soil, indoor_temp";
        // Which separators a header line may use, when it has none of them; which one it was
        // split at, when columns are still missing.
        QTest::newRow("header not split")
            << QStringList{} << CliTest::InputColumns.join(QLatin1Char('|')).toUtf8() + "\n"
            << 1
            << "line 1: no column city, concrete, insulation, soil, floor, indoor_temp, moisture_supplement, length, "
               "width, concrete_thickness, insulation_thickness, floor_structure, vapour_barrier: the header line has "
               "no comma, semicolon or tab between column names";
        // Splitting at semicolons yields city, floor and "indoor_temp,length". That makes
        // indoor_temp and length missing too, although their names appear in the text.
        QTest::newRow("split at semicolons")
            << QStringList{} << QByteArray("city;floor;indoor_temp,length\n") << 1
            << "no column concrete, insulation, soil, indoor_temp, moisture_supplement, length, width, "
               "concrete_thickness, insulation_thickness, floor_structure, vapour_barrier (the header line was split "
               "at its semicolons)";
        // Option values are checked before any input is read, so these rows need no stdin.
        QTest::newRow("decimal separator") << QStringList{"--decimal-separator", ";"} << QByteArray() << 1
                                           << "--decimal-separator takes , or ., not ';'";
        QTest::newRow("output separator") << QStringList{"--output-separator", "|"} << QByteArray() << 1
                                          << "--output-separator takes , ; or tab, not '|'";
        // Separator options combined with --format jsonl are a usage error rather than being
        // ignored.
        QTest::newRow("separators of JSON")
            << QStringList{"--format", "jsonl", "--output-decimal-separator", ","} << QByteArray() << 1
            << "JSON Lines has no separators to choose: their options are for CSV output";
        // Header plus ",city" names city twice, which fails the header line as a whole.
        QTest::newRow("column twice") << QStringList{} << Header + ",city\n"
                                      << 1 << "line 1: the column 'city' is named twice";
        // An unclosed quote in the header is a run failure, whereas the same fault in a data line
        // only spoils that line (see damagedLinesSpoilOnlyThemselves).
        QTest::newRow("header quote") << QStringList{} << QByteArray("\"city,floor\n") << 1 << "line 1: unclosed quote";
        QTest::newRow("unknown option") << QStringList{"--fast"} << QByteArray() << 1 << "Try 'vilo-calc --help'.";
        // An empty -o value is refused even though the input itself is good, and the usage hint
        // follows on a second line.
        QTest::newRow("empty output name") << QStringList{"-o", ""} << Header + "\n" + Good + "\n"
                                           << 1 << "-o takes a file name, not an empty text\nTry 'vilo-calc --help'.";
        QTest::newRow("language") << QStringList{"--language", "de"} << QByteArray() << 1 << "en or sv, not 'de'";
        QTest::newRow("format") << QStringList{"--format", "xml"} << QByteArray() << 1 << "csv or jsonl";
        // A second CSV file, or a CSV file mixed with a case file, is refused before either file
        // is opened.
        QTest::newRow("two CSV") << QStringList{"a.csv", "b.csv"} << QByteArray() << 1 << "one CSV input at most";
        QTest::newRow("CSV and case") << QStringList{"a.csv", "b.vilo"} << QByteArray() << 1 << "not both";
        QTest::newRow("missing file") << QStringList{"/nonexistent/cases.csv"} << QByteArray() << 1
                                      << "cannot open '/nonexistent/cases.csv'";
        QTest::newRow("no tables") << QStringList{"--tables", "/nonexistent"} << Header + "\n" << 1 << "CityEng.DB";
        // The user and password part of the address is masked as *** in the message. exitStatuses
        // also checks that the password text never reaches stderr.
        QTest::newRow("an address with a password")
            << QStringList{"--tables", "postgresql://anna:S3cret@/vilo"} << Header + "\n"
            << 1 << "The database address 'postgresql://***@/vilo' cannot be used: it holds a password";
        QTest::newRow("an address with one slash")
            << QStringList{"--tables", "POSTGRESQL:/anna:S3cret@/vilo"} << Header + "\n"
            << 1 << "The database address 'POSTGRESQL:/***@/vilo' cannot be used: postgresql: is not followed";
        // Here the credentials hide in the query's user parameter; the masked address still
        // appears in the connection error.
        QTest::newRow("no server at the address")
            << QStringList{"--tables", "postgresql:///vilo?host=/nonexistent&user=anna:S3cret@x"} << Header + "\n"
            << 1
            << "Cannot open table 'CityEng.DB': Cannot connect to the database server "
               "postgresql:///***@x: ";
        // What the user did not write is quoted, escaped: the message stays one line of text.
        QTest::newRow("escape in an option") << QStringList{"--language", "\x1b[31msv"} << QByteArray() << 1
                                             << "--language takes en or sv, not '\\x1b[31msv'";
        // A newline in a file name is shown as \n, so each message stays on one line (checked by
        // CliTest::PlainLines).
        QTest::newRow("line break in a file name")
            << QStringList{"/nonexistent/a\nb.csv"} << QByteArray() << 1 << "cannot open '/nonexistent/a\\nb.csv'";
        QTest::newRow("hostile column twice")
            << QStringList{} << Header + ",\"\x1b]0;x\x07\xe2\x80\xae\",\"\x1b]0;x\x07\xe2\x80\xae\"\n"
            << 1 << "line 1: the column '\\x1b]0;x\\x07\\u202e' is named twice";
    }
    // For status 1, stderr must start with the program name, contain the message, leak no password
    // and consist of plain lines. For any other status stderr must be empty.
    void exitStatuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, message);
        const CliTest::TRun run = Run(arguments, input);
        QCOMPARE(run.ExitCode, status);
        if (status == 1) {
            QVERIFY2(run.Err.startsWith(QLatin1String("vilo-calc: ")), qPrintable(run.Err));
            QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
            QVERIFY2(!run.Err.contains(QLatin1String("S3cret")), qPrintable(run.Err));
            QVERIFY2(CliTest::PlainLines(run.Err), qPrintable(run.Err));
        } else {
            QCOMPARE(run.Err, QString());
        }
    }

    // Each damaged line is a row with its own error; the lines around it are calculated,
    // whatever the line ends, blank lines and a byte order mark.
    void damagedLinesSpoilOnlyThemselves()
    {
        const QByteArray longLine = "Stockholm," + QByteArray(2 << 20, 'x');
        const QByteArray input = "\xEF\xBB\xBF" + Header + ",note\r\n" + Good + ",\"a, \"\"quoted\"\" note\"\r\n" +
                                 "\"Stockholm,Concrete\n" + Good + ",\n\n" + "Stockholm,Concrete\n" + Good + ",1,2\n" +
                                 "\"Stockholm\"x" + Good.mid(9) + ",\n" + longLine + "\n" + Good + ",last";
        const CliTest::TRun run = Run({}, input);
        QCOMPARE(run.ExitCode, 2);
        const auto rows = CliTest::Rows(run.Out);
        const QStringList errors = {"",
                                    "line 3: unclosed quote",
                                    "",
                                    "line 6: 2 fields where the header names 14",
                                    "line 7: 15 fields where the header names 14",
                                    "line 8: text after a closing quote",
                                    "line 9: line longer than 1048576 bytes",
                                    ""};
        QCOMPARE(rows.size(), std::size_t(errors.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].value("error"), errors[qsizetype(i)]);
            // A row that has an error has no results, and a row without one has them; u0 stands
            // for all result columns.
            QCOMPARE(rows[i].value("u0").isEmpty(), !errors[qsizetype(i)].isEmpty());
        }
        QCOMPARE(rows[0].value("note"), QStringLiteral("a, \"quoted\" note"));
        QCOMPARE(rows[0].value("u0"), QStringLiteral("0.5160"));
        QCOMPARE(rows[7].value("note"), QStringLiteral("last"));
        // The byte order mark of the input goes before the output too.
        QVERIFY(run.Out.startsWith("\xEF\xBB\xBF" + Header + ",note,total_resistance,"));
        // On output the note is quoted again with its inner quotes doubled, as it was read.
        QVERIFY(run.Out.contains(",\"a, \"\"quoted\"\" note\","));
    }

    // Lines end as the program that wrote them chose: LF, CRLF or CR alone, mixed even;
    // CRLF is one line end.
    void everyKindOfLineEnd()
    {
        const QByteArray shortLine = "Stockholm,Concrete";
        const CliTest::TRun run =
            Run({}, Header + "\r" + Good + "\r\n" + shortLine + "\r" + Good + "\n\r\n" + shortLine + "\r\r" + Good);
        QCOMPARE(run.ExitCode, 2);
        const auto rows = CliTest::Rows(run.Out);
        // Thirteen fields here, because this header has no note column.
        const QStringList errors = {"", "line 3: 2 fields where the header names 13", "",
                                    "line 6: 2 fields where the header names 13", ""};
        QCOMPARE(rows.size(), std::size_t(errors.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].value("error"), errors[qsizetype(i)]);
            QCOMPARE(rows[i].value("u0"), errors[qsizetype(i)].isEmpty() ? QStringLiteral("0.5160") : QString());
        }
    }

    // Names, numbers and ticks are quoted in the error column escaped and whole; a column
    // copied from the input stays as it was, for it is data.
    void messagesQuoteWhatTheyRead()
    {
        // Everything from the first comma on, so each row below supplies only its own city.
        const QByteArray good = Good.mid(Good.indexOf(','));  // all but the city
        // Row 1 has ESC and U+202E in the city and ESC in the note. Row 2 has a NUL inside the
        // city (the explicit length 10 keeps it). Row 3 drops the last "0,0" and types
        // floor_structure as "y" plus ESC. Row 4 replaces Bad's x with "1" plus an erase sequence.
        const QByteArray input = Header + ",note\n" + "Lund\x1b[31m\xe2\x80\xae" + good + ",\x1b[1mbold\n" +
                                 QByteArray("Stock\0holm", 10) + good + ",\n" + "Stockholm" +
                                 good.left(good.size() - 3) + "y\x1b,0,\n" + Bad.left(Bad.indexOf(",x,")) +
                                 ",1\x1b[2J" + Bad.mid(Bad.indexOf(",x,") + 2) + ",\n";
        const CliTest::TRun run = Run({}, input);
        QCOMPARE(run.ExitCode, 2);
        const auto rows = CliTest::Rows(run.Out);
        // Control bytes in messages are written as escapes, and the quoted value is whole rather
        // than cut at the first odd byte.
        const QStringList errors = {"No city named 'Lund\\x1b[31m\\u202e' in CityEng.DB",
                                    "No city named 'Stock\\0holm' in CityEng.DB",
                                    "floor_structure: 'y\\x1b' is not 0 or 1, yes or no, true or false, ja or nej",
                                    "'1\\x1b[2J' is not a valid floating point value"};
        QCOMPARE(rows.size(), std::size_t(errors.size()));
        for (std::size_t i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].value("error"), errors[qsizetype(i)]);
        // Copied columns keep the raw bytes, including escape sequences; only messages are
        // escaped.
        QCOMPARE(rows[0].value("note"), QStringLiteral("\x1b[1mbold"));
        QCOMPARE(rows[0].value("city"), QString::fromUtf8("Lund\x1b[31m\xe2\x80\xae"));

        // Case files: the file's name and a pick's name, in a message and in their columns,
        // as messages show them, so that each case is one line of the output.
        TCase hostile;
        // The city pick holds a NUL and a newline, which must be escaped both in the message and
        // in the copied city column.
        hostile.Pick(TTableKind::City) = TCasePick{QStringLiteral("Lund") + QChar(0) + QStringLiteral("\n"), {}};
        const QString hostilePath = Dir.filePath(QStringLiteral("hostile.vilo"));
        WriteCaseFile(hostilePath, hostile);
        // Both the name (with a newline) and the content (truncated JSON) are broken.
        const QString damaged = Write(QStringLiteral("dam\naged.vilo"), "{\"format\": \"vilo-case\", \"vers");
        // A damaged case file makes the run exit 1, yet both files still produce a row each.
        const CliTest::TRun cases = Run({hostilePath, damaged});
        QCOMPARE(cases.ExitCode, 1);
        const QString shownPath = Dir.path() + QStringLiteral("/dam\\naged.vilo");
        QVERIFY2(cases.Err.startsWith(QStringLiteral("vilo-calc: The case file '%1' is damaged: ").arg(shownPath)),
                 qPrintable(cases.Err));
        // Exactly one stderr line, for the damaged file. The hostile pick's error goes only into
        // its row.
        QVERIFY2(cases.Err.count(u'\n') == 1 && cases.Err.endsWith(u'\n') && CliTest::PlainLines(cases.Err),
                 qPrintable(cases.Err));
        const auto caseRows = CliTest::Rows(cases.Out);
        QCOMPARE(caseRows.size(), std::size_t(2));
        QCOMPARE(caseRows[0].value("error"), QStringLiteral("No city named 'Lund\\0\\n' in CityEng.DB"));
        QCOMPARE(caseRows[0].value("city"), QStringLiteral("Lund\\0\\n"));
        // For case files the file column uses the escaped path, unlike CSV columns, which are
        // copied raw.
        QCOMPARE(caseRows[1].value("file"), shownPath);
        QVERIFY(
            caseRows[1].value("error").startsWith(QStringLiteral("The case file '%1' is damaged: ").arg(shownPath)));
    }

    // Output columns in the input (a previous run's output) are not repeated: they are
    // calculated again.
    void aPreviousOutputIsInputAgain()
    {
        // The first run's output has every input column plus the result columns. Fed back in, the
        // result columns are recomputed rather than duplicated, so both outputs are byte for byte
        // equal.
        const CliTest::TRun first = Run({}, Header + "\n" + Good + "\n");
        const CliTest::TRun second = Run({}, first.Out);
        QCOMPARE(second.ExitCode, 0);
        QCOMPARE(second.Out, first.Out);
    }

    void jsonLinesAreJson()
    {
        // The note holds an invalid UTF-8 byte followed by a tab.
        const QByteArray input = Header + ",note\n" + Good + ",\"\xff\tbad\"\n" + Bad + ",x\n";
        const CliTest::TRun run = Run({"--format", "jsonl"}, input);
        QCOMPARE(run.ExitCode, 2);
        const QList<QByteArray> lines = run.Out.split('\n');
        // Two objects and an empty piece after the final newline: one JSON line per row, with no
        // header line.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[2], QByteArray());
        QJsonParseError error;
        const QJsonObject good = QJsonDocument::fromJson(lines[0], &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        // Input columns are echoed as JSON strings, even numeric ones such as width.
        QCOMPARE(good.value("width").toString(), QStringLiteral("10"));
        // The invalid byte becomes U+FFFD while the tab is kept, so the line is still valid JSON.
        QCOMPARE(good.value("note").toString(), QString::fromUtf8("\ufffd\tbad"));
        QCOMPARE(good.value("u0").toDouble(), 0.516);
        // u0 is a JSON number written with the same four decimals as the CSV output.
        QVERIFY(lines[0].contains("\"u0\":0.5160,"));
        // Empty results and absent errors and warnings are null, not empty strings.
        QVERIFY(good.value("july_rh").isNull() && good.value("error").isNull() && good.value("warnings").isNull());
        const QJsonObject bad = QJsonDocument::fromJson(lines[1], &error).object();
        QVERIFY(bad.value("u0").isNull());
        QCOMPARE(bad.value("error").toString(), QStringLiteral("'x' is not a valid floating point value"));
    }

    // -o replaces its file only when the run completes.
    void outputFileIsReplacedByAWholeRunOnly()
    {
        // The first run fails on a header missing its columns (status 1), so the existing file
        // must stay untouched.
        const QString output = Write(QStringLiteral("out.csv"), "kept\n");
        QCOMPARE(Run({"-o", output}, QByteArray("city\n")).ExitCode, 1);
        QFile kept(output);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept\n"));
        kept.close();
        // Status 2 still counts as a whole run: the file is replaced, and nothing goes to stdout.
        const CliTest::TRun run = Run({"--output", output}, Header + "\n" + Bad + "\n");
        QCOMPARE(run.ExitCode, 2);
        QCOMPARE(run.Out, QByteArray());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(CliTest::Rows(kept.readAll()).front().value("error"),
                 QStringLiteral("'x' is not a valid floating point value"));
        // No leftover files matching out.csv* stay beside the output, hidden ones included.
        QCOMPARE(QDir(Dir.path()).entryList({"out.csv*"}, QDir::Files | QDir::Hidden), QStringList{"out.csv"});
    }

    // -o naming what is not a regular file writes it directly and leaves the node in place:
    // copies of the null and the full device, a FIFO the shell's way (waiting for its
    // reader); a socket is refused.
    void outputToDevicesFifosAndSockets()
    {
        // mknod of character devices needs root, so the whole test is skipped otherwise.
        if (::geteuid() != 0)
            QSKIP("making device nodes needs root");
        QTemporaryDir dir;
        const auto node = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
        const auto native = [](const QString& path) { return QFile::encodeName(path); };
        QVERIFY(::mknod(native(node("null")).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        QVERIFY(::mknod(native(node("full")).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);
        // A FIFO with no reader yet; the output is expected to wait for one as the shell does.
        QVERIFY(::mkfifo(native(node("fifo")).constData(), 0600) == 0);
        // Binding the socket creates a socket node at that path; -o must refuse it and leave it
        // there.
        const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, native(node("socket")).constData(), sizeof address.sun_path);
        QVERIFY(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);

        const QByteArray input = Header + "\n" + Good + "\n";
        // Reference bytes from writing to stdout, compared later with what reached the FIFO.
        const QByteArray expected = Run({}, input).Out;
        QByteArray received;
        // The reader holds the FIFO open from the start, and gives up after a while, so
        // that a run that never writes it cannot hang the test.
        const int fifoFd = ::open(native(node("fifo")).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fifoFd >= 0);
        std::thread reader([&] {
            // 3000 idle rounds of 10 ms give up after about 30 seconds. A read returning 0 before
            // any data only means no writer yet, so it counts as idle rather than as the end.
            for (int idle = 0; idle < 3000;) {
                char buffer[4096];
                const ssize_t got = ::read(fifoFd, buffer, sizeof buffer);
                if (got > 0)
                    received.append(buffer, got);
                else if (got == 0 && !received.isEmpty())
                    break;  // the writer is done
                else
                    ++idle, ::usleep(10000);
            }
            ::close(fifoFd);
        });
        // Joins only once. The scope guard also joins when a failed check returns early, because
        // destroying a joinable std::thread terminates the process.
        const auto join = [&] {
            if (reader.joinable())
                reader.join();
        };
        const auto joinedOnFailure = qScopeGuard(join);
        // Local record of one expected outcome; it hides the TCase case type inside this function.
        struct TCase {
            const char* Name;
            int Status;
            QString Message;
            mode_t Kind;
        };
        // The runs are in order, so the FIFO case comes while the reader thread is still waiting.
        // The full node must fail with its write error, and the socket must be refused by kind.
        for (const TCase& c :
             {TCase{"null", 0, QString(), S_IFCHR},
              TCase{"full", 1, QStringLiteral("No space left on device"), S_IFCHR},
              TCase{"fifo", 0, QString(), S_IFIFO},
              TCase{"socket", 1, QStringLiteral("It is a socket, which cannot be written as a file"), S_IFSOCK}}) {
            const CliTest::TRun run = Run({"-o", node(c.Name)}, input);
            QVERIFY2(run.ExitCode == c.Status, c.Name);
            if (c.Status != 0)
                QCOMPARE(run.Err, QStringLiteral("vilo-calc: cannot write '%1': %2\n").arg(node(c.Name), c.Message));
            // lstat confirms the node kind is still the same, so the output was not placed there
            // by replacing the node with a regular file.
            struct stat status {};
            QVERIFY(::lstat(native(node(c.Name)).constData(), &status) == 0);
            QVERIFY2((status.st_mode & S_IFMT) == c.Kind, c.Name);
        }
        // Join before comparing, so received is complete and no longer touched by the thread.
        join();
        ::close(socketFd);
        QCOMPARE(received, expected);
        // Only the four nodes remain: no temporary output file was left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{"fifo", "full", "null", "socket"}));
    }

    // A FIFO whose reader goes after the first bytes: the run says so and fails, rather
    // than being ended by the signal in the middle of a write.
    void aFifoWhoseReaderQuitsEarly()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("out"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // Opened non-blocking before the run so the writer can open the FIFO. The reader takes the
        // first 100 bytes and then closes.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QByteArray received;
        std::thread reader([&] {
            // The 60-second deadline stops the loop if the run never writes. poll waits up to 100
            // ms per round, so an idle FIFO does not spin.
            const QDeadlineTimer deadline(60000);
            while (received.size() < 100 && !deadline.hasExpired()) {
                pollfd ready{fd, POLLIN, 0};
                ::poll(&ready, 1, 100);
                char buffer[100];
                // Asks only for what is still missing, so exactly 100 bytes are kept however the
                // writes are chunked.
                const ssize_t got = ::read(fd, buffer, std::size_t(100 - received.size()));
                if (got > 0)
                    received.append(buffer, got);
            }
            ::close(fd);
        });
        const auto joinedOnFailure = qScopeGuard([&] {
            if (reader.joinable())
                reader.join();
        });
        QByteArray input = Header + "\n";
        // 2000 rows make the output long enough to still be writing after the reader has closed.
        for (int row = 0; row < 2000; ++row)
            input += Good + "\n";
        const CliTest::TRun run = Run({"-o", fifo}, input);
        QCOMPARE(run.ExitCode, 1);
        // The closed reader shows as a "Broken pipe" write error and exit status 1, rather than
        // the process ending by the signal.
        QCOMPARE(run.Err, QStringLiteral("vilo-calc: cannot write '%1': Broken pipe\n").arg(fifo));
        QCOMPARE(run.Out, QByteArray());
        reader.join();
        // The bytes taken before closing are the start of the CSV header.
        QCOMPARE(received.size(), 100);
        QVERIFY(received.startsWith("city,"));
    }

    // A standard stream the caller closed is named as such, and nothing is read from or
    // written over a file that took its place.
    void closedStandardStreams_data()
    {
        // The redirection is appended to the shell's exec line, so the stream is already closed
        // when vilo-calc starts.
        QTest::addColumn<QString>("redirection");
        QTest::addColumn<QStringList>("arguments");  // %IN% a CSV file, %OUT% an output file
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("input") << "<&-" << QStringList{} << 1 << "vilo-calc: standard input is closed\n";
        QTest::newRow("input named") << "<&-" << QStringList{"-"} << 1 << "vilo-calc: standard input is closed\n";
        QTest::newRow("output") << ">&-" << QStringList{"%IN%"} << 1 << "vilo-calc: standard output is closed\n";
        QTest::newRow("help") << ">&-" << QStringList{"--help"} << 1 << "vilo-calc: standard output is closed\n";
        // With -o and a named input file neither standard stream is used, so closing both does not
        // fail the run.
        QTest::newRow("not needed") << "<&- >&-" << QStringList{"-o", "%OUT%", "%IN%"} << 0 << "";
    }
    void closedStandardStreams()
    {
        QFETCH(QString, redirection);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Recreated for each row. Its content is checked at the end, because a file opened later
        // could take over the closed descriptor number.
        const QString in = Write(QStringLiteral("closed-in.csv"), Header + "\n" + Good + "\n");
        const QString out = Dir.filePath(QStringLiteral("closed-out.csv"));
        // Removed first, so the existence check below reflects only this run.
        QFile::remove(out);
        arguments.replaceInStrings(QStringLiteral("%IN%"), in);
        arguments.replaceInStrings(QStringLiteral("%OUT%"), out);
        QProcess shell;
        // Under sh -c the first argument after the script is $0, so "$0" "$@" runs VILO_CALC with
        // --tables, Tables and the row's arguments.
        shell.start(QStringLiteral("/bin/sh"),
                    QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" ") + redirection,
                                QStringLiteral(VILO_CALC), QStringLiteral("--tables"), Tables}
                        << arguments);
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.exitCode(), status);
        QCOMPARE(QString::fromUtf8(shell.readAllStandardError()), message);
        QCOMPARE(QFile::exists(out), status == 0);
        // The input file must be unchanged, showing nothing was written into it through a reused
        // standard output descriptor.
        QCOMPARE(Contents(in), Header + "\n" + Good + "\n");
    }

    // Case files of both languages, each with its own tables, and one damaged among them.
    void caseFiles()
    {
        // The same values as the Good CSV row, floor left unpicked and both ticks false by
        // default, so results can be compared with the typed case.
        TCase english;
        english.IndoorTemp = 20;
        english.MoistureSupplement = 4;
        english.Length = 15;
        english.Width = 10;
        english.ConcreteThickness = 0.1f;
        english.InsulationThickness = 0.1f;
        english.Pick(TTableKind::City) = TCasePick{"Stockholm", {}};
        english.Pick(TTableKind::Concrete) = TCasePick{"Concrete w/c 0.40", {}};
        english.Pick(TTableKind::Insulation) = TCasePick{"EPS 80 (expanded polystyrene)", {}};
        english.Pick(TTableKind::Soil) = TCasePick{"Clay or silt", {}};
        const QString englishPath = Dir.filePath(QStringLiteral("house-12.vilo"));
        WriteCaseFile(englishPath, english);
        TCase swedish = english;
        // Same picks with the Swedish language, which makes the case use the Swedish tables, where
        // these English names are not found.
        swedish.Language = TLanguage::Swedish;
        const QString swedishPath = Dir.filePath(QStringLiteral("hus-12.vilo"));
        WriteCaseFile(swedishPath, swedish);
        const QString damaged = Write(QStringLiteral("damaged.vilo"), "{\"format\": \"vilo-case\", \"vers");

        // Rows come out in argument order. The damaged middle file fails the run (status 1) but
        // still gets a row.
        const CliTest::TRun run = Run({englishPath, damaged, swedishPath});
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains(QStringLiteral("vilo-calc: The case file '%1' is damaged").arg(damaged)),
                 qPrintable(run.Err));
        const auto rows = CliTest::Rows(run.Out);
        QCOMPARE(rows.size(), std::size_t(3));
        QCOMPARE(rows[0].value("file"), englishPath);
        QCOMPARE(rows[0].value("language"), QStringLiteral("en"));
        // The float 0.1f is written as 0.1, not with its binary rounding digits.
        QCOMPARE(rows[0].value("concrete_thickness"), QStringLiteral("0.1"));
        // The same case typed as CSV gives the same results.
        const auto typed = CliTest::Rows(Run({}, Header + "\n" + Good + "\n").Out);
        for (const QString& column : CliTest::ResultColumns)
            QCOMPARE(rows[0].value(column), typed[0].value(column));
        QVERIFY(rows[1].value("error").contains(QLatin1String("is damaged")));
        // The Swedish tables name their concretes in Swedish.
        QCOMPARE(rows[2].value("error"), QStringLiteral("No concrete named 'Concrete w/c 0.40' in Concrete.db"));
    }

    // Without --tables the alias is resolved as vilo resolves it, seeding the tables first.
    void aliasIsSeededOnFirstUse()
    {
        // An empty home with its own config and data folders, so the alias must be resolved and
        // seeded from nothing.
        QTemporaryDir home;
        const CliTest::TRun run =
            CliTest::RunViloCalc({"--language", "sv"},
                                 "city,concrete,insulation,soil,floor,indoor_temp,moisture_supplement,length,width,"
                                 "concrete_thickness,insulation_thickness,floor_structure,vapour_barrier\n"
                                 "Nowhere,a,b,c,,20,4,15,10,0.1,0.1,0,0\n",
                                 home.filePath(QStringLiteral("config")), home.filePath(QStringLiteral("data")));
        QCOMPARE(run.ExitCode, 2);
        // With --language sv the alias resolves to Swedish tables, so the error names City.db.
        QCOMPARE(CliTest::Rows(run.Out).front().value("error"), QStringLiteral("No city named 'Nowhere' in City.db"));
        // Seeding puts ten table files under the data folder at the path vilo uses.
        QCOMPARE(QDir(home.filePath(QStringLiteral("data/Vilo/vilo/tables"))).entryList(QDir::Files).size(), 10);
    }

    // --tables takes a database on a server as well as a folder, and the alias may name
    // one: the results are those of the same tables in a folder.
    void tablesOnAServer()
    {
        // A fresh, empty database on the shared test server, filled by copying the seeded folder's
        // tables into it.
        const QString uri = ViloTest::TPostgresCluster::Shared().NewDatabase();
        TTableCopy::Copy({false, Tables}, {false, uri}, false);
        const QByteArray english = Header + "\n" + Good + "\n" + Bad + "\n";
        const CliTest::TRun fromFolder = Run({}, english);
        const CliTest::TRun fromServer = CliTest::RunViloCalc({"--tables", uri}, english);
        QCOMPARE(fromServer.Err, QString());
        QCOMPARE(fromServer.ExitCode, 2);
        // Server and folder give byte-identical output, including the error row for Bad.
        QCOMPARE(fromServer.Out, fromFolder.Out);

        // The first row of each Swedish table, through an alias that names the server.
        QByteArray swedish = Header + "\n";
        // The first cell of each Swedish table's first row is used as that table's name, so the
        // row matches whatever the seed holds.
        for (const char* file : {"City.db", "Concrete.db", "INSULAT.DB", "SOIL.DB", "Floor.db"}) {
            TTable table;
            table.OpenFile(Tables + u'/' + QLatin1String(file));
            swedish += CliTest::CsvField(table.CellText(0, 0)).toUtf8() + ',';
        }
        // floor_structure is 1 here, so july_rh is expected to be filled.
        swedish += "20,4,15,10,0.1,0.1,1,0\n";
        ViloTest::TTestHome home(ViloTest::TTestHome::Empty);
        // The alias now names the server, so vilo-calc without --tables reads the Swedish tables
        // from there.
        home.PointAlias(uri);
        const CliTest::TRun viaAlias =
            CliTest::RunViloCalc({"--language", "sv"}, swedish, home.ConfigDir(), home.DataDir());
        QCOMPARE(viaAlias.Err, QString());
        QCOMPARE(viaAlias.ExitCode, 0);
        // Compared with the same input run against the folder's Swedish tables.
        QCOMPARE(viaAlias.Out, Run({"--language", "sv"}, swedish).Out);
        QVERIFY(!CliTest::Rows(viaAlias.Out).front().value("july_rh").isEmpty());
    }

    void helpAndVersion()
    {
        // --version and --help need no tables and exit 0, writing to stdout.
        const CliTest::TRun version = CliTest::RunViloCalc({"--version"});
        QCOMPARE(version.ExitCode, 0);
        QCOMPARE(version.Out, QByteArray("vilo-calc " VILO_VERSION_TEXT "\n"));
        const CliTest::TRun help = CliTest::RunViloCalc({"--help"});
        QCOMPARE(help.ExitCode, 0);
        QVERIFY(help.Out.startsWith("Usage: vilo-calc"));
    }
};

QTEST_GUILESS_MAIN(ViloCalcTest)
#include "vilocalc_test.moc"
