// Under load: 50 clients on keep-alive connections send 20 000 calculations between them;
// every answer is the one its own request gets alone, and the server's memory stays flat
// between the first and the last 5 000.
#include <QEventLoop>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "server/ServerTestSupport.h"
#include "support/TestHome.h"

using namespace ServerTest;

namespace {

constexpr int kClients = 50;
constexpr int kRequests = 20000;
constexpr int kVariants = 40;

QByteArray Body(int Variant)
{
    // Widths from 2 m (a warning) to 21.5 m, some typed with a comma, some not a number.
    const QString width =
        Variant % 13 == 12 ? QStringLiteral("x%1").arg(Variant) : QString::number(2 + Variant * 0.5, 'f', 1);
    const bool comma = Variant % 2 == 1;
    QJsonObject inputs{{"indoor_temp", "20"},
                       {"moisture_supplement", "3"},
                       {"length", "12"},
                       {"width", comma ? QString(width).replace('.', ',') : width},
                       {"concrete_thickness", comma ? "0,1" : "0.1"},
                       {"insulation_thickness", comma ? "0,15" : "0.15"}};
    const QJsonObject body{{"language", Variant % 3 == 0 ? "sv" : "en"},
                           {"decimal_separator", comma ? "," : "."},
                           {"inputs", inputs},
                           {"floor_structure", false},
                           {"vapour_barrier", true},
                           {"city", Variant % 3 == 0 ? "Stockholm" : "Stockholm"},
                           {"concrete", Variant % 3 == 0 ? "Betong vct 0,40" : "Concrete w/c 0.40"},
                           {"insulation", Variant % 3 == 0 ? "Cellplast EPS S80" : "EPS 80 (expanded polystyrene)"},
                           {"soil", Variant % 3 == 0 ? "Lera eller silt" : "Clay or silt"},
                           {"floor", QJsonValue()}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray RequestBytes(int Variant)
{
    const QByteArray body = Body(Variant);
    return "POST /api/calculate HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

class TServerLoadTest : public QObject {
    Q_OBJECT
private slots:
    void manyClients()
    {
        ViloTest::TTestHome home;
        const TServerProcess server(home.TablesDir());
        QVERIFY(server.Port() != 0);
        // What each request gets alone.
        std::vector<TResponse> alone;
        for (int v = 0; v < kVariants; ++v) {
            alone.push_back(server.Request("POST", "/api/calculate", Body(v)));
            QVERIFY2(alone.back().Status == 200 || alone.back().Status == 422, alone.back().Body.constData());
        }
        QVERIFY(alone[0].Status == 200 && alone[12].Status == 422);

        struct TClient {
            std::unique_ptr<QTcpSocket> Socket;
            QByteArray Pending;
            int Variant = -1;
        };
        std::vector<TClient> clients(kClients);
        int sent = 0, answered = 0, wrong = 0;
        qint64 firstRss = 0, lastRss = 0;
        QString firstWrong;
        QEventLoop loop;
        const auto sendNext = [&](TClient& client) {
            if (sent >= kRequests)
                return;
            client.Variant = sent++ % kVariants;
            client.Socket->write(RequestBytes(client.Variant));
        };
        for (TClient& client : clients) {
            client.Socket = std::make_unique<QTcpSocket>();
            TClient* c = &client;
            connect(client.Socket.get(), &QTcpSocket::readyRead, &loop, [&, c] {
                c->Pending += c->Socket->readAll();
                TResponse response;
                while (const qsizetype used = ParseResponse(c->Pending, response)) {
                    c->Pending.remove(0, used);
                    const TResponse& expected = alone[std::size_t(c->Variant)];
                    if (response.Status != expected.Status || response.Body != expected.Body) {
                        if (wrong++ == 0)
                            firstWrong = QString::fromUtf8(response.Body);
                    }
                    if (++answered == 5000)
                        firstRss = server.ResidentKb();
                    if (answered == kRequests) {
                        lastRss = server.ResidentKb();
                        loop.quit();
                        return;
                    }
                    sendNext(*c);
                }
            });
            connect(client.Socket.get(), &QTcpSocket::disconnected, &loop, [&] {
                if (answered < kRequests) {
                    firstWrong = QStringLiteral("a connection was closed");
                    ++wrong;
                    loop.quit();
                }
            });
            client.Socket->connectToHost(QStringLiteral("127.0.0.1"), server.Port());
        }
        for (TClient& client : clients) {
            QVERIFY(client.Socket->waitForConnected(5000));
            sendNext(client);
        }
        QElapsedTimer timer;
        timer.start();
        QTimer::singleShot(50000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 wrong answers, the first: %2").arg(wrong).arg(firstWrong)));
        QCOMPARE(answered, kRequests);
        qInfo("%d requests from %d clients in %lld ms; VmRSS %lld kB after 5000, %lld kB at the end", kRequests,
              kClients, timer.elapsed(), firstRss, lastRss);
        QVERIFY(firstRss > 0);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer holds freed memory back on purpose (its quarantine), so the resident
        // size grows whatever the server does; its leak check at the server's exit stands in.
        qInfo("memory not judged: the address sanitizer keeps freed memory");
#else
        QVERIFY2(lastRss <= firstRss * 11 / 10, "the server's memory grew under load");
#endif
    }
};

QTEST_GUILESS_MAIN(TServerLoadTest)
#include "load_test.moc"
