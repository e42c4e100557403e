// Under load: 50 clients on keep-alive connections send 20 000 calculations between them;
// every answer is the one its own request gets alone, and the server's memory stays flat
// between the first and the last 5 000. Clients that trickle their heads starve nobody,
// and a stop under load answers every request in flight and exits 0.
#include <QEventLoop>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include "data/tables/TTable.h"
#include "data/tables/TTableKind.h"
#include "server/ServerTestSupport.h"
#include "server/TRawClient.h"
#include "support/TestHome.h"

using namespace ServerTest;

namespace {

// Drives a freshly started server in each slot to check correctness, fairness, memory and shutdown
// under load. Body and RequestBytes build kVariants distinct calculate requests. manyClients
// records each variant's answer alone, then runs kClients event-driven sockets to kRequests
// answers, comparing each with that record and sampling resident memory. TBusyClients is a polling
// loop over raw descriptors; the other slots run it beside trickling clients, across a SIGTERM,
// and beside a thousand event streams.
constexpr int kClients = 50;
constexpr int kRequests = 20000;
constexpr int kVariants = 40;

// The width is 2 + 0.5 · Variant with one decimal: variant 0 gives "2.0", 39 gives "21.5".
// Variants 12, 25 and 38 (Variant % 13 == 12) get "x12", "x25" and "x38", which are not numbers
// and are answered with 422. Odd variants write commas and say so in decimal_separator; every
// third variant is in Swedish, with Swedish names.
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
    // Compact output makes the bytes of each variant fixed, so its answer can be compared and its
    // Content-Length computed.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray RequestBytes(int Variant)
{
    const QByteArray body = Body(Variant);
    return "POST /api/calculate HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Clients that each send a calculation, read its whole answer and send the next, on one
// keep-alive connection each, all from this thread.
class TBusyClients {
public:
    // A failed connect gives a negative descriptor, which is marked closed at once and never
    // written. Starting at i % kVariants spreads the clients over different variants.
    TBusyClients(quint16 Port, int Count)
    {
        for (int i = 0; i < Count; ++i) {
            FFds.push_back(ConnectRaw(Port));
            FReceived.emplace_back();
            FClosed.push_back(FFds.back() < 0);
            FSent.emplace_back();
            FWaiting.push_back(false);
            FVariant.push_back(i % kVariants);
        }
    }
    ~TBusyClients()
    {
        for (int fd : FFds)
            if (fd >= 0)
                ::close(fd);
    }

    // Runs for Ms: every answered request's time, every wrong or cut answer counted.
    void Run(int Ms, bool AskAgain = true)
    {
        QElapsedTimer timer;
        timer.start();
        // Each pass lets every idle client that is not done ask its next variant, waits up to 5 ms
        // for all descriptors in ReadRaw, then parses away each complete answer. FWaiting takes
        // WriteRaw's result, so a failed write is never waited for.
        while (timer.elapsed() < Ms) {
            for (std::size_t i = 0; i < FFds.size(); ++i)
                if (!FClosed[i] && !FWaiting[i] && AskAgain && !FDone[i]) {
                    FVariant[i] = (FVariant[i] + 1) % kVariants;
                    FSent[i].start();
                    FWaiting[i] = WriteRaw(FFds[i], RequestBytes(FVariant[i]));
                }
            ReadRaw(FFds, FReceived, FClosed, 5);
            for (std::size_t i = 0; i < FFds.size(); ++i) {
                TResponse response;
                while (const qsizetype used = ParseResponse(FReceived[i], response)) {
                    FReceived[i].remove(0, used);
                    // Each client has one request in flight, so the time since its last send
                    // belongs to this answer.
                    Longest = std::max(Longest, FSent[i].elapsed());
                    ++Answered;
                    FWaiting[i] = false;
                    // 422 counts as right, since the non-number variants get it.
                    if (response.Status != 200 && response.Status != 422)
                        ++Wrong;
                    // The last answer before a stop says so; nothing more is asked there.
                    if (response.Headers.value("connection") == "close")
                        FDone[i] = true;
                }
                // A connection closed while its request was unanswered loses that answer, counted
                // as Cut once.
                if (FClosed[i] && FWaiting[i]) {
                    ++Cut;
                    FWaiting[i] = false;
                }
            }
        }
    }
    // Longest in ms, Answered, Wrong and Cut add up over every Run call on the same object.
    qint64 Longest = 0;
    int Answered = 0, Wrong = 0, Cut = 0;

private:
    std::vector<int> FFds;
    std::vector<QByteArray> FReceived;
    std::vector<bool> FClosed;
    std::vector<QElapsedTimer> FSent;
    std::vector<bool> FWaiting;
    std::vector<int> FVariant;
    std::map<std::size_t, bool> FDone;
};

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
        // Variant 0 must calculate and variant 12 be refused, so both kinds of answer occur under
        // load.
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
            // The n-th request overall uses variant n % kVariants; the client keeps it, because it
            // has only one request in flight and compares the answer against it.
            client.Variant = sent++ % kVariants;
            client.Socket->write(RequestBytes(client.Variant));
        };
        for (TClient& client : clients) {
            client.Socket = std::make_unique<QTcpSocket>();
            // A pointer into clients, which is never resized after this, so the pointer stays
            // valid inside the handler.
            TClient* c = &client;
            connect(client.Socket.get(), &QTcpSocket::readyRead, &loop, [&, c] {
                c->Pending += c->Socket->readAll();
                TResponse response;
                while (const qsizetype used = ParseResponse(c->Pending, response)) {
                    c->Pending.remove(0, used);
                    const TResponse& expected = alone[std::size_t(c->Variant)];
                    // Both the status and the whole body must equal the answer the same variant
                    // got alone.
                    if (response.Status != expected.Status || response.Body != expected.Body) {
                        if (wrong++ == 0)
                            firstWrong = QString::fromUtf8(response.Body);
                    }
                    // Resident memory is sampled after the 5 000th answer and after the last one,
                    // which also ends the loop.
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
            // Any close before every answer has arrived fails the test.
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
            // Only the first request per client goes from here; each later one is sent from
            // readyRead once an answer is parsed.
            sendNext(client);
        }
        QElapsedTimer timer;
        timer.start();
        // A 50 s cap, so a stall ends the loop and shows as too few answers.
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
        // Up to 10 % growth is allowed: a first sample of 40 000 kB permits 44 000 kB at the end.
        QVERIFY2(lastRss <= firstRss * 11 / 10, "the server's memory grew under load");
#endif
    }

    void clientsThatTrickleTheirHeadsStarveNobody()
    {
        AllowDescriptors(4096);
        ViloTest::TTestHome home;
        TServerProcess server(home.TablesDir(), {"--head-seconds", "3"});
        QVERIFY(server.Port() != 0);
        // 100 clients send a head one byte at a time, a byte each second per client.
        std::vector<int> slow;
        for (int i = 0; i < 100; ++i)
            slow.push_back(ConnectRaw(server.Port()));
        // More than 200 bytes at one byte per second cannot finish in 4.5 s, so the 3 s head
        // deadline must end every slow client.
        const QByteArray head = "GET /api/tables?language=en HTTP/1.1\r\nHost: x\r\nX-Slow: " + QByteArray(200, 'x');
        std::vector<QByteArray> slowReceived(slow.size());
        std::vector<bool> slowClosed(slow.size(), false);
        std::vector<qint64> slowClosedAt(slow.size(), -1);
        TBusyClients busy(server.Port(), 50);
        QElapsedTimer timer;
        timer.start();
        int sent = 0;
        while (timer.elapsed() < 4500) {
            // Byte number sent goes out at second sent, to all slow clients still open.
            if (timer.elapsed() >= sent * 1000 && sent < head.size()) {
                for (std::size_t i = 0; i < slow.size(); ++i)
                    if (!slowClosed[i])
                        WriteRaw(slow[i], head.mid(sent, 1));
                ++sent;
            }
            // 50 ms of busy traffic between trickle steps; the busy answers must not wait on the
            // slow heads.
            busy.Run(50);
            ReadRaw(slow, slowReceived, slowClosed, 0);
            for (std::size_t i = 0; i < slow.size(); ++i)
                if (slowClosed[i] && slowClosedAt[i] < 0)
                    slowClosedAt[i] = timer.elapsed();
        }
        qInfo("%d answers to 50 clients beside 100 trickling ones, the slowest in %lld ms", busy.Answered,
              busy.Longest);
        QCOMPARE(busy.Wrong + busy.Cut, 0);
        QVERIFY(busy.Answered > 100);
        QVERIFY2(busy.Longest < 1000, qPrintable(QString::number(busy.Longest)));
        // Cut at their head's deadline, told why.
        for (std::size_t i = 0; i < slow.size(); ++i) {
            TResponse response;
            ParseResponse(slowReceived[i], response);
            QVERIFY2(response.Status == 408, qPrintable(QStringLiteral("closed at %1 ms after %2")
                                                            .arg(slowClosedAt[i])
                                                            .arg(QString::fromLatin1(slowReceived[i].left(100)))));
            // The window 2.5–4.5 s brackets the 3 s head deadline.
            QVERIFY2(slowClosedAt[i] >= 2500 && slowClosedAt[i] < 4500, qPrintable(QString::number(slowClosedAt[i])));
            ::close(slow[i]);
        }
    }

    void aStopUnderLoadAnswersWhatIsInFlight()
    {
        ViloTest::TTestHome home;
        TServerProcess server(home.TablesDir());
        QVERIFY(server.Port() != 0);
        TBusyClients busy(server.Port(), 50);
        // One second of load and then SIGTERM with requests in flight. Run goes on for 3 s, and
        // clients keep asking until an answer carries Connection: close.
        busy.Run(1000);
        const int before = busy.Answered;
        QVERIFY(before > 50);
        ::kill(pid_t(server.Pid()), SIGTERM);
        busy.Run(3000);
        qInfo("%d answers before the stop, %d after", before, busy.Answered - before);
        QCOMPARE(busy.Wrong, 0);
        QCOMPARE(busy.Cut, 0);
        QCOMPARE(server.Finished(), 0);
        // The server's error output must end with its stop line, so it stopped by its own shutdown
        // path.
        QVERIFY2(server.Err().endsWith("vilo-server: stopped\n"), server.Err().right(300).constData());
    }

    void aThousandOpenPagesHearAChange()
    {
        constexpr int kStreams = 1000;
        AllowDescriptors(8192);
        ViloTest::TTestHome home;
        TServerProcess server(home.TablesDir());
        QVERIFY(server.Port() != 0);
        const QByteArray etag =
            server.Request("GET", "/api/tables?language=en").Json().value("etag").toString().toLatin1();
        // A short burst of requests before the baseline, so memory at rest includes what serving
        // requests takes.
        TBusyClients(server.Port(), 50).Run(500);
        const qint64 idleRss = server.ResidentKb();

        std::vector<int> streams;
        std::vector<QByteArray> received(kStreams);
        std::vector<bool> closed(kStreams, false);
        for (int i = 0; i < kStreams; ++i) {
            streams.push_back(ConnectRaw(server.Port()));
            QVERIFY(streams.back() >= 0);
            QVERIFY(
                WriteRaw(streams.back(), "GET /api/events?language=en&etag=" + etag + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        }
        const auto all = [&](const QByteArray& what) {
            return std::all_of(received.begin(), received.end(), [&](const QByteArray& r) { return r.contains(what); });
        };
        QElapsedTimer timer;
        timer.start();
        // Waits until every stream has received its event-stream head.
        while (!all("text/event-stream") && timer.elapsed() < 20000)
            ReadRaw(streams, received, closed, 50);
        QVERIFY(all("text/event-stream"));
        const qint64 streamsRss = server.ResidentKb();
        qInfo("VmRSS %lld kB at rest, %lld kB with %d streams", idleRss, streamsRss, kStreams);
#if !defined(__SANITIZE_ADDRESS__)
        QVERIFY2(streamsRss < 2 * idleRss, "the streams take more memory than the service at rest");
#endif
        // Requests go on beside them; a table changed by another program reaches every page.
        TBusyClients busy(server.Port(), 50);
        busy.Run(300);
        {
            // The city table file is changed directly through TTable, as another program would
            // change it; the block ends the table object before timing starts.
            TTable table;
            table.OpenFile(home.TablePath(TableFileName(TLanguage::English, TTableKind::City)));
            table.SetFieldText(1, QStringLiteral("2.5"));
            table.Post();
        }
        timer.restart();
        while (!all("event: tables") && timer.elapsed() < 10000) {
            busy.Run(10);
            ReadRaw(streams, received, closed, 10);
        }
        const qint64 told = timer.elapsed();
        qInfo("a change told to %d streams in %lld ms, %d answers meanwhile", kStreams, told, busy.Answered);
        QVERIFY(all("event: tables"));
        // Every one of the thousand streams must hear the change within 2 s, while busy requests
        // go on.
        QVERIFY2(told < 2000, qPrintable(QString::number(told)));
        QCOMPARE(busy.Wrong + busy.Cut, 0);

        // A stop ends every stream properly, then the program.
        ::kill(pid_t(server.Pid()), SIGTERM);
        timer.restart();
        while (!std::all_of(closed.begin(), closed.end(), [](bool c) { return c; }) && timer.elapsed() < 15000)
            ReadRaw(streams, received, closed, 50);
        // Each stream must end with the zero-length chunk that closes a chunked body, not just a
        // dropped connection.
        QVERIFY(all("\r\n0\r\n\r\n"));
        QCOMPARE(server.Finished(), 0);
        for (int fd : streams)
            ::close(fd);
    }
};

QTEST_GUILESS_MAIN(TServerLoadTest)
#include "load_test.moc"
