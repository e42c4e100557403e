// Tables on a PostgreSQL server that stops and starts again while the service runs: 503
// with the reason meanwhile, answers again without a restart, and other sessions' changes
// reach a waiting page through the server's notifications.
#include <QJsonArray>
#include <QTest>

#include "data/tables/TServerAddress.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableCopy.h"
#include "server/ServerTestSupport.h"
#include "support/PostgresCluster.h"
#include "support/TestHome.h"

using namespace ServerTest;

namespace {

QJsonObject CaseBody()
{
    return {{"language", "en"},
            {"decimal_separator", "."},
            {"inputs", QJsonObject{{"indoor_temp", "20"},
                                   {"moisture_supplement", "3"},
                                   {"length", "10"},
                                   {"width", "8"},
                                   {"concrete_thickness", "0.1"},
                                   {"insulation_thickness", "0.2"}}},
            {"floor_structure", false},
            {"vapour_barrier", false},
            {"city", "Stockholm"},
            {"concrete", "Concrete w/c 0.40"},
            {"insulation", "EPS 80 (expanded polystyrene)"},
            {"soil", "Clay or silt"},
            {"floor", QJsonValue()}};
}

// Asks until the status is Status; the last answer.
TResponse Until(const TServerProcess& Server, int Status, int TimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    TResponse response;
    do {
        response = Server.Post("/api/calculate", CaseBody());
        if (response.Status == Status)
            break;
        QTest::qWait(200);
    } while (timer.elapsed() < TimeoutMs);
    return response;
}

}  // namespace

class TServerFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void tableServerStopsAndComesBack()
    {
        ViloTest::TTestHome home;
        ViloTest::TPostgresCluster& cluster = ViloTest::TPostgresCluster::Shared();
        const QString uri = cluster.NewDatabase();
        TTableCopy::Copy({false, home.TablesDir()}, {false, uri}, false);
        const TServerProcess server(uri, {"--poll-seconds", "20"});
        QVERIFY2(server.Port() != 0, "the server did not start");
        const TResponse before = server.Post("/api/calculate", CaseBody());
        QCOMPARE(before.Status, 200);

        cluster.Stop();
        const TResponse down = Until(server, 503, 5000);
        QCOMPARE(down.Status, 503);
        QVERIFY2(down.Json().value("error").toString().startsWith("The tables cannot be reached"),
                 down.Body.constData());
        QCOMPARE(server.Request("GET", "/api/tables?language=en").Status, 503);

        cluster.Start();
        const TResponse up = Until(server, 200, 15000);
        QCOMPARE(up.Status, 200);
        QCOMPARE(up.Body, before.Body);

        // Another session changes a city row: the waiting page hears of it.
        const QByteArray etag =
            server.Request("GET", "/api/tables?language=en").Json().value("etag").toString().toLatin1();
        QTcpSocket poll;
        poll.connectToHost(QStringLiteral("127.0.0.1"), server.Port());
        QVERIFY(poll.waitForConnected(5000));
        poll.write("GET /api/events?language=en&etag=" + etag + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(poll.waitForBytesWritten(5000));
        QTest::qWait(200);
        {
            TTable table;
            table.OpenServer(TServerAddress::Parse(uri), QStringLiteral("CityEng.DB"));
            table.SetFieldText(1, QStringLiteral("4.5"));
            table.Post();
        }
        QByteArray bytes;
        TResponse changed;
        QElapsedTimer timer;
        timer.start();
        while (ParseResponse(bytes, changed) == 0 && timer.elapsed() < 10000) {
            poll.waitForReadyRead(100);
            bytes += poll.readAll();
        }
        QCOMPARE(changed.Status, 200);
        QVERIFY(changed.Json().value("etag").toString().toLatin1() != etag);
    }
};

QTEST_GUILESS_MAIN(TServerFaultsTest)
#include "faults_test.moc"
