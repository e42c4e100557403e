// Tables on a PostgreSQL server that stops and starts again, or hangs, while the service
// runs: 503 with the reason meanwhile and at once, the page and its document never held
// up, answers again without a restart, and other sessions' changes reach an open page.
#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <csignal>

#include "data/tables/TServerAddress.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableCopy.h"
#include "server/ServerTestSupport.h"
#include "support/PostgresCluster.h"
#include "support/TestHome.h"

using namespace ServerTest;

namespace {

// The same calculation case every time, so an answer after recovery can be compared byte for byte
// with the one before the fault.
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

// Another session writes the first city's mean temperature.
void ChangeCity(const QString& Uri, const QString& Value)
{
    TTable table;
    table.OpenServer(TServerAddress::Parse(Uri), QStringLiteral("CityEng.DB"));
    table.SetFieldText(1, Value);
    table.Post();
}

// Asks until the status is Status; the last answer.
TResponse Until(const TServerProcess& Server, int Status, int TimeoutMs)
{
    // Each request's wait counts against TimeoutMs; the do-while always asks at least once, even
    // with a zero timeout.
    QElapsedTimer timer;
    timer.start();
    TResponse response;
    do {
        response = Server.Post("/api/calculate", CaseBody());
        if (response.Status == Status)
            break;
        // qWait keeps the event loop running between tries, 200 ms apart.
        QTest::qWait(200);
    } while (timer.elapsed() < TimeoutMs);
    // When Status never comes, this is the last answer, so the caller's QCOMPARE shows the status
    // actually seen.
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
        // The tables are copied from the test home into the fresh database before the service
        // starts, so the first calculation has data to use.
        TTableCopy::Copy({false, home.TablesDir()}, {false, uri}, false);
        const TServerProcess server(uri);
        QVERIFY2(server.Port() != 0, "the server did not start");
        const TResponse before = server.Post("/api/calculate", CaseBody());
        QCOMPARE(before.Status, 200);

        // The service process keeps running while the cluster is down; it is never restarted in
        // this test.
        cluster.Stop();
        // Allows up to 5 s for the service to notice the loss and turn from 200 to 503.
        const TResponse down = Until(server, 503, 5000);
        QCOMPARE(down.Status, 503);
        QVERIFY2(down.Json().value("error").toString().startsWith("The tables cannot be reached"),
                 down.Body.constData());
        // The table listing must fail as well, not only calculations.
        QCOMPARE(server.Request("GET", "/api/tables?language=en").Status, 503);

        cluster.Start();
        // Reconnecting is given 15 s, longer than the fall to 503.
        const TResponse up = Until(server, 200, 15000);
        QCOMPARE(up.Status, 200);
        // The same bytes as before the stop show that the service reads the same tables again.
        QCOMPARE(up.Body, before.Body);

        // Another session changes a city row: the open page hears of it.
        const QByteArray etag =
            server.Request("GET", "/api/tables?language=en").Json().value("etag").toString().toLatin1();
        // Sending the current etag as Last-Event-ID means the stream should only report changes
        // made after it.
        TEventStream page(server.Port(), "/api/events?language=en", {"Last-Event-ID: " + etag});
        QCOMPARE(page.Head().Status, 200);
        ChangeCity(uri, "4.5");
        const QByteArray told = page.Next("tables", 5000);
        // An empty result means no tables event came within 5 s; containing the old etag would
        // mean the event does not describe the change.
        QVERIFY2(!told.isEmpty() && !told.contains(etag), told.constData());
    }

