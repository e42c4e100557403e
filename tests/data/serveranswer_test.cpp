// A table server that stops answering (its server process stopped, as a stuck or frozen
// server does): the read, the post and the copy that wait on it end with a message that
// says so instead of waiting for ever, the change in hand is kept, and once the server
// answers again the tables read, and other programs' changes show, as before.
#include "DataFixture.h"

#include "data/tables/TDatabaseError.h"
#include "data/tables/TPostgresConnection.h"
#include "data/tables/TServerAddress.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableCopy.h"

#include <QProcess>
#include <QSqlQuery>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <csignal>

using ViloTest::TPostgresCluster;

namespace {

QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TDatabaseError& error) {
        return error.Message();
    }
    return QString();
}

// A server process stopped while this lives, and for a minute at most: a program that
// waits without limit is let go then, and the test fails on what follows.
class TStoppedProcess {
public:
    explicit TStoppedProcess(qint64 Pid) : FPid(pid_t(Pid))
    {
        if (FPid <= 0)
            qFatal("no server process to stop");
        ::kill(FPid, SIGSTOP);
        FRelease = std::thread([this] {
            std::unique_lock lock(FMutex);
            FDone.wait_for(lock, std::chrono::seconds(60), [this] { return FResumed; });
            ::kill(FPid, SIGCONT);
        });
    }
    ~TStoppedProcess()
    {
        {
            const std::lock_guard lock(FMutex);
            FResumed = true;
        }
        FDone.notify_one();
        FRelease.join();
    }
    TStoppedProcess(const TStoppedProcess&) = delete;
    TStoppedProcess& operator=(const TStoppedProcess&) = delete;

private:
    pid_t FPid;
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FResumed = false;
    std::thread FRelease;
};

// The server process of this program's connection to the database at Uri.
qint64 BackendOf(const QString& Uri)
{
    const std::shared_ptr<TPostgresConnection> connection = TPostgresConnection::Open(TServerAddress::Parse(Uri));
    QSqlQuery query(connection->Database());
    if (!query.exec(QStringLiteral("SELECT pg_backend_pid()")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

QString DatabaseName(const QString& Uri)
{
    return Uri.section(u'/', 3).section(u'?', 0, 0);
}

const QString kNoAnswer = QStringLiteral("the server did not answer within 20 seconds");

}  // namespace

class ServerAnswerTest : public QObject {
    Q_OBJECT

private slots:
    void aReadEndsAndTheTableGoesOnOnceTheServerAnswers()
    {
        Fixture::TWorld world;
        const Fixture::TPlace place(true, world);
        place.Make(QStringLiteral("Floor.db"), QStringLiteral("Name TEXT, Z REAL, R REAL"),
                   {{QStringLiteral("PVC"), 2e6, 0.01}});
        TTable table;
        place.Open(table, QStringLiteral("Floor.db"));
        {
            const TStoppedProcess stopped(BackendOf(place.Uri()));
            QCOMPARE(MessageOf([&] { table.Refresh(); }),
                     QStringLiteral("Table 'Floor.db' could not be read again: Cannot open table 'Floor.db' on the "
                                    "database server %1: %2")
                         .arg(place.Uri(), kNoAnswer));
        }
        table.Refresh();
        QCOMPARE(table.FieldText(0), QStringLiteral("PVC"));
        // The live updates listen on the new connection.
        QVERIFY(place.Exec(QStringLiteral("Floor.db"), QStringLiteral("UPDATE %T SET \"Name\" = 'Cork'")));
        QTRY_COMPARE_WITH_TIMEOUT(table.FieldText(0), QStringLiteral("Cork"), 5000);
    }

    void aPostEndsAndKeepsTheChange()
    {
        Fixture::TWorld world;
        const Fixture::TPlace place(true, world);
        place.Make(QStringLiteral("Floor.db"), QStringLiteral("Name TEXT, Z REAL, R REAL"),
                   {{QStringLiteral("PVC"), 2e6, 0.01}});
        TTable table;
        place.Open(table, QStringLiteral("Floor.db"));
        table.SetFieldText(2, QStringLiteral("0.02"));
        {
            const TStoppedProcess stopped(BackendOf(place.Uri()));
            QCOMPARE(MessageOf([&] { table.Post(); }),
                     QStringLiteral("Table 'Floor.db': the database server %1 did not answer within 20 seconds; the "
                                    "row was not written. Try again once the server answers")
                         .arg(place.Uri()));
            QCOMPARE(table.State(), TDataSetState::Edit);
            QCOMPARE(table.FieldText(2), QStringLiteral("0.02"));
        }
        // The stopped process may still run the statement it had: only its end is known.
        table.Cancel();
        table.Refresh();
        QCOMPARE(table.FieldText(0), QStringLiteral("PVC"));
    }

    void aCopyEndsAndCopiesNothing()
    {
        TPostgresCluster& cluster = TPostgresCluster::Shared();
        const QString uri = cluster.NewDatabase();
        TTableCopy::Copy({true, QString()}, {false, uri}, false);
        // Another session holds the first table, so the copy's server process is found
        // waiting for it, and stopped there.
        const QString holderName = QStringLiteral("holder");
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), holderName);
            holder.setConnectOptions(TServerAddress::Parse(uri).ConnectionString());
            QVERIFY(holder.open());
            QSqlQuery hold(holder);
            QVERIFY(hold.exec(QStringLiteral("BEGIN")));
            QVERIFY(hold.exec(QStringLiteral("LOCK TABLE \"City\" IN ACCESS SHARE MODE")));
            QProcess copy;
            copy.start(QStringLiteral(VILO_TABLES),
                       {QStringLiteral("copy"), QStringLiteral("--replace"), QStringLiteral("--defaults"), uri});
            QVariantList waiting;
            for (int i = 0; i < 500 && waiting.isEmpty(); ++i) {
                QTest::qWait(10);
                waiting = cluster.Admin(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = '%1' AND "
                                                       "wait_event_type = 'Lock'")
                                            .arg(DatabaseName(uri)));
            }
            QCOMPARE(waiting.size(), 1);
            {
                const TStoppedProcess stopped(waiting[0].toLongLong());
                QVERIFY(hold.exec(QStringLiteral("COMMIT")));
                QVERIFY2(copy.waitForFinished(90000), "the copy still waits");
            }
            QCOMPARE(copy.exitCode(), 1);
            // Its last line (Qt's driver may warn before it of the statements it could not free).
            const QString error = QString::fromUtf8(copy.readAllStandardError());
            QCOMPARE(error.mid(error.lastIndexOf(QLatin1String("vilo-tables: "))),
                     QStringLiteral("vilo-tables: Cannot copy table 'City.db' to the database %1: %2; nothing was "
                                    "copied\n")
                         .arg(uri, kNoAnswer));
            holder.close();
        }
        QSqlDatabase::removeDatabase(holderName);
    }
};

QTEST_GUILESS_MAIN(ServerAnswerTest)
#include "serveranswer_test.moc"
