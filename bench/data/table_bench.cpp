// Opening the ten tables against plain Qt SQL opening ten empty files in the same run,
// and the time of one durable post; the same two on a PostgreSQL server (a private
// cluster that writes to disk as a real one does) against plain statements through the
// same client library. What start-up pays to look for old-format tables where there are
// none, and a conversion of ten old-format tables beside copying ten current ones.
#include "data/tables/TAlias.h"
#include "data/tables/TTableSeed.h"
#include "data/oldformat/TOldTableConversion.h"
#include "data/tables/TServerAddress.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableCopy.h"
#include "data/tables/TTableSet.h"
#include "support/OldTableWriter.h"
#include "support/PostgresCluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> gRoot;
QString gServerUri;  // the default tables on the benchmarks' own server

// Points the alias at the server (true) or at the folder of the default tables (false).
void PointAlias(bool Server)
{
    QSettings engine(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vilo"), QStringLiteral("engine"));
    if (Server)
        engine.setValue(QStringLiteral("Aliases/Vilo"), gServerUri);
    else
        engine.remove(QStringLiteral("Aliases/Vilo"));
    engine.sync();
}

// A plain connection to the server through the same client library (Qt's driver).
class TPlainServer {
public:
    TPlainServer()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FName);
        db.setConnectOptions(TServerAddress::Parse(gServerUri).ConnectionString());
        db.open();
    }
    ~TPlainServer()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(FName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FName);
    }
    QSqlDatabase Db() const { return QSqlDatabase::database(FName, false); }

private:
    QString FName = QStringLiteral("plain-server");
};

QString EmptyFilesDir()
{
    return gRoot->filePath(QStringLiteral("empty"));
}

// Baseline: what any program pays to open ten SQLite files and read their schema.
void OpenTenEmptyFilesPlainQtSql()
{
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("baseline-%1").arg(i);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(EmptyFilesDir() + QStringLiteral("/%1.db").arg(i));
            db.open();
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT name FROM sqlite_master"));
            benchmark::DoNotOptimize(query.next());
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

// Both languages' sets opened through the alias, all rows read, and closed again.
void OpenTenTables()
{
    TTableSet swedish(TLanguage::Swedish, TNumberStyle{'.'});
    TTableSet english(TLanguage::English, TNumberStyle{'.'});
    swedish.Open();
    english.Open();
    benchmark::DoNotOptimize(english.Table(1)->RecordCount());
}

void BM_OpenTenEmptyFilesPlainQtSql(benchmark::State& state)
{
    for (auto _ : state)
        OpenTenEmptyFilesPlainQtSql();
}
BENCHMARK(BM_OpenTenEmptyFilesPlainQtSql)->Unit(benchmark::kMillisecond);

void BM_OpenTenTables(benchmark::State& state)
{
    for (auto _ : state)
        OpenTenTables();
}
BENCHMARK(BM_OpenTenTables)->Unit(benchmark::kMillisecond);

// The two alternated within each iteration, so that load from elsewhere on the machine
// falls on both alike; the counter is the ratio of their times.
void BM_OpenTenTablesToBaselineRatio(benchmark::State& state)
{
    qint64 baselineNs = 0;
    qint64 tablesNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        OpenTenEmptyFilesPlainQtSql();
        baselineNs += timer.nsecsElapsed();
        timer.start();
        OpenTenTables();
        tablesNs += timer.nsecsElapsed();
    }
    state.counters["ratio"] = baselineNs > 0 ? double(tablesNs) / double(baselineNs) : 0.0;
}
BENCHMARK(BM_OpenTenTablesToBaselineRatio)->Unit(benchmark::kMillisecond);

// One changed cell posted: its own committed transaction with synchronous=FULL.
void BM_PostOneChangedRow(benchmark::State& state)
{
    TTable table;
    table.Open(QString::fromLatin1(TAlias::DefaultAliasName), QStringLiteral("SOILEng.DB"));
    int i = 0;
    for (auto _ : state) {
        table.SetFieldText(1, (++i % 2) ? QStringLiteral("2.5") : QStringLiteral("2"));
        table.Post();
    }
}
BENCHMARK(BM_PostOneChangedRow)->Unit(benchmark::kMillisecond);