    void aHungTableServerHoldsNothingUp()
    {
        ViloTest::TTestHome home;
        ViloTest::TPostgresCluster& cluster = ViloTest::TPostgresCluster::Shared();
        const QString uri = cluster.NewDatabase();
        TTableCopy::Copy({false, home.TablesDir()}, {false, uri}, false);
        const TServerProcess server(uri);
        QVERIFY2(server.Port() != 0, "the server did not start");
        const TResponse before = server.Post("/api/calculate", CaseBody());
        QCOMPARE(before.Status, 200);

        // The whole server hangs (every process of it stopped), then goes on.
        struct TGoOn {
            ViloTest::TPostgresCluster& Cluster;
            ~TGoOn() { Cluster.SignalAll(SIGCONT); }
        } goOn{cluster};
        cluster.SignalAll(SIGSTOP);
        QElapsedTimer sinceStop;
        sinceStop.start();
        qint64 slowestStatic = 0, slowestTables = 0, refusedAt = -1;
        // Polls for 4 s while every server process is stopped, about every 50 ms plus the time the
        // requests take.
        while (sinceStop.elapsed() < 4000) {
            // The page and its document need no tables and must answer 200 at any moment of the
            // hang.
            for (const QByteArray& target : {QByteArray("/"), QByteArray("/api/openapi.json")}) {
                QElapsedTimer asked;
                asked.start();
                QCOMPARE(server.Request("GET", target).Status, 200);
                slowestStatic = std::max(slowestStatic, asked.elapsed());
            }
            QElapsedTimer asked;
            asked.start();
            const TResponse answer = server.Post("/api/calculate", CaseBody());
            slowestTables = std::max(slowestTables, asked.elapsed());
            QVERIFY2(answer.Status == 200 || answer.Status == 503, answer.Body.constData());
            // Only the first refusal is timed and checked; later 503s just count toward the
            // slowest time.
            if (answer.Status == 503 && refusedAt < 0) {
                refusedAt = sinceStop.elapsed();
                QVERIFY2(answer.Json().value("error").toString().startsWith("The tables cannot be reached"),
                         answer.Body.constData());
                // A refusal must tell the client when to try again.
                QVERIFY(answer.Headers.contains("retry-after"));
            }
            QTest::qWait(50);
        }
        qInfo("page and document within %lld ms, table requests within %lld ms, refused from %lld ms on", slowestStatic,
              slowestTables, refusedAt);
        // Limits: static answers under 100 ms, table answers under 500 ms, and refusals beginning
        // within 2 s of the stop.
        QVERIFY2(slowestStatic < 100, qPrintable(QString::number(slowestStatic)));
        QVERIFY2(slowestTables < 500, qPrintable(QString::number(slowestTables)));
        QVERIFY2(refusedAt >= 0 && refusedAt <= 2000, qPrintable(QString::number(refusedAt)));
        QCOMPARE(server.Request("GET", "/api/tables?language=en").Status, 503);

        // Resumes explicitly so recovery can be checked here; the destructor's later SIGCONT goes
        // to processes that are already running.
        cluster.SignalAll(SIGCONT);
        const TResponse up = Until(server, 200, 10000);
        QCOMPARE(up.Status, 200);
        QCOMPARE(up.Body, before.Body);
    }

    void aHungConnectionIsLeftBehind()
    {
        // Only the service's own session of the server hangs: the service opens another
        // and goes on, and hears of changes again.
        ViloTest::TTestHome home;
        ViloTest::TPostgresCluster& cluster = ViloTest::TPostgresCluster::Shared();
        const QString uri = cluster.NewDatabase();
        const QString database = uri.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
        TTableCopy::Copy({false, home.TablesDir()}, {false, uri}, false);
        const TServerProcess server(uri);
        QVERIFY2(server.Port() != 0, "the server did not start");
        // Lists the backend processes connected to this database, which are the sessions the
        // service holds.
        const QVariantList backends =
            cluster.Admin(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = '%1'").arg(database));
        QVERIFY(!backends.isEmpty());
        // Resumes exactly the stopped backends on any exit from the test, including an early
        // return on a failed check.
        struct TGoOn {
            QVariantList Pids;
            ~TGoOn()
            {
                for (const QVariant& pid : Pids)
                    ::kill(pid_t(pid.toLongLong()), SIGCONT);
            }
        } goOn{backends};
        // Only these backends are stopped; the cluster itself keeps accepting new sessions.
        for (const QVariant& pid : backends)
            ::kill(pid_t(pid.toLongLong()), SIGSTOP);
        QElapsedTimer timer;
        timer.start();
        qint64 slowest = 0;
        TResponse answer;
        while (timer.elapsed() < 4000) {
            QElapsedTimer asked;
            asked.start();
            answer = server.Post("/api/calculate", CaseBody());
            slowest = std::max(slowest, asked.elapsed());
            QVERIFY2(answer.Status == 200 || answer.Status == 503, answer.Body.constData());
            QTest::qWait(50);
        }
        qInfo("every request within %lld ms", slowest);
        // The last answer being 200 shows that the service left the hung session behind and opened
        // another.
        QCOMPARE(answer.Status, 200);
        QVERIFY(slowest < 500);
        const QByteArray etag =
            server.Request("GET", "/api/tables?language=en").Json().value("etag").toString().toLatin1();
        TEventStream page(server.Port(), "/api/events?language=en", {"Last-Event-ID: " + etag});
        QCOMPARE(page.Head().Status, 200);
        // Written through a new session while the old backends are still stopped, so the event can
        // only come from the replacement connection.
        ChangeCity(uri, "5.5");
        QVERIFY(!page.Next("tables", 5000).isEmpty());
    }
};

// Runs the test without a GUI application; the moc include below is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TServerFaultsTest)
#include "faults_test.moc"
