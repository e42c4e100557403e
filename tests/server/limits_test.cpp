// The transport's limits and manners, each at its edge: bodies and their lengths, nesting,
// texts, request heads, deadlines that trickling bytes cannot stretch, HEAD, the end of a
// connection, pipelining, a half-closed client, the number of connections, and the log.
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

#include <sys/socket.h>

#include <memory>
#include <vector>

#include "server/ServerTestSupport.h"
#include "support/TestHome.h"

using namespace ServerTest;

namespace {

// Starts one server process with short idle, head and body deadlines, and feeds it raw bytes to
// hold each transport limit to its edge. Requests go either through the support's SendRaw or
// through TConnection sockets that read until the server closes. limits() runs the table from
// limits_data() and checks the status, the OpenAPI contract, the nosniff header, the error text
// and, for early refusals, the close. The other slots cover split heads, pipelined order, HEAD
// against GET, closing, trickled deadlines, log escaping and the connection cap. Only the last
// slot starts its own server.
QByteArray Post(const QByteArray& Body)
{
    return "POST /api/calculate HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(Body.size()) + "\r\n\r\n" + Body;
}

// The outer object counts as one level, so Depth - 1 bracket pairs make Depth in all: Nested(3)
// gives {"a":[[]]}.
QByteArray Nested(int Depth)
{
    return "{\"a\":" + QByteArray(Depth - 1, '[') + QByteArray(Depth - 1, ']') + "}";
}

// A complete calculate body in which only the width varies, so the width text alone decides the
// answer. Width goes into a JSON string unescaped, so it must hold no quote or backslash.
QByteArray WithWidth(const QByteArray& Width)
{
    return "{\"language\":\"en\",\"decimal_separator\":\".\",\"inputs\":{\"indoor_temp\":\"20\",\"moisture_"
           "supplement\":"
           "\"3\",\"length\":\"10\",\"width\":\"" +
           Width +
           "\",\"concrete_thickness\":\"0.1\",\"insulation_thickness\":\"0.2\"},\"floor_structure\":false,"
           "\"vapour_barrier\":false,\"city\":\"Stockholm\",\"concrete\":\"Concrete w/c 0.40\",\"insulation\":"
           "\"EPS 80 (expanded polystyrene)\",\"soil\":\"Clay or silt\",\"floor\":null}";
}

// One chunk, its size in hex, then the zero-length chunk that ends the body: a 26-byte body gives
// "1a\r\n" + body + "\r\n0\r\n\r\n".
QByteArray Chunked(const QByteArray& Body)
{
    return QByteArray::number(Body.size(), 16) + "\r\n" + Body + "\r\n0\r\n\r\n";
}

// A connection of the test's own, read until the server closes it or TimeoutMs pass.
struct TConnection {
    explicit TConnection(quint16 Port)
    {
        Socket.connectToHost(QStringLiteral("127.0.0.1"), Port);
        Socket.waitForConnected(5000);
    }
    void Send(const QByteArray& Bytes)
    {
        Socket.write(Bytes);
        Socket.waitForBytesWritten(5000);
    }
    // Everything until the close; Closed says whether it came.
    QByteArray ReadToClose(int TimeoutMs, bool* Closed = nullptr)
    {
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        bool closed = false;
        // Polls in 20 ms waits so the deadline is checked often. readAll comes before the state
        // check, so bytes that arrived just before the close are kept; the readAll after the loop
        // takes whatever is left once time runs out.
        while (timer.elapsed() < TimeoutMs) {
            bytes += Socket.readAll();
            if (Socket.state() != QAbstractSocket::ConnectedState) {
                closed = true;
                break;
            }
            Socket.waitForReadyRead(20);
        }
        bytes += Socket.readAll();
        if (Closed)
            *Closed = closed;
        return bytes;
    }
    // Used only through blocking waits, so no event loop is needed.
    QTcpSocket Socket;
};

}  // namespace

class TServerLimitsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FHome = std::make_unique<ViloTest::TTestHome>();
        // The 2 s idle, 2 s head and 3 s body deadlines given here are the ones
        // deadlinesThatTricklingCannotStretch and theEndOfAConnection time against.
        FServer = std::make_unique<TServerProcess>(
            FHome->TablesDir(), QStringList{"--idle-seconds", "2", "--head-seconds", "2", "--body-seconds", "3"});
        // A port of 0 means the server did not come up; its error output is shown.
        QVERIFY2(FServer->Port() != 0, FServer->Err().constData());
    }
    void cleanupTestCase()
    {
        // The server is reset before the home, so the process is gone before its tables directory
        // is.
        FServer.reset();
        FHome.reset();
    }

    void limits_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Two braces plus 1 MiB - 2 spaces make exactly 1 048 576 bytes of valid JSON. That passes
        // the size check and fails only on the missing language member; one more space makes 1 048
        // 577 and gets 413.
        const QByteArray padded = "{" + QByteArray(1024 * 1024 - 2, ' ') + "}";
        const QByteArray head = "POST /api/calculate HTTP/1.1\r\nHost: x\r\n";
        QTest::newRow("body of 1 MiB") << Post(padded) << 400 << "The member 'language' is missing";
        QTest::newRow("body over 1 MiB") << Post(padded + ' ') << 413 << "larger than 1 MiB";
        // Only the declared length is too large, and the body is two bytes, so the 413 must come
        // from the header before any body is read.
        QTest::newRow("only its length over 1 MiB")
            << QByteArray(head + "Content-Length: 1048577\r\n\r\n{}") << 413 << "larger than 1 MiB";
        QTest::newRow("nested 64 deep") << Post(Nested(64)) << 400 << "The member 'language' is missing";
        // 64 levels pass the depth check; the 65th is refused before the members are looked at.
        QTest::newRow("nested 65 deep") << Post(Nested(65)) << 400 << "nested deeper than 64";
        QTest::newRow("brackets in a text do not nest")
            << Post("{\"a\":\"" + QByteArray(100, '[') + "\"}") << 400 << "The member 'language' is missing";
        // 999 zeros and an 8 are 1000 characters that still parse as a number, so the calculation
        // succeeds. 1001 nines are refused for length before any number is read.
        QTest::newRow("text of 1000") << Post(WithWidth(QByteArray(999, '0') + '8')) << 200 << "";
        QTest::newRow("text of 1001") << Post(WithWidth(QByteArray(1001, '9'))) << 400
                                      << "The member 'inputs.width' is longer than 1000 characters";
        // 1000 two-byte sequences are 2000 bytes but 1000 characters, so passing the length check
        // shows that characters are counted, not bytes. The text then fails only as a number,
        // hence 422.
        QTest::newRow("1000 letters beyond the byte count")
            << Post(WithWidth(QByteArray("\xc3\xa4").repeated(1000))) << 422 << "is not a valid floating point value";
        QTest::newRow("member name of 1001")
            << Post("{\"" + QByteArray(1001, 'k') + "\":1}") << 400 << "is longer than 1000 characters";
        QTest::newRow("head over 16 KiB")
            << QByteArray("GET /api/tables HTTP/1.1\r\nX-Filler: " + QByteArray(17 * 1024, 'x') + "\r\n\r\n") << 431
            << "head is longer";
        QTest::newRow("chunked body") << QByteArray(head + "Transfer-Encoding: chunked\r\n\r\n" +
                                                    Chunked(WithWidth("8")))
                                      << 200 << "";
        QTest::newRow("chunked body over 1 MiB")
            << QByteArray(head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(padded + ' ')) << 413
            << "larger than 1 MiB";
        QTest::newRow("length not a number")
            << QByteArray(head + "Content-Length: -5\r\n\r\n") << 400 << "not valid HTTP";
        // Two parsers on the way must never read two bodies out of one stream.
        QTest::newRow("a large length, then none, a case in front of the padding")
            << QByteArray(head + "Content-Length: 51380224\r\nContent-Length: 0\r\n\r\n" + WithWidth("8")) << 400
            << "not valid HTTP";
        QTest::newRow("no length, then a large one")
            << QByteArray(head + "Content-Length: 0\r\nContent-Length: 51380224\r\n\r\n" + WithWidth("8")) << 400
            << "not valid HTTP";
        const QByteArray body = WithWidth("8");
        const QByteArray length = QByteArray::number(body.size());
        // Even an identical length, repeated as two headers or as one comma list, is refused with
        // its own message.
        QTest::newRow("the same length twice")
            << QByteArray(head + "Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n\r\n" + body)
            << 400 << "more than one Content-Length";
        QTest::newRow("a length listed twice")
            << QByteArray(head + "Content-Length: " + length + ", " + length + "\r\n\r\n" + body) << 400
            << "more than one Content-Length";
        QTest::newRow("a length beside chunked")
            << QByteArray(head + "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(body))
            << 400 << "not valid HTTP";
        QTest::newRow("chunked beside a length")
            << QByteArray(head + "Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n\r\n" + Chunked(body))
            << 400 << "not valid HTTP";
        QTest::newRow("a coding other than chunked")
            << QByteArray(head + "Transfer-Encoding: gzip\r\n\r\n" + body) << 400 << "not chunked";
    }
    void limits()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        QFETCH(QString, error);
        const TResponse response = FServer->SendRaw(raw);
        QCOMPARE(response.Status, status);
        // Every answer, refusals included, must match the OpenAPI description of the calculate
        // route in status, content type and body.
        const QString problem = OpenApi::Check("POST", "/api/calculate", response.Status,
                                               response.Headers.value("content-type"), response.Body);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(response.Headers.value("x-content-type-options"), QByteArray("nosniff"));
        // An empty error column means only the status and the contract are judged.
        if (!error.isEmpty())
            QVERIFY2(response.Json().value("error").toString().contains(error), response.Body.constData());
        // A request refused before its body is read ends its connection.
        if (status == 413 || (status == 400 && error.contains("HTTP")))
            QCOMPARE(response.Headers.value("connection"), QByteArray("close"));
    }

    void headsInPiecesAndInOneWrite()
    {
        // The blank line that ends a head may come split over arrivals; a long head the same.
        const auto send = [&](const QList<QByteArray>& pieces) {
            TConnection connection(FServer->Port());
            for (const QByteArray& piece : pieces) {
                connection.Send(piece);
                QTest::qWait(50);
            }
            return connection.ReadToClose(1500);
        };
        const QByteArray get = "GET /api/openapi.json HTTP/1.1\r\nHost: x\r\n";
        // The three splits put the break after the final CR, before the final CR LF, and, with
        // get.chopped(1) dropping the last LF, across "\n\r" so the ending spans three arrivals.
        for (const QList<QByteArray>& pieces : {QList<QByteArray>{get + "\r", "\n"}, QList<QByteArray>{get, "\r\n"},
                                                QList<QByteArray>{get.chopped(1), "\n\r", "\n"}})
            QVERIFY2(send(pieces).startsWith("HTTP/1.1 200 "), pieces.join("|").constData());
        // Lines end in CR LF only: a parser that took a bare LF would read heads that others do not.
        const auto bareLineFeeds = [&] {
            TConnection connection(FServer->Port());
            connection.Send("GET /api/openapi.json HTTP/1.1\n\n");
            // 4 s is past the 2 s head deadline, so the read ends however the server ends it; only
            // the first status line is judged.
            return connection.ReadToClose(4000);
        };
        QVERIFY(bareLineFeeds().startsWith("HTTP/1.1 400 "));
        // Seventeen 1 KiB pieces, each small alone, pass 16 KiB only when added up, so the limit
        // must count the head as it accumulates across arrivals.
        QList<QByteArray> longHead{"GET /api/tables HTTP/1.1\r\nX-Filler: "};
        for (int i = 0; i < 17; ++i)
            longHead << QByteArray(1024, 'x');
        QVERIFY(send(longHead).startsWith("HTTP/1.1 431 "));
    }

    void answersLeaveInRequestOrder()
    {
        // Pipelined in one write: answered one after the other, in their order, the slow
        // calculation before the quick document.
        TConnection connection(FServer->Port());
        // Four requests in one write. Only the last asks to close, so the read ends once all four
        // are answered.
        connection.Send(Post(WithWidth("8")) + "GET /api/openapi.json HTTP/1.1\r\nHost: x\r\n\r\n" +
                        "HEAD /api/openapi.json HTTP/1.1\r\nHost: x\r\n\r\n" +
                        "GET /api/tables?language=sv HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        bool closed = false;
        QByteArray bytes = connection.ReadToClose(5000, &closed);
        QVERIFY(closed);
        TResponse calculate, document, head, tables;
        // Each ParseResponse returns the bytes it used, which are removed so the next parse starts
        // at the next answer. The HEAD answer is parsed with true, as its content-length is
        // followed by no body.
        bytes.remove(0, ParseResponse(bytes, calculate));
        bytes.remove(0, ParseResponse(bytes, document));
        bytes.remove(0, ParseResponse(bytes, head, true));
        const qsizetype last = ParseResponse(bytes, tables);
        QCOMPARE(calculate.Status, 200);
        QVERIFY(calculate.Json().contains("results"));
        QCOMPARE(document.Status, 200);
        QVERIFY(document.Json().contains("openapi"));
        // HEAD: the GET's headers, its length, no body, and the next answer in step.
        QCOMPARE(head.Status, 200);
        QCOMPARE(head.Headers.value("content-length"), QByteArray::number(document.Body.size()));
        QCOMPARE(tables.Status, 200);
        QCOMPARE(tables.Json().value("language").toString(), QStringLiteral("sv"));
        // Nothing may follow the fourth answer; a body sent after the HEAD answer would shift
        // every later answer and fail here or before.
        QCOMPARE(last, bytes.size());

        // A request behind an event stream waits for the stream: the stream's head comes first.
        TConnection streamFirst(FServer->Port());
        streamFirst.Send(
            "GET /api/events?language=en HTTP/1.1\r\nHost: x\r\n\r\n"
            "GET /api/openapi.json HTTP/1.1\r\nHost: x\r\n\r\n");
        // The stream stays open, so this read ends at 500 ms. The openapi GET behind it must get
        // no answer while the stream holds the connection.
        const QByteArray stream = streamFirst.ReadToClose(500);
        QVERIFY2(stream.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream"), stream.left(200).constData());
        QVERIFY(!stream.contains("openapi"));
    }

    void headWorksOnEveryGetRoute_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("page") << QByteArray("/") << 200;
        QTest::newRow("document") << QByteArray("/api/openapi.json") << 200;
        QTest::newRow("tables") << QByteArray("/api/tables?language=sv") << 200;
        QTest::newRow("bad language") << QByteArray("/api/tables?language=de") << 400;
        QTest::newRow("unknown") << QByteArray("/nothing") << 404;
        QTest::newRow("a POST route") << QByteArray("/api/calculate") << 405;
    }
    void headWorksOnEveryGetRoute()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        TConnection connection(FServer->Port());
        // HEAD and then GET for the same target on one connection; the GET's Connection: close
        // ends the read.
        connection.Send("HEAD " + target + " HTTP/1.1\r\nHost: x\r\n\r\n" + "GET " + target +
                        " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray bytes = connection.ReadToClose(5000);
        TResponse head, get;
        bytes.remove(0, ParseResponse(bytes, head, true));
        QVERIFY(ParseResponse(bytes, get) > 0);
        QCOMPARE(head.Status, status);
        // A GET to the calculate route gets the same 405 as the HEAD, since that route takes only
        // POST.
        QCOMPARE(get.Status, target == "/api/calculate" ? 405 : status);
        // The HEAD's content-length must equal the length of the GET's body, error answers
        // included.
        QCOMPARE(head.Headers.value("content-length"), QByteArray::number(get.Body.size()));
        QCOMPARE(head.Headers.value("content-type"), get.Headers.value("content-type"));
        if (target == "/api/calculate")
            QCOMPARE(head.Headers.value("allow"), QByteArray("POST"));
    }

    void theEndOfAConnection_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("halfClose");
        QTest::newRow("Connection: close")
            << QByteArray("GET /api/openapi.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") << false;
        QTest::newRow("HTTP/1.0") << QByteArray("GET /api/openapi.json HTTP/1.0\r\n\r\n") << false;
        QTest::newRow("HTTP/1.0 asking to keep it") << QByteArray(
                                                           "GET /api/openapi.json HTTP/1.0\r\nConnection: "
                                                           "keep-alive\r\n\r\n")
                                                    << false;
        // Half-close rows shut the write side after the request, so the server meets end of stream
        // with the request already in hand; the answer must still come whole.
        QTest::newRow("a client that half-closes after its request") << Post(WithWidth("8")) << true;
        QTest::newRow("half-closed after HTTP/1.0")
            << QByteArray("GET /api/tables?language=en HTTP/1.0\r\n\r\n") << true;
    }
    void theEndOfAConnection()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, halfClose);
        TConnection connection(FServer->Port());
        connection.Send(raw);
        if (halfClose)
            ::shutdown(int(connection.Socket.socketDescriptor()), SHUT_WR);
        QElapsedTimer timer;
        timer.start();
        bool closed = false;
        const QByteArray bytes = connection.ReadToClose(5000, &closed);
        // Closed at once after the whole answer, not after the idle time.
        QVERIFY(closed);
        // 1.5 s is below the 2 s idle time, so the close must follow the answer and not the idle
        // deadline.
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        TResponse response;
        // The whole read must parse as exactly one answer, with nothing after it.
        QCOMPARE(ParseResponse(bytes, response), bytes.size());
        QCOMPARE(response.Status, 200);
        QVERIFY(!response.Body.isEmpty());
        // After a half-close, no Connection header is demanded.
        if (!halfClose)
            QCOMPARE(response.Headers.value("connection"), QByteArray("close"));
    }

    void deadlinesThatTricklingCannotStretch()
    {
        // Head and body deadlines are 2 s and 3 s here, the idle time 2 s.
        struct TCase {
            QByteArray First;
            QByteArray Trickle;  // one byte of it every 300 ms
            int Status;          // 0: closed without an answer
            int AtLeastMs, AtMostMs;
        };
        // Case 1 trickles a 100-byte header and case 2 a 100-byte body; at 300 ms per byte either
        // would take 30 s. So the 2 s head deadline must give 408 at 1.8–3 s, and the 3 s body
        // deadline 408 at 2.8–4 s. Case 3 sends nothing and must be closed silently at the 2 s
        // idle time.
        const std::vector<TCase> cases{
            {"GET /api/tables HTTP/1.1\r\nHost: x\r\nX-Slow: ", QByteArray(100, 'a'), 408, 1800, 3000},
            {"POST /api/calculate HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n", QByteArray(100, ' '), 408, 2800,
             4000},
            {"", "", 0, 1800, 3000},  // nothing at all: closed silently at the idle time
        };
        std::vector<std::unique_ptr<TConnection>> connections;
        std::vector<QByteArray> received(cases.size());
        std::vector<qint64> closedAt(cases.size(), -1);
        // All three connections send their first bytes before the timer starts, so their deadlines
        // run side by side; the 6 s loop outlasts all of them.
        for (const TCase& c : cases) {
            connections.push_back(std::make_unique<TConnection>(FServer->Port()));
            connections.back()->Send(c.First);
        }
        QElapsedTimer timer;
        timer.start();
        qint64 nextByte = 300;
        int sent = 0;
        while (timer.elapsed() < 6000) {
            if (timer.elapsed() >= nextByte) {
                // Every 300 ms each connection still open gets its next byte; sent counts ticks
                // shared by all cases, and the empty Trickle never writes.
                for (std::size_t i = 0; i < cases.size(); ++i)
                    if (sent < cases[i].Trickle.size() && closedAt[i] < 0)
                        connections[i]->Socket.write(cases[i].Trickle.mid(sent, 1));
                ++sent;
                nextByte += 300;
            }
            for (std::size_t i = 0; i < cases.size(); ++i) {
                QTcpSocket& socket = connections[i]->Socket;
                // Only a 5 ms wait per socket, so each pass takes a few tens of ms and a close is
                // timed closely.
                socket.waitForReadyRead(5);
                received[i] += socket.readAll();
                if (closedAt[i] < 0 && socket.state() != QAbstractSocket::ConnectedState)
                    closedAt[i] = timer.elapsed();
            }
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            TResponse response;
            ParseResponse(received[i], response);
            QCOMPARE(response.Status, cases[i].Status);
            // closedAt stays -1 for a connection that never closed, which fails the lower bound.
            QVERIFY2(closedAt[i] >= cases[i].AtLeastMs && closedAt[i] <= cases[i].AtMostMs,
                     qPrintable(QStringLiteral("case %1 closed at %2 ms").arg(i).arg(closedAt[i])));
        }
    }

    void theLogEscapesWhatClientsSend()
    {
        // The four requests are escape codes sent percent-encoded in a query, which must be logged
        // as sent; a raw escape byte inside the method, which cannot be parsed and is logged as "-
        // -"; raw non-ASCII and 0x7f bytes in a path; and a query member whose value must be
        // masked.
        FServer->SendRaw("GET /api/openapi.json?x=%1b[31m%0d HTTP/1.1\r\nHost: x\r\n\r\n");
        FServer->SendRaw("GE\x1b[31mT / HTTP/1.1\r\nHost: x\r\n\r\n");
        FServer->SendRaw("GET /assets/\xc3\xa4\x7f HTTP/1.1\r\nHost: x\r\n\r\n");
        FServer->SendRaw("GET /api/openapi.json?pass%77ord=hunter2&x=1 HTTP/1.1\r\nHost: x\r\n\r\n");
        // Gives the server time to write its log lines before Err is read.
        QTest::qWait(200);
        const QByteArray log = FServer->Err();
        // No raw escape, CR, 0x7f or the first byte of the path's non-ASCII pair may appear
        // anywhere in the log.
        QVERIFY2(!log.contains('\x1b') && !log.contains('\r') && !log.contains('\x7f') && !log.contains("\xc3"),
                 log.constData());
        QVERIFY2(log.contains("GET /api/openapi.json?x=%1b[31m%0d 200 "), log.constData());
        QVERIFY2(log.contains("\n- - 400 "), log.constData());
        // The masked member's value never appears; the log shows *** in its place and keeps the
        // rest of the query.
        QVERIFY2(!log.contains("hunter2") && log.contains("GET /api/openapi.json?pass%77ord=***&x=1 200 "),
                 log.constData());
        // Any line containing "GE" must begin with "GET ", so no piece of the broken method
        // reaches the log.
        for (const QByteArray& line : log.split('\n'))
            QVERIFY2(!line.contains("GE") || line.startsWith("GET "), line.constData());
    }

    void connectionsBeyondTheLimitAreToldToComeBack()
    {
        ViloTest::TTestHome home;
        // A server of its own with room for 10 connections, so the shared server's connections do
        // not count against the cap.
        TServerProcess server(home.TablesDir(), {"--max-connections", "10"});
        QVERIFY(server.Port() != 0);
        std::vector<std::unique_ptr<TConnection>> open;
        for (int i = 0; i < 10; ++i)
            open.push_back(std::make_unique<TConnection>(server.Port()));
        // Lets the server accept all ten before the eleventh arrives.
        QTest::qWait(100);
        // The eleventh hears why and when to come back, and is not reset.
        const TResponse refused = server.SendRaw("GET /api/openapi.json HTTP/1.1\r\nHost: x\r\n\r\n");
        QCOMPARE(refused.Status, 503);
        QCOMPARE(refused.Headers.value("retry-after"), QByteArray("1"));
        QVERIFY(refused.Json().value("error").toString().contains("try again"));
        // The open ones are answered all the same; once one is gone, a new one is taken.
        for (auto& connection : open) {
            connection->Send("GET /api/openapi.json HTTP/1.1\r\nHost: x\r\n\r\n");
            QByteArray bytes;
            TResponse response;
            QElapsedTimer timer;
            timer.start();
            // ParseResponse returns 0 until a whole answer is there, so this reads until one full
            // answer parses or 5 s pass.
            while (ParseResponse(bytes, response) == 0 && timer.elapsed() < 5000) {
                connection->Socket.waitForReadyRead(50);
                bytes += connection->Socket.readAll();
            }
            QCOMPARE(response.Status, 200);
        }
        // Closing one of the ten frees a place; 200 ms lets the server see it go.
        open.pop_back();
        QTest::qWait(200);
        QCOMPARE(server.Request("GET", "/api/openapi.json").Status, 200);
        // Event streams are counted apart: open pages never take the request connections.
        open.clear();
        // Once the server has seen them go, there is room again.
        QElapsedTimer room;
        room.start();
        // Retried until a 200 or 5 s, since the server notices the closed connections only as they
        // come in.
        while (server.SendRaw("GET /api/openapi.json HTTP/1.1\r\nHost: x\r\n\r\n").Status != 200 &&
               room.elapsed() < 5000)
            QTest::qWait(20);
        std::vector<std::unique_ptr<TEventStream>> pages;
        // Twelve streams, more than the cap of 10, must all open, and a plain request must still
        // get 200 beside them.
        for (int i = 0; i < 12; ++i) {
            pages.push_back(std::make_unique<TEventStream>(server.Port(), "/api/events?language=en"));
            QVERIFY2(pages.back()->Head().Status == 200, qPrintable(QString::number(i)));
        }
        QCOMPARE(server.Request("GET", "/api/openapi.json").Status, 200);
    }

private:
    // Shared by every slot but connectionsBeyondTheLimitAreToldToComeBack; both are made in
    // initTestCase and released in cleanupTestCase.
    std::unique_ptr<ViloTest::TTestHome> FHome;
    std::unique_ptr<TServerProcess> FServer;
};

QTEST_GUILESS_MAIN(TServerLimitsTest)
#include "limits_test.moc"