// Baseline for the post: the same durable one-row UPDATE with plain Qt SQL.
void BM_PostPlainQtSqlUpdate(benchmark::State& state)
{
    const QString name = QStringLiteral("post-baseline");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(TAlias::Directory() + QStringLiteral("/SOIL.DB"));
        db.open();
        QSqlQuery query(db);
        query.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        int i = 0;
        for (auto _ : state) {
            query.exec(QStringLiteral("BEGIN IMMEDIATE"));
            query.prepare(QStringLiteral("UPDATE SOIL SET \"Värmeledningsförmågan\" = ? WHERE rowid = 1024"));
            query.addBindValue((++i % 2) ? 2.5 : 2.0);
            query.exec();
            query.exec(QStringLiteral("COMMIT"));
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
BENCHMARK(BM_PostPlainQtSqlUpdate)->Unit(benchmark::kMillisecond);

// Baseline: one connection to the server and a plain SELECT * of each of the ten tables.
void TenPlainSelectsOnTheServer()
{
    TPlainServer server;
    QSqlQuery query(server.Db());
    query.setForwardOnly(true);
    for (const QString& name : TTableSeed::FileNames()) {
        query.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(name.section(u'.', 0, 0)));
        while (query.next())
            benchmark::DoNotOptimize(query.value(0));
    }
}

void BM_TenPlainSelectsOnTheServer(benchmark::State& state)
{
    for (auto _ : state)
        TenPlainSelectsOnTheServer();
}
// Wall time: most of it is the server working.
BENCHMARK(BM_TenPlainSelectsOnTheServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both languages' sets opened through the alias from the server (one connection), all
// rows read, and closed again.
void BM_OpenTenServerTables(benchmark::State& state)
{
    PointAlias(true);
    for (auto _ : state)
        OpenTenTables();
    PointAlias(false);
}
// Wall time: most of it is the server working.
BENCHMARK(BM_OpenTenServerTables)->Unit(benchmark::kMillisecond)->UseRealTime();

// One changed cell posted to the server: its own transaction, the row checked first.
void BM_PostOneChangedRowOnTheServer(benchmark::State& state)
{
    PointAlias(true);
    {
        TTable table;
        table.Open(QString::fromLatin1(TAlias::DefaultAliasName), QStringLiteral("SOILEng.DB"));
        int i = 0;
        for (auto _ : state) {
            table.SetFieldText(1, (++i % 2) ? QStringLiteral("2.5") : QStringLiteral("2"));
            table.Post();
        }
    }
    PointAlias(false);
}
// Wall time: most of it is the server working.
BENCHMARK(BM_PostOneChangedRowOnTheServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline for the post: a plain one-row UPDATE of the same table, prepared once.
void BM_PlainUpdateOnTheServer(benchmark::State& state)
{
    TPlainServer server;
    QSqlQuery query(server.Db());
    query.prepare(QStringLiteral("UPDATE \"SOILEng\" SET \"Thermal Conductivity (uf)\" = ? WHERE vilo_row = 1024"));
    int i = 0;
    for (auto _ : state) {
        query.bindValue(0, (++i % 2) ? 2.5 : 2.0);
        query.exec();
    }
}
// Wall time: most of it is the server working.
BENCHMARK(BM_PlainUpdateOnTheServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// What start-up does before the tables open, over the ten current tables: no journal to
// follow, and each of the ten files is not of the old format.
void BM_LookForOldTables(benchmark::State& state)
{
    const QByteArray folder = TAlias::NativeDirectory();
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        TOldTableConversion::Recover(folder);
        benchmark::DoNotOptimize(TOldTableConversion::Plan(folder, today));
    }
}
BENCHMARK(BM_LookForOldTables)->Unit(benchmark::kMillisecond);

QString OldTablesDir()
{
    return gRoot->filePath(QStringLiteral("old"));
}

// Ten old-format tables converted where they are (each read by the library in a process
// of its own, written, the originals moved aside); the folder is set up again outside the
// timing. Wall time: the files are synchronised to disk.
void BM_ConvertTenOldTables(benchmark::State& state)
{
    const QString work = gRoot->filePath(QStringLiteral("converting"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        for (const QString& name : QDir(OldTablesDir()).entryList(QDir::Files))
            QFile::copy(QDir(OldTablesDir()).filePath(name), QDir(work).filePath(name));
        state.ResumeTiming();
        const std::optional<TConversionPlan> plan =
            TOldTableConversion::Plan(QFile::encodeName(work), QDate::currentDate());
        benchmark::DoNotOptimize(TOldTableConversion::Convert(*plan, {}));
    }
}
BENCHMARK(BM_ConvertTenOldTables)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline for the conversion: the ten current tables copied into a new folder, written and
// renamed into place as durably.
void BM_CopyTenTables(benchmark::State& state)
{
    const QString work = gRoot->filePath(QStringLiteral("copying"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(work).removeRecursively();
        state.ResumeTiming();
        benchmark::DoNotOptimize(TTableCopy::Copy({false, TAlias::Directory()}, {false, work}, false));
    }
}
BENCHMARK(BM_CopyTenTables)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    gRoot = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", gRoot->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", gRoot->filePath(QStringLiteral("data")).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vilo"));
    QCoreApplication::setApplicationName(QStringLiteral("vilo"));
    TAlias::Directory();  // seeds the default tables once, outside the timing
    QDir().mkpath(OldTablesDir());
    if (!ViloTest::WriteOldDefaultTables(OldTablesDir(), ViloTest::ThreeCodePages))
        return 1;
    // The server's tables: a private cluster that writes to disk, as a real server does.
    ViloTest::TPostgresCluster::Durable = true;
    gServerUri = ViloTest::TPostgresCluster::Shared().NewDatabase();
    TTableCopy::Copy({true, QString()}, {false, gServerUri}, false);

    QDir().mkpath(EmptyFilesDir());
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("create-%1").arg(i);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(EmptyFilesDir() + QStringLiteral("/%1.db").arg(i));
            db.open();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gRoot.reset();
    return 0;
}
