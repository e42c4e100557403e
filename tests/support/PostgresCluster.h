// A private PostgreSQL 15 cluster for the tests of one test program, shared by all of
// them: made by initdb in a temporary folder (owned by the postgres user when the tests
// run as root), listening only on a socket in that folder, trust for the role vilo,
// stopped and removed when the program ends. Never the system's own cluster.
#pragma once

#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

#include <unistd.h>

namespace ViloTest {

class TPostgresCluster {
public:
    // Set before the first use for a cluster that writes to disk as a real server does
    // (the benchmarks); tests run without waiting for the disk.
    static inline bool Durable = false;

    // The cluster of this test program, made and started on first use. Aborts the
    // program when no cluster can be started: the tests that need one cannot run.
    static TPostgresCluster& Shared()
    {
        static TPostgresCluster cluster;
        return cluster;
    }
    ~TPostgresCluster() { Stop(); }
    TPostgresCluster(const TPostgresCluster&) = delete;
    TPostgresCluster& operator=(const TPostgresCluster&) = delete;

    // The socket folder, the port, and the URI of Database on this cluster.
    QString SocketDir() const { return FDir.path(); }
    static constexpr int Port = 5432;
    QString Uri(const QString& Database) const
    {
        return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=vilo").arg(Database, SocketDir()).arg(Port);
    }

    // A new empty database; its URI.
    QString NewDatabase()
    {
        const QString name = QStringLiteral("test_%1").arg(++FDatabases);
        Admin(QStringLiteral("CREATE DATABASE %1").arg(name));
        return Uri(name);
    }
    // Runs Sql in the maintenance database; aborts on failure. Returns the first column
    // of the rows it gives.
    QVariantList Admin(const QString& Sql)
    {
        const QString connection = QStringLiteral("cluster-admin");
        QVariantList column;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            db.setConnectOptions(
                QStringLiteral("host=%1 port=%2 user=vilo dbname=postgres").arg(SocketDir()).arg(Port));
            if (!db.open())
                qFatal("cannot reach the test cluster: %s", qPrintable(db.lastError().text()));
            QSqlQuery query(db);
            if (!query.exec(Sql))
                qFatal("%s: %s", qPrintable(Sql), qPrintable(query.lastError().text()));
            while (query.next())
                column << query.value(0);
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return column;
    }

    // Stops the server (fast: sessions are ended) and starts it again on the same data.
    void Stop()
    {
        if (FRunning)
            Control({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
        FRunning = false;
    }
    void Start()
    {
        if (FRunning)
            return;
        if (!Control({QStringLiteral("-w"), QStringLiteral("-l"), FDir.filePath(QStringLiteral("log")),
                      QStringLiteral("-o"),
                      QStringLiteral("-k %1 -c listen_addresses='' -p %2%3")
                          .arg(SocketDir())
                          .arg(Port)
                          .arg(Durable ? QString() : QStringLiteral(" -c fsync=off")),
                      QStringLiteral("start")}))
            qFatal("the test cluster did not start");
        FRunning = true;
    }
    bool Running() const { return FRunning; }

    // Sends Signal (SIGSTOP, SIGCONT) to the server and every process it started: a server
    // that hangs as a whole, and then goes on.
    void SignalAll(int Signal)
    {
        QFile pidFile(DataDir() + QStringLiteral("/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            qFatal("the test cluster has no postmaster.pid");
        const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
        QList<qint64> pids{postmaster};
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (comm) state ppid ...: the name may hold spaces, the last ')' ends it.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (after.value(1).toLongLong() == postmaster)
                pids << entry.toLongLong();
        }
        for (qint64 pid : pids)
            ::kill(pid_t(pid), Signal);
    }

private:
    TPostgresCluster()
    {
        if (!FDir.isValid())
            qFatal("no temporary folder for the test cluster");
        if (::geteuid() == 0 &&
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres:postgres"), FDir.path()}) != 0)
            qFatal("cannot give the test cluster's folder to the postgres user");
        // The socket is reached also by tests that gave up the right to pass closed folders.
        QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        if (!Run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), DataDir(), QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
                  QStringLiteral("vilo"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync"),
                  QStringLiteral("--no-instructions")}))
            qFatal("initdb failed for the test cluster");
        Start();
    }
    QString DataDir() const { return FDir.filePath(QStringLiteral("db")); }
    bool Control(QStringList Arguments)
    {
        Arguments.prepend(DataDir());
        Arguments.prepend(QStringLiteral("-D"));
        return Run(QStringLiteral("pg_ctl"), Arguments);
    }
    // Runs one of the server's programs, as the postgres user when the tests run as root.
    static bool Run(const QString& Program, const QStringList& Arguments)
    {
        const QString path = QStringLiteral("/usr/lib/postgresql/15/bin/") + Program;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (::geteuid() == 0)
            process.start(
                QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), path} + Arguments);
        else
            process.start(path, Arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            qWarning("%s failed: %s", qPrintable(Program), process.readAll().constData());
            return false;
        }
        return true;
    }

    QTemporaryDir FDir;
    bool FRunning = false;
    int FDatabases = 0;
};

}  // namespace ViloTest
