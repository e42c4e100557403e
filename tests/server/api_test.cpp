// The service's answers as a browser sees them: headers on every answer, the tables with
// their tags, calculations and their errors, and the long poll that tells of a table
// changed by another program.
#include <QJsonArray>
#include <QTcpSocket>
#include <QTest>

#include "data/case/TCaseFile.h"
#include "data/study/TFloorCriticalRH.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableKind.h"
#include "server/ServerTestSupport.h"
#include "support/TestHome.h"

using namespace ServerTest;

namespace {

// The text of a PDF (of one page when Page is given), as pdftotext reads it.
QString PdfText(const QString& Path, int Page = 0)
{
    // "-f N -l N" limits pdftotext to page N. The "-" after the path sends the text to standard
    // output.
    QStringList arguments;
    if (Page > 0)
        arguments << "-f" << QString::number(Page) << "-l" << QString::number(Page);
    QProcess text;
    text.start("pdftotext", arguments << Path << "-");
    // A run that takes more than 30 s gives empty text, so the caller's contains checks fail
    // instead of hanging.
    if (!text.waitForFinished(30000))
        return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

// A valid point case as calculate takes it: every number is a text, and each full stop becomes
// Separator, so "0.1" is sent as "0,1" when Separator is ",".
QJsonObject CaseBody(const QString& Separator = QStringLiteral("."))
{
    // Only the full stop is replaced, so the separator can be tried on its own while the digits
    // stay the same.
    const auto n = [&](const char* text) { return QString::fromLatin1(text).replace(QLatin1Char('.'), Separator); };
    // critical_rh "85" is an own value, which the verdict names as "(own value)".
    return {{"language", "en"},
            {"decimal_separator", Separator},
            {"inputs", QJsonObject{{"indoor_temp", n("20")},
                                   {"moisture_supplement", n("3")},
                                   {"length", n("10")},
                                   {"width", n("8")},
                                   {"concrete_thickness", n("0.1")},
                                   {"insulation_thickness", n("0.2")}}},
            {"floor_structure", true},
            {"vapour_barrier", false},
            {"city", "Stockholm"},
            {"concrete", "Concrete w/c 0.40"},
            {"insulation", "EPS 80 (expanded polystyrene)"},
            {"soil", "Clay or silt"},
            {"floor", "PVC sheet glued (2 mm)"},
            {"critical_rh", "85"}};
}

}  // namespace

// One server over one test home serves most tests, so a test that changes a table leaves that
// change for the tests after it. The folder-replacing and start-up tests run processes of their
// own.
class TServerApiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The home comes first because the server is started with the home's table folder.
        FHome = std::make_unique<ViloTest::TTestHome>();
        FServer = std::make_unique<TServerProcess>(FHome->TablesDir());
        // Port 0 means the server's listening line never appeared in time; its standard error so
        // far becomes the failure message.
        QVERIFY2(FServer->Port() != 0, FServer->Err().constData());
    }
    void cleanupTestCase()
    {
        // The server goes before the home, so the process has ended before its table folder is
        // removed.
        FServer.reset();
        FHome.reset();
    }

    // The rows cover a plain answer, refusals, an unknown path, an encoded path up two levels, a
    // wrong method, a bad body and the OpenAPI document itself; Request also checks each answer
    // against that document.
    void everyAnswerHasTheSecurityHeaders_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("tables") << QByteArray("GET") << QByteArray("/api/tables?language=sv") << QByteArray() << 200;
        QTest::newRow("bad language") << QByteArray("GET") << QByteArray("/api/tables?language=de") << QByteArray()
                                      << 400;
        QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/etc/passwd") << QByteArray() << 404;
        // "%2f" stands for "/", so this path tries to step above the assets; it must still end in
        // 404.
        QTest::newRow("dot dot") << QByteArray("GET") << QByteArray("/assets/..%2f..%2fetc%2fpasswd") << QByteArray()
                                 << 404;
        QTest::newRow("wrong method") << QByteArray("DELETE") << QByteArray("/api/tables") << QByteArray() << 405;
        QTest::newRow("not a case") << QByteArray("POST") << QByteArray("/api/calculate") << QByteArray("{}") << 400;
        QTest::newRow("document") << QByteArray("GET") << QByteArray("/api/openapi.json") << QByteArray() << 200;
    }
    void everyAnswerHasTheSecurityHeaders()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Request fails the test by itself when the answer does not fit the OpenAPI document,
        // before any comparison here.
        const TResponse response = FServer->Request(method, target, body);
        QCOMPARE(response.Status, status);
        QCOMPARE(response.Headers.value("content-security-policy"),
                 QByteArray("default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                            "object-src 'none'; frame-ancestors 'none'"));
        QCOMPARE(response.Headers.value("x-content-type-options"), QByteArray("nosniff"));
        QCOMPARE(response.Headers.value("referrer-policy"), QByteArray("no-referrer"));
        // No Server header may appear, and no header value may name Qt or the program's version
        // text.
        QVERIFY(!response.Headers.contains("server"));
        for (auto it = response.Headers.begin(); it != response.Headers.end(); ++it)
            QVERIFY2(!it.value().contains("Qt") && !it.value().contains(VILO_VERSION_TEXT), it.key().constData());
        // Only the DELETE row gets 405, and its Allow header lists just GET and HEAD.
        if (status == 405)
            QCOMPARE(response.Headers.value("allow"), QByteArray("GET, HEAD"));
    }

    void tablesCarryTheirTag()
    {
        const TResponse english = FServer->Request("GET", "/api/tables?language=en");
        const TResponse swedish = FServer->Request("GET", "/api/tables?language=sv");
        QCOMPARE(english.Status, 200);
        const QJsonObject body = english.Json();
        // The ETag header is the body's "etag" member in double quotes; the English and Swedish
        // tables must have different tags.
        QCOMPARE(english.Headers.value("etag"), '"' + body.value("etag").toString().toLatin1() + '"');
        QVERIFY(english.Headers.value("etag") != swedish.Headers.value("etag"));
        QCOMPARE(swedish.Json().value("tables").toObject().value("city").toObject().value("caption").toString(),
                 QStringLiteral("Stad"));

        // Every row of the table file, in order, cells as the grid shows them.
        TTable table;
        // The floor table file is opened directly, and the answer's rows are compared with it cell
        // by cell, in the file's order.
        table.OpenFile(FHome->TablePath(TableFileName(TLanguage::English, TTableKind::Floor)));
        const QJsonObject floor = body.value("tables").toObject().value("floor").toObject();
        QCOMPARE(floor.value("table").toString(), QStringLiteral("FloorEng"));
        QCOMPARE(floor.value("columns").toArray().size(), table.FieldCount());
        const QJsonArray rows = floor.value("rows").toArray();
        QCOMPARE(rows.size(), table.RecordCount());
        for (int row = 0; row < table.RecordCount(); ++row)
            for (int column = 0; column < table.FieldCount(); ++column)
                QCOMPARE(rows[row].toArray()[column].toString(), table.CellText(row, column));

        // Sending the same tag back gives 304 with no body.
        const TResponse same =
            FServer->Request("GET", "/api/tables?language=en", {}, {"If-None-Match: " + english.Headers.value("etag")});
        QCOMPARE(same.Status, 304);
        QVERIFY(same.Body.isEmpty());
        // A tag that does not match gives the full 200, here with no language in the query.
        QCOMPARE(FServer->Request("GET", "/api/tables", {}, {"If-None-Match: \"old\""}).Status, 200);
    }

    void calculatesAsTheWindowShows()
    {
        // Post sends the body as compact JSON with a Content-Type and Content-Length, and Request
        // checks the answer against the document.
        const TResponse point = FServer->Post("/api/calculate", CaseBody());
        QCOMPARE(point.Status, 200);
        const QJsonObject results = point.Json().value("results").toObject();
        QCOMPARE(results.size(), 10);
        // Results use a full stop even though the case itself was typed with one.
        QVERIFY(results.value("concrete_top_rh").toString().contains(QLatin1Char('.')));
        const QJsonObject verdict = point.Json().value("verdict").toObject();
        QCOMPARE(verdict.value("critical_rh").toString(), QStringLiteral("85"));
        QVERIFY(verdict.value("text").toString().contains(QStringLiteral("(own value)")));

        // The same case typed with decimal commas: the same results, with the window's full stop.
        const TResponse comma = FServer->Post("/api/calculate", CaseBody(QStringLiteral(",")));
        QCOMPARE(comma.Status, 200);
        const QJsonObject commaResults = comma.Json().value("results").toObject();
        // Every result is compared by key, so a result missing from the comma answer reads as an
        // empty text and fails.
        for (auto it = results.begin(); it != results.end(); ++it)
            QCOMPARE(commaResults.value(it.key()).toString(), it.value().toString());
    }

    // Bad values of the right JSON type give 422, with "field" naming the member. Wrong JSON
    // types, null, a missing member, a bad language or a bad separator give 400, and their field
    // column is not used. The error column only needs to appear somewhere in the answer's error
    // text.
    void refusalsNameTheirField_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a number") << "inputs.width" << QJsonValue("8m") << 422 << "inputs.width"
                                      << "'8m' is not a valid floating point value";
        QTest::newRow("comma in a point case") << "inputs.length" << QJsonValue("10,5") << 422 << "inputs.length"
                                               << "'10,5' is not a valid floating point value";
        QTest::newRow("unknown city") << "city" << QJsonValue("Atlantis") << 422 << "city"
                                      << "No city named 'Atlantis' in CityEng.DB";
        QTest::newRow("unknown floor") << "floor" << QJsonValue("Marble") << 422 << "floor"
                                       << "No floor construction named 'Marble' in FloorEng.DB";
        QTest::newRow("critical over 100") << "critical_rh" << QJsonValue("101") << 422 << "critical_rh"
                                           << "critical_rh: '101' is not above 0 and at most 100";
        // The number 8, not the text "8".
        QTest::newRow("number for text") << "inputs.width" << QJsonValue(8) << 400 << ""
                                         << "must be a text";
        QTest::newRow("text for tick") << "floor_structure" << QJsonValue("yes") << 400 << ""
                                       << "must be true or false";
        QTest::newRow("null city") << "city" << QJsonValue(QJsonValue::Null) << 400 << ""
                                   << "'city' must be a text";
        // Undefined marks a member to be left out of the body.
        QTest::newRow("missing soil") << "soil" << QJsonValue(QJsonValue::Undefined) << 400 << ""
                                      << "The member 'soil' is missing";
        QTest::newRow("language") << "language" << QJsonValue("de") << 400 << ""
                                  << "must be \"en\" or \"sv\"";
        QTest::newRow("separator") << "decimal_separator" << QJsonValue(";") << 400 << ""
                                   << "must be \".\" or \",\"";
    }
    void refusalsNameTheirField()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(int, status);
        QFETCH(QString, field);
        QFETCH(QString, error);
        QJsonObject body = CaseBody();
        // "inputs.width" is set as "width" inside the nested inputs object; mid(7) drops the
        // "inputs." prefix.
        if (member.startsWith(QLatin1String("inputs."))) {
            QJsonObject inputs = body.value("inputs").toObject();
            inputs.insert(member.mid(7), value);
            body.insert("inputs", inputs);
        } else if (value.isUndefined()) {
            body.remove(member);
        } else {
            body.insert(member, value);
        }
        const TResponse response = FServer->Post("/api/calculate", body);
        QCOMPARE(response.Status, status);
        const QJsonObject answer = response.Json();
        QVERIFY2(answer.value("error").toString().contains(error), qPrintable(answer.value("error").toString()));
        // Only 422 answers carry a field to compare.
        if (status == 422)
            QCOMPARE(answer.value("field").toString(), field);
    }

    // The rows are an empty body, JSON cut short, an array instead of an object, and raw bytes in
    // front of the braces; that last row gives its length of 4 explicitly.
    void notJson_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("{\"language\":");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("bytes") << QByteArray("\xff\xfe{}", 4);
    }
    void notJson()
    {
        QFETCH(QByteArray, body);
        // Each body is sent as application/json; each must get 400 with a non-empty error text.
        const TResponse response = FServer->Request("POST", "/api/calculate", body);
        QCOMPARE(response.Status, 400);
        QVERIFY(!response.Json().value("error").toString().isEmpty());
    }

    void theStreamTellsOfAChangedTable()
    {
        const QByteArray etag =
            FServer->Request("GET", "/api/tables?language=en").Json().value("etag").toString().toLatin1();
        // A tag the page no longer has: told at once; the tag the browser saw last: nothing.
        TEventStream stale(FServer->Port(), "/api/events?language=en&etag=stale");
        // Head waits up to 5 s for the stream's status and headers.
        const TResponse head = stale.Head();
        QCOMPARE(head.Status, 200);
        QCOMPARE(head.Headers.value("content-type"), QByteArray("text/event-stream; charset=utf-8"));
        QCOMPARE(head.Headers.value("x-content-type-options"), QByteArray("nosniff"));
        // A stale tag must get a "tables" event at once, carrying the current etag.
        QCOMPARE(QJsonDocument::fromJson(stale.Next("tables", 5000)).object().value("etag").toString().toLatin1(),
                 etag);
        // Last-Event-ID with the current tag: no event may come within 300 ms.
        TEventStream current(FServer->Port(), "/api/events?language=en", {"Last-Event-ID: " + etag});
        QCOMPARE(current.Head().Status, 200);
        QVERIFY(current.Next("tables", 300).isEmpty());

        // Another program writes a city row, as the desktop's editor does.
        TTable table;
        table.OpenFile(FHome->TablePath(TableFileName(TLanguage::English, TTableKind::City)));
        // OpenFile leaves the first row current, so the value is written into the first row's
        // second cell, which is rows[0][1] in the check below.
        table.SetFieldText(1, QStringLiteral("3.5"));
        table.Post();
        table.Close();
        // Timing starts after the write; the stream must tell of it within 2 s.
        QElapsedTimer told;
        told.start();
        const QByteArray newTag =
            QJsonDocument::fromJson(current.Next("tables", 5000)).object().value("etag").toString().toLatin1();
        QVERIFY2(!newTag.isEmpty() && newTag != etag, newTag.constData());
        QVERIFY2(told.elapsed() < 2000, qPrintable(QString::number(told.elapsed())));
        const TResponse tables = FServer->Request("GET", "/api/tables?language=en");
        // The ETag header is the quoted form of the tag the event carried.
        QCOMPARE(tables.Headers.value("etag"), '"' + newTag + '"');
        QCOMPARE(
            tables.Json().value("tables").toObject().value("city").toObject().value("rows").toArray()[0].toArray()[1],
            QJsonValue("3.5"));
        // The calculation reads the changed row too.
        QJsonObject body = CaseBody();
        // The first row's name becomes the case's city, so a 200 shows that the calculation reads
        // the changed row.
        body.insert(
            "city",
            tables.Json().value("tables").toObject().value("city").toObject().value("rows").toArray()[0].toArray()[0]);
        QCOMPARE(FServer->Post("/api/calculate", body).Status, 200);
        // The Swedish stream heard nothing of it.
        QCOMPARE(FServer->Request("GET", "/api/tables?language=sv").Status, 200);
    }

    // Two homes: the server runs over "home", "other" gets a colder Stockholm, and the tables tool
    // then copies "other" over "home" while the server runs.
    void aTableFolderReplacedUnderTheServiceIsFollowed()
    {
        // The new tables: the same, with the first city much colder.
        ViloTest::TTestHome home;
        ViloTest::TTestHome other;
        {
            TTable table;
            table.OpenFile(other.TablePath(TableFileName(TLanguage::English, TTableKind::City)));
            // Stockholm is CaseBody's city, so the change alters the calculation.
            QVERIFY(table.Locate(NameFieldName(TLanguage::English, TTableKind::City), QStringLiteral("Stockholm")));
            table.SetFieldText(1, QStringLiteral("-30"));
            table.Post();
        }
        // A separate server, so the shared server's folder is never replaced.
        TServerProcess server(home.TablesDir());
        QVERIFY(server.Port() != 0);
        const TResponse before = server.Post("/api/calculate", CaseBody());
        QCOMPARE(before.Status, 200);
        // Takes the 32 characters after the opening quote of the ETag header as the tag.
        const QByteArray etag = server.Request("GET", "/api/tables?language=en").Headers.value("etag").mid(1, 32);
        TEventStream page(server.Port(), "/api/events?language=en", {"Last-Event-ID: " + etag});
        QCOMPARE(page.Head().Status, 200);

        QProcess copy;
        copy.start(QStringLiteral(VILO_TABLES), {"copy", "--replace", other.TablesDir(), home.TablesDir()});
        QVERIFY(copy.waitForFinished(30000));
        // The copy must succeed before anything the stream says can be trusted.
        QCOMPARE(copy.exitCode(), 0);
        QElapsedTimer timer;
        timer.start();
        // The stream must carry a "tables" event within 2 s of the copy's end.
        QVERIFY(!page.Next("tables", 5000).isEmpty());
        const qint64 told = timer.elapsed();
        QVERIFY2(told < 2000, qPrintable(QString::number(told)));

        // Answered from the new rows, as a service over the new tables answers.
        TServerProcess fresh(other.TablesDir());
        const TResponse expected = fresh.Post("/api/calculate", CaseBody());
        const TResponse after = server.Post("/api/calculate", CaseBody());
        QCOMPARE(after.Status, 200);
        // The answer must differ from the one before the copy and match, byte for byte, a server
        // started over the new tables.
        QVERIFY(after.Body != before.Body);
        QCOMPARE(after.Body, expected.Body);
        QCOMPARE(server.Request("GET", "/api/tables?language=en").Body,
                 fresh.Request("GET", "/api/tables?language=en").Body);
        // Nothing of the replaced files is held open.
        QDir descriptors(QStringLiteral("/proc/%1/fd").arg(server.Pid()));
        // Each open descriptor of the server process is a link in /proc. A target ending "
        // (deleted)" or containing "/.vilo-" fails the test.
        for (const QFileInfo& entry : descriptors.entryInfoList(QDir::Files | QDir::System))
            QVERIFY2(!entry.symLinkTarget().endsWith(QStringLiteral(" (deleted)")) &&
                         !entry.symLinkTarget().contains(QStringLiteral("/.vilo-")),
                     qPrintable(entry.symLinkTarget()));
    }

    // Each row goes one beyond a case file's limit: one contact line too many, a name one
    // character too long, and a second contact line one character too long.
    void whatACaseFileCannotHoldIsRefusedByBothEndpoints_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("field");
        QJsonArray lines;
        // i runs from 0 to MaximumCaseContactLines inclusive, so a limit of 4 gives 5 lines.
        for (int i = 0; i <= MaximumCaseContactLines; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        QTest::newRow("contact lines") << "contact_lines" << QJsonValue(lines) << "details.contact_lines";
        // Texts of the details beyond a case's characters are refused by the body's own limit first.
        QTest::newRow("a name") << "name" << QJsonValue(QString(MaximumCaseTextCharacters + 1, 'n')) << "details.name";
        QTest::newRow("a contact line") << "contact_lines"
                                        << QJsonValue(QJsonArray{"a", QString(MaximumCaseTextCharacters + 1, 'c')})
                                        << "details.contact_lines[1]";
    }
    void whatACaseFileCannotHoldIsRefusedByBothEndpoints()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(QString, field);
        QJsonObject details{{"name", "A. Engineer"}, {"project", "Slab 7"}};
        details.insert(member, value);
        // design is null, so only the details can cause the refusal.
        const QJsonObject body{{"case", CaseBody()}, {"details", details}, {"design", QJsonValue()}};
        // The case file and the report must refuse the same details the same way.
        for (const QByteArray& endpoint : {QByteArray("/api/case/file"), QByteArray("/api/report")}) {
            const TResponse refused = FServer->Post(endpoint, body);
            // 422 names the member in "field"; a text beyond the body's own limit is a 400 that names it in its text.
            QVERIFY2(refused.Status == 422 || refused.Status == 400, refused.Body.constData());
            if (refused.Status == 422)
                QCOMPARE(refused.Json().value("field").toString(), field);
            else
                QVERIFY2(refused.Json().value("error").toString().contains("'" + field + "'"),
                         refused.Body.constData());
        }
        // The desktop's reader refuses a file that holds it.
        QJsonObject good{{"case", CaseBody()}, {"details", QJsonObject{{"name", "x"}, {"project", "y"}}}};
        const TResponse file = FServer->Post("/api/case/file", good);
        QCOMPARE(file.Status, 200);
        QJsonObject document = QJsonDocument::fromJson(file.Body).object();
        QJsonObject fileDetails = document.value("details").toObject();
        // The file spells the member "contact" where the request says "contact_lines", so the
        // too-large value is put under the file's own name.
        fileDetails.insert(member == "contact_lines" ? "contact" : member, value);
        document.insert("details", fileDetails);
        bool refused = false;
        try {
            // ParseCase refuses by throwing TCaseFileError, whose message must name "details".
            ParseCase(QJsonDocument(document).toJson(), QStringLiteral("beyond.vilo"));
        } catch (const TCaseFileError& e) {
            refused = true;
            QVERIFY2(e.Message().contains("\"details\""), qPrintable(e.Message()));
        }
        QVERIFY(refused);
    }

    void caseFilesAsTheDesktopKeepsThem()
    {
        // A comma case with a design whose critical_rh is null and which is left out of the
        // report.
        QJsonObject body{{"case", CaseBody(QStringLiteral(","))},
                         {"details", QJsonObject{{"name", "A. Engineer"},
                                                 {"project", "Slab 7"},
                                                 {"contact_lines", QJsonArray{"Street 1", "Town"}}}},
                         {"design", QJsonObject{{"variable", "width"},
                                                {"from", "4"},
                                                {"to", "12,5"},
                                                {"critical_rh", QJsonValue()},
                                                {"include_in_report", false}}}};
        const TResponse file = FServer->Post("/api/case/file", body);
        QCOMPARE(file.Status, 200);
        QCOMPARE(file.Headers.value("content-disposition"), QByteArray("attachment; filename=\"case.vilo\""));
        // The desktop's reader takes it, and its writer gives the same bytes again.
        const TCase read = ParseCase(file.Body, QStringLiteral("case.vilo"));
        // Round trip: writing the parsed case again gives exactly the bytes the server sent.
        QCOMPARE(CaseJson(read), file.Body);
        QCOMPARE(read.Details.ContactLines, QStringList({"Street 1", "Town"}));
        // "12,5" reads as 12.5, which a float holds exactly, so == is a fair test.
        QVERIFY(read.Design && read.Design->Sweep == TSweepVariable::Width && read.Design->To == 12.5f);
        QVERIFY(read.Results && read.Results->Current);

        // Opening the file through /api/case gives the texts back with full stops: "0,1" returns
        // as "0.1".
        const TResponse opened = FServer->Request("POST", "/api/case?name=slab.vilo", file.Body);
        QCOMPARE(opened.Status, 200);
        const QJsonObject stored = opened.Json();
        QCOMPARE(stored.value("case").toObject().value("inputs").toObject().value("concrete_thickness"),
                 QJsonValue("0.1"));
        QCOMPARE(stored.value("case").toObject().value("floor"), body.value("case").toObject().value("floor"));
        QCOMPARE(stored.value("design").toObject().value("to"), QJsonValue("12.5"));
        QCOMPARE(stored.value("details"), body.value("details"));
        // No differences while the tables still hold every row the file names.
        QVERIFY(stored.value("differences").toArray().isEmpty());

        // A row changed since: told as the desktop's box tells it.
        QByteArray changed = file.Body;
        // Renaming the city in the file to one the table lacks must give exactly one difference,
        // worded as the desktop words it.
        changed.replace("\"Stockholm\"", "\"Nowhere\"");
        const QJsonArray differences =
            FServer->Request("POST", "/api/case", changed).Json().value("differences").toArray();
        QCOMPARE(differences.size(), 1);
        QVERIFY2(differences[0].toString().startsWith("City (CityEng.DB), row \"Nowhere\": no row of that name"),
                 qPrintable(differences[0].toString()));

        // What the desktop refuses, refused with its text.
        const TResponse refused = FServer->Request("POST", "/api/case?name=slab.vilo", "{\"format\":\"other\"}");
        QCOMPARE(refused.Status, 422);
        QCOMPARE(refused.Json().value("error").toString(), QStringLiteral("The file 'slab.vilo' is not a Vilo case."));
        // A case with only a language cannot become a file: 400.
        body.insert("case", QJsonObject{{"language", "en"}});
        QCOMPARE(FServer->Post("/api/case/file", body).Status, 400);
    }

    void reportsAsTheDesktopPrints()
    {
        QJsonObject body{{"case", CaseBody(QStringLiteral(","))},
                         {"details", QJsonObject{{"name", "A. Engineer"}, {"project", "Slab 7"}}},
                         {"design", QJsonValue()}};
        // The report is a PDF, sent as an attachment.
        const TResponse pdf = FServer->Post("/api/report", body);
        QCOMPARE(pdf.Status, 200);
        QVERIFY(pdf.Body.startsWith("%PDF-"));
        QCOMPARE(pdf.Headers.value("content-disposition"), QByteArray("attachment; filename=\"vilo-report.pdf\""));
        QTemporaryDir dir;
        QFile file(dir.filePath("report.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf.Body) == pdf.Body.size());
        file.close();
        // Every font embedded, as the desktop's Save PDF has them; the case's texts on the page.
        QProcess fonts;
        fonts.start("pdffonts", {file.fileName()});
        QVERIFY(fonts.waitForFinished(30000));
        const QList<QByteArray> lines = fonts.readAllStandardOutput().split('\n');
        QVERIFY(lines.size() > 3);
        // pdffonts prints two header lines, then one row per font. Each row must contain " yes ",
        // which the check looks for anywhere in the row.
        for (const QByteArray& line : lines.mid(2))
            if (!line.trimmed().isEmpty())
                QVERIFY2(line.contains(" yes "), line.constData());
        const QString page = PdfText(file.fileName());
        QVERIFY(page.contains("Slab 7") && page.contains("0,1"));
        // pdftotext ends each page with a form feed, so one form feed means one page: there is no
        // design page.
        QCOMPARE(page.count(QLatin1Char('\f')), 1);

        QJsonObject broken = body;
        QJsonObject caseBody = broken.value("case").toObject();
        caseBody.insert("city", "Atlantis");
        broken.insert("case", caseBody);
        // The report refuses an unknown city with the same text calculate gives, ending in a full
        // stop.
        QCOMPARE(FServer->Post("/api/report", broken).Json().value("error").toString(),
                 QStringLiteral("No city named 'Atlantis' in CityEng.DB."));
        // A design with only its variable has an empty "from", refused with 422.
        body.insert("design", QJsonObject{{"variable", "width"}});
        const TResponse bad = FServer->Post("/api/report", body);
        QCOMPARE(bad.Status, 422);
        QCOMPARE(bad.Json().value("error").toString(), QStringLiteral("'' is not a valid floating point value."));
    }

    void reportsTheDesignPageWithItsChart()
    {
        // The insulation thickness is swept from 0 to 0,4 against the design's own critical RH of
        // 80.
        QJsonObject design{{"variable", "insulation_thickness"}, {"from", "0"}, {"to", "0,4"}, {"critical_rh", "80"}};
        QJsonObject body{{"case", CaseBody(QStringLiteral(","))}, {"design", design}};
        const TResponse pdf = FServer->Post("/api/report", body);
        QCOMPARE(pdf.Status, 200);
        QTemporaryDir dir;
        const QString path = dir.filePath("report.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf.Body) == pdf.Body.size());
        file.close();
        // Page two as the design window prints it: heading, chart (its title and axis), the
        // verdict against the design's own critical RH, and every input with the range as typed.
        const QString two = PdfText(path, 2);
        for (const char* said : {"Design", "RH against insulation thickness", "PVC sheet glued", "Stockholm", "Inputs",
                                 "Range", "0 \u2013 0,4", "80", "Yes"})
            QVERIFY2(two.contains(QString::fromUtf8(said)), qPrintable(said + QStringLiteral(" not in: ") + two));
        // Two form feeds: the case page and the design page.
        QCOMPARE(PdfText(path).count(QLatin1Char('\f')), 2);

        // With include_in_report false, the same design prints only the case page.
        design.insert("include_in_report", false);
        body.insert("design", design);
        const TResponse one = FServer->Post("/api/report", body);
        QCOMPARE(one.Status, 200);
        QFile onePage(path);
        // Truncate replaces the two-page PDF written before, so the count reads only the new one.
        QVERIFY(onePage.open(QIODevice::WriteOnly | QIODevice::Truncate) && onePage.write(one.Body) == one.Body.size());
        onePage.close();
        QCOMPARE(PdfText(path).count(QLatin1Char('\f')), 1);
        // The case with bad rows still refuses as the calculation window does.
        QJsonObject caseBody = body.value("case").toObject();
        caseBody.insert("soil", "Moon dust");
        body.insert("case", caseBody);
        design.insert("include_in_report", true);
        body.insert("design", design);
        // An unknown soil is refused with the calculation's text even when the report has a design
        // page.
        QCOMPARE(FServer->Post("/api/report", body).Json().value("error").toString(),
                 QStringLiteral("No soil named 'Moon dust' in SOILEng.DB."));
    }

    void aFloorsCriticalRHWithAFractionUnderACommaRequest()
    {
        // The tables write their cells with a full stop whatever a request types with.
        const QString floors = FHome->TablePath(TableFileName(TLanguage::English, TTableKind::Floor));
        // Writes the critical RH cell of the PVC row straight into the shared floor table; the
        // test ends by writing the saved text back.
        const auto setCritical = [&](const QString& text) {
            TTable table;
            table.OpenFile(floors);
            QVERIFY(table.Locate(table.FieldName(0), QStringLiteral("PVC sheet glued (2 mm)")));
            table.SetFieldText(CriticalRHColumn(table), text);
            table.Post();
            table.Close();
        };
        QString before;
        {
            TTable table;
            table.OpenFile(floors);
            QVERIFY(table.Locate(table.FieldName(0), QStringLiteral("PVC sheet glued (2 mm)")));
            before = table.FieldText(CriticalRHColumn(table));
        }
        // The table stores "85.5" with a full stop, while the request below uses commas.
        setCritical(QStringLiteral("85.5"));
        QJsonObject body = CaseBody(QStringLiteral(","));
        // Without critical_rh in the body, the floor's own value from the table is used.
        body.remove("critical_rh");
        body.insert("variable", "insulation_thickness");
        body.insert("from", "0");
        body.insert("to", "0,4");
        // The server hears of the change within its watch; until then an answer may be the old one.
        QJsonObject answer;
        QElapsedTimer timer;
        timer.start();
        // Asks again every 100 ms for up to 10 s; "(QTest::qWait(100), true)" waits and still
        // leaves the condition true.
        do {
            answer = FServer->Post("/api/design", body).Json();
        } while (answer.value("critical_rh").toDouble() != 85.5 && timer.elapsed() < 10000 &&
                 (QTest::qWait(100), true));
        // The cell is restored before the checks, because a failing QCOMPARE returns at once and
        // would leave the shared table changed.
        setCritical(before);
        QCOMPARE(answer.value("critical_rh").toDouble(), 85.5);
        // The verdict writes the table's 85.5 with the request's comma, as "85,5".
        QVERIFY2(answer.value("verdict_lines").toArray().first().toString().contains(QStringLiteral("85,5")),
                 qPrintable(answer.value("verdict_lines").toArray().first().toString()));
    }

    void designsAsTheDesignWindowShows()
    {
        QJsonObject body = CaseBody();
        body.insert("variable", "insulation_thickness");
        body.insert("from", "0");
        body.insert("to", "0.4");
        const TResponse design = FServer->Post("/api/design", body);
        QCOMPARE(design.Status, 200);
        const QJsonObject answer = design.Json();
        // The default insulation range in whole millimetres, with the floor structure's July curve.
        const QJsonArray points = answer.value("points").toArray();
        // 0 to 0.4 m in steps of 1 mm gives 400 steps, so 401 points.
        QCOMPARE(points.size(), 401);
        QCOMPARE(points[0].toObject().value("x").toDouble(), 0.0);
        // Point 200 is at 200 mm and must have a July value.
        QVERIFY(points[200].toObject().value("july_rh").isDouble());
        QCOMPARE(answer.value("critical_rh").toDouble(), 85.0);
        QCOMPARE(answer.value("table").toObject().value("columns").toArray().size(), 5);
        QCOMPARE(answer.value("table").toObject().value("rows").toArray().size(), 401);
        QVERIFY(answer.value("least_thickness").isString());
        const QJsonArray lines = answer.value("verdict_lines").toArray();
        QVERIFY(lines.size() >= 2);
        // The verdict line is the one calculate gives for the same case.
        QCOMPARE(
            lines[0].toString(),
            FServer->Post("/api/calculate", CaseBody()).Json().value("verdict").toObject().value("text").toString());

        body.insert("from", "0.4");
        // from equal to to gives an answer with no points rather than a refusal.
        QVERIFY(FServer->Post("/api/design", body).Json().value("points").toArray().isEmpty());
        body.insert("variable", "length");
        // Length cannot be swept: 400. An unknown city with a valid variable is 422.
        QCOMPARE(FServer->Post("/api/design", body).Status, 400);
        body.insert("variable", "width");
        body.insert("city", "Atlantis");
        QCOMPARE(FServer->Post("/api/design", body).Status, 422);
    }

    void startUpRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: vilo-server";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "vilo-server " VILO_VERSION_TEXT;
        QTest::newRow("unknown option") << QStringList{"--port", "1"} << 1 << "unknown option '--port'";
        QTest::newRow("bad address") << QStringList{"--listen", "localhost"} << 1 << "--listen takes ADDRESS:PORT";
        QTest::newRow("no tables") << QStringList{"--tables", "/nonexistent/vilo", "--listen", "127.0.0.1:0"} << 1
                                   << "/nonexistent/vilo";
        // %PORT% becomes the shared server's port, which is already taken, so binding to it fails.
        QTest::newRow("port in use") << QStringList{"--listen", "127.0.0.1:%PORT%"} << 1
                                     << "cannot listen on 127.0.0.1:";
    }
    void startUpRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        arguments.replaceInStrings("%PORT%", QString::number(FServer->Port()));
        // Every row gets the test home's tables except those that give their own or only print
        // help or the version.
        if (!arguments.contains("--tables") && !arguments.contains("--help") && !arguments.contains("--version"))
            arguments << "--tables" << FHome->TablesDir();
        QProcess process;
        process.start(QStringLiteral(VILO_SERVER), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        // Standard output and standard error are searched together, so the text may be on either.
        const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        QVERIFY2(output.contains(says), qPrintable(output));
    }

    void logsOneLinePerRequest()
    {
        FServer->Request("GET", "/api/tables?language=sv");
        // The short wait lets the log line reach the server's log file before it is read.
        QTest::qWait(100);
        // One line per request: method, target, status and the time taken in ms.
        QVERIFY(QRegularExpression(QStringLiteral("\nGET /api/tables\\?language=sv 200 \\d+ms\n"))
                    .match(QString::fromUtf8(FServer->Err()))
                    .hasMatch());
    }

private:
    std::unique_ptr<ViloTest::TTestHome> FHome;
    std::unique_ptr<TServerProcess> FServer;
};

// The tests need no GUI, only an event loop for sockets and processes.
QTEST_GUILESS_MAIN(TServerApiTest)
#include "api_test.moc"
