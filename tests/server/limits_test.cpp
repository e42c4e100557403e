// The contract's limits, each at its edge: bodies, nesting, texts, request heads, bodies
// without a length, idle connections and the number of open connections.
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

#include "server/ServerTestSupport.h"
#include "support/TestHome.h"

using namespace ServerTest;

namespace {

QByteArray Post(const QByteArray& Body)
{
    return "POST /api/calculate HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(Body.size()) + "\r\n\r\n" + Body;
}

QByteArray Nested(int Depth)
{
    return "{\"a\":" + QByteArray(Depth - 1, '[') + QByteArray(Depth - 1, ']') + "}";
}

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

}  // namespace

class TServerLimitsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FHome = std::make_unique<ViloTest::TTestHome>();
        FServer = std::make_unique<TServerProcess>(FHome->TablesDir(), QStringList{"--idle-seconds", "2"});
        QVERIFY2(FServer->Port() != 0, FServer->Err().constData());
    }
    void cleanupTestCase()
    {
        FServer.reset();
        FHome.reset();
    }

    void limits_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QByteArray padded = "{" + QByteArray(1024 * 1024 - 2, ' ') + "}";
        QTest::newRow("body of 1 MiB") << Post(padded) << 400 << "The member 'language' is missing";
        QTest::newRow("body over 1 MiB") << Post(padded + ' ') << 413 << "larger than 1 MiB";
        QTest::newRow("only its length over 1 MiB")
            << QByteArray("POST /api/calculate HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577\r\n\r\n{}") << 413
            << "larger than 1 MiB";
        QTest::newRow("nested 64 deep") << Post(Nested(64)) << 400 << "The member 'language' is missing";
        QTest::newRow("nested 65 deep") << Post(Nested(65)) << 400 << "nested deeper than 64";
        QTest::newRow("brackets in a text do not nest")
            << Post("{\"a\":\"" + QByteArray(100, '[') + "\"}") << 400 << "The member 'language' is missing";
        QTest::newRow("text of 1000") << Post(WithWidth(QByteArray(999, '0') + '8')) << 200 << "";
        QTest::newRow("text of 1001") << Post(WithWidth(QByteArray(1001, '9'))) << 400
                                      << "The member 'inputs.width' is longer than 1000 characters";
        QTest::newRow("1000 letters beyond the byte count")
            << Post(WithWidth(QByteArray("\xc3\xa4").repeated(1000))) << 422 << "is not a valid floating point value";
        QTest::newRow("member name of 1001")
            << Post("{\"" + QByteArray(1001, 'k') + "\":1}") << 400 << "is longer than 1000 characters";
        QTest::newRow("head over 16 KiB")
            << QByteArray("GET /api/tables HTTP/1.1\r\nX-Filler: " + QByteArray(17 * 1024, 'x') + "\r\n\r\n") << 431
            << "head is longer";
        QTest::newRow("chunked body") << QByteArray(
                                             "POST /api/calculate HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
                                             "chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
                                      << 411 << "Content-Length";
        QTest::newRow("length not a number")
            << QByteArray("POST /api/calculate HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n") << 400
            << "Content-Length";
    }
    void limits()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        QFETCH(QString, error);
        const TResponse response = FServer->SendRaw(raw);
        QCOMPARE(response.Status, status);
        const QString problem = OpenApi::Check("POST", "/api/calculate", response.Status,
                                               response.Headers.value("content-type"), response.Body);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(response.Headers.value("x-content-type-options"), QByteArray("nosniff"));
        if (!error.isEmpty())
            QVERIFY2(response.Json().value("error").toString().contains(error), response.Body.constData());
    }

    void headsInPiecesAndInOneWrite()
    {
        // The blank line that ends a head may come split over arrivals; a long head the same.
        const auto send = [&](const QList<QByteArray>& pieces) {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), FServer->Port());
            if (!socket.waitForConnected(5000))
                return QByteArray();
            for (const QByteArray& piece : pieces) {
                socket.write(piece);
                socket.waitForBytesWritten(1000);
                QTest::qWait(50);
            }
            // What came in while waiting between the pieces is read first.
            QByteArray answer = socket.readAll();
            while (socket.waitForReadyRead(1000))
                answer += socket.readAll();
            return answer;
        };
        const QByteArray get = "GET /api/openapi.json HTTP/1.1\r\nHost: x\r\n";
        for (const QList<QByteArray>& pieces : {QList<QByteArray>{get + "\r", "\n"}, QList<QByteArray>{get, "\r\n"},
                                                QList<QByteArray>{get.chopped(1), "\n\r", "\n"},
                                                QList<QByteArray>{"GET /api/openapi.json HTTP/1.1\n", "\n"}})
            QVERIFY2(send(pieces).startsWith("HTTP/1.1 200 "), pieces.join("|").constData());
        // Two requests in one write: two answers.
        QCOMPARE(send({get + "\r\n" + get + "\r\n"}).count("HTTP/1.1 200 "), 2);
        QList<QByteArray> longHead{"GET /api/tables HTTP/1.1\r\nX-Filler: "};
        for (int i = 0; i < 17; ++i)
            longHead << QByteArray(1024, 'x');
        QVERIFY(send(longHead).startsWith("HTTP/1.1 431 "));
    }

    void idleConnections()
    {
        // Half a request: told why, then closed.
        QElapsedTimer timer;
        timer.start();
        const TResponse half = FServer->SendRaw("GET /api/tables HTTP/1.1\r\nHost: x\r\n", 8000);
        QCOMPARE(half.Status, 408);
        QVERIFY(timer.elapsed() >= 1500);
        // Nothing sent at all: closed without a word.
        QTcpSocket silent;
        silent.connectToHost(QStringLiteral("127.0.0.1"), FServer->Port());
        QVERIFY(silent.waitForConnected(5000));
        QVERIFY(silent.waitForDisconnected(8000));
        QVERIFY(silent.readAll().isEmpty());
    }

    void connectionsBeyondTheLimitAreClosed()
    {
        std::vector<std::unique_ptr<QTcpSocket>> open;
        for (int i = 0; i < 100; ++i) {
            open.push_back(std::make_unique<QTcpSocket>());
            open.back()->connectToHost(QStringLiteral("127.0.0.1"), FServer->Port());
            QVERIFY(open.back()->waitForConnected(5000));
        }
        // The server has taken them all before the next one comes.
        QCOMPARE(FServer->Request("GET", "/api/openapi.json").Status, 0);
        open.pop_back();
        QTest::qWait(300);
        QCOMPARE(FServer->Request("GET", "/api/openapi.json").Status, 200);
        open.clear();
        QTest::qWait(300);
        // The open ones were answered all the same.
        std::vector<std::unique_ptr<QTcpSocket>> busy;
        for (int i = 0; i < 100; ++i) {
            busy.push_back(std::make_unique<QTcpSocket>());
            busy.back()->connectToHost(QStringLiteral("127.0.0.1"), FServer->Port());
            QVERIFY(busy.back()->waitForConnected(5000));
            busy.back()->write("GET /api/openapi.json HTTP/1.1\r\nHost: x\r\n\r\n");
        }
        for (auto& socket : busy) {
            QByteArray bytes;
            TResponse response;
            QElapsedTimer timer;
            timer.start();
            while (ParseResponse(bytes, response) == 0 && timer.elapsed() < 10000) {
                socket->waitForReadyRead(100);
                bytes += socket->readAll();
            }
            QCOMPARE(response.Status, 200);
        }
    }

private:
    std::unique_ptr<ViloTest::TTestHome> FHome;
    std::unique_ptr<TServerProcess> FServer;
};

QTEST_GUILESS_MAIN(TServerLimitsTest)
#include "limits_test.moc"
