/*
 * Keeps both languages' five tables open in one thread, where TWatchCore turns every change,
 * refresh or failure signal into a settled Recompute that builds a fresh TTablesSnapshot (rows,
 * contents, JSON answer, etag, serial) and hands it to TTablesWatch::Publish under the mutex.
 * Request threads call State, which reads only that published state and the atomic answer time, so
 * it never waits for a table. Start runs Open on the watch thread and waits for it; Stop queues
 * Close and the core's deletion onto that thread and waits for the thread to end. ThreadTables
 * turns a snapshot back into a TTableSet private to the calling thread.
 */
#include "server/TTablesWatch.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <exception>
#include <map>
#include <optional>

#include "data/case/TCaseCaptions.h"
#include "data/study/TBatchCalculator.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TFolderChange.h"
#include "data/tables/TPostgresConnection.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableKind.h"
#include "data/tables/TTableSet.h"

namespace {

// How often a table server is asked whether it still answers, how long it has for that,
// and how long without an answer makes the tables unusable.
constexpr int kPingMs = 500;
constexpr std::chrono::milliseconds kPingLimit{1000};
// The silence limit is one ping interval plus one ping limit (500 + 1000 ms); FAnsweredMs moves
// only when a ping succeeds or a table refreshes.
constexpr qint64 kSilentMs = 1500;
// Changes that come together (a folder's files replaced one after the other) make one snapshot.
constexpr int kSettleMs = 50;

// Shared by both languages, so a serial names exactly one snapshot: ThreadTables rebuilds its
// cached set whenever the serial it holds differs.
std::atomic<quint64> gSerial{0};

// Steady clock, so moving the wall clock neither fakes nor hides a server's silence; FAnsweredMs
// holds the same units.
qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Slot of a language in every two-element array here: Swedish 1, any other language 0.
std::size_t IndexOf(TLanguage language)
{
    return language == TLanguage::Swedish ? 1 : 0;
}

// Slot of a table kind in the five-element arrays: the kind whose TableNumber is 1 goes to slot 0.
std::size_t IndexOf(TTableKind kind)
{
    return static_cast<std::size_t>(TableNumber(kind) - 1);
}

// Floor leaves the switch and takes FloorConfig below it, as does any value the switch does not
// list.
QString Caption(TLanguage language, TTableKind kind)
{
    const TCaseCaptions& t = CaseCaptions(language);
    switch (kind) {
        case TTableKind::City:
            return t.City;
        case TTableKind::Concrete:
            return t.Concrete;
        case TTableKind::Insulation:
            return t.Insulation;
        case TTableKind::Soil:
            return t.Soil;
        case TTableKind::Floor:
            break;
    }
    return t.FloorConfig;
}

// One table as the tables answer shows it: column names, then every record as an array of cell
// texts in field order. The name is the language's file name without its last extension, so a file
// "name.ext" gives "name".
QJsonObject TableJson(TLanguage language, TTableKind kind, const TTable& table)
{
    QJsonArray columns;
    for (const QString& name : table.FieldNames())
        columns.append(name);
    QJsonArray rows;
    const int count = table.RecordCount();
    const int fields = table.FieldCount();
    for (int row = 0; row < count; ++row) {
        QJsonArray cells;
        for (int position = 0; position < fields; ++position)
            cells.append(table.CellText(row, position));
        rows.append(cells);
    }
    QString name = TableFileName(language, kind);
    name.truncate(name.lastIndexOf(QLatin1Char('.')));
    return {{QStringLiteral("table"), name},
            {QStringLiteral("caption"), Caption(language, kind)},
            {QStringLiteral("columns"), columns},
            {QStringLiteral("rows"), rows}};
}

// "sv" for Swedish, "en" otherwise; written beside the etag at the top of each snapshot's JSON.
QString LanguageCode(TLanguage language)
{
    return language == TLanguage::Swedish ? QStringLiteral("sv") : QStringLiteral("en");
}

}  // namespace

// Lives in the watch's thread with the tables: every table call happens there.
class TWatchCore : public QObject {
public:
    // Its timers are its children, so that they move into the watch's thread with it.
    TWatchCore(TTablesWatch& Watch, TAliasTarget Target)
        : FWatch(Watch),
          FTarget(std::move(Target)),
          FSettle{new QTimer(this), new QTimer(this)},
          FPing(new QTimer(this))
    {
        // Single-shot and restarted by every change, so a burst of changes less than 50 ms apart
        // ends in one Recompute 50 ms after the last of them.
        for (QTimer* timer : FSettle) {
            timer->setSingleShot(true);
            timer->setInterval(kSettleMs);
        }
        // One timer per language: a change in the English tables neither delays nor triggers the
        // Swedish snapshot.
        connect(FSettle[0], &QTimer::timeout, this, [this] { Recompute(TLanguage::English); });
        connect(FSettle[1], &QTimer::timeout, this, [this] { Recompute(TLanguage::Swedish); });
        FPing->setInterval(kPingMs);
        connect(FPing, &QTimer::timeout, this, &TWatchCore::Ping);
    }

    // Runs on the watch thread (Start invokes it there) and publishes a first snapshot of each
    // language before it returns, so State has one as soon as Start does.
    void Open()
    {
        // Folder tables only: a folder change cut short is completed before any file is opened.
        if (!FTarget.Server)
            TFolderChange::Recover(FTarget.Directory);
        for (TLanguage language : {TLanguage::English, TLanguage::Swedish}) {
            // The tables answer with a full stop; each request names its own separator.
            auto* set = new TTableSet(language, TNumberStyle{'.'}, this);
            FSets[IndexOf(language)] = set;
            for (TTableKind kind : AllTableKinds) {
                TTable* table = set->Table(kind);
                const QString fileName = TableFileName(language, kind);
                if (FTarget.Server)
                    table->OpenServer(*FTarget.Server, fileName);
                else
                    table->OpenNativeFile(FTarget.Directory + '/' + fileName.toLatin1());
                // Reset, row and layout changes all just restart the language's settle timer; the
                // snapshot itself is built later by Recompute.
                const auto changed = [this, language] { FSettle[IndexOf(language)]->start(); };
                connect(table, &TTable::Reset, this, changed);
                connect(table, &TTable::RowsChanged, this, changed);
                connect(table, &TTable::LayoutChanged, this, changed);
                // A successful refresh counts as the server answering; if it clears a stored fault
                // of that table, a Recompute is due so the fault leaves the published state.
                connect(table, &TTable::Refreshed, this, [this, language, kind] {
                    FWatch.FAnsweredMs = NowMs();
                    if (FFaults[IndexOf(language)].erase(kind) > 0)
                        FSettle[IndexOf(language)]->start();
                });
                // The latest reason for a kind replaces an earlier one; the settle timer then
                // publishes it.
                connect(table, &TTable::RefreshFailed, this, [this, language, kind](const QString& why) {
                    FFaults[IndexOf(language)][kind] = why;
                    FSettle[IndexOf(language)]->start();
                });
            }
            Recompute(language);
        }
        // Without this FAnsweredMs would still be 0 and State would at once report a table server
        // as silent.
        FWatch.FAnsweredMs = NowMs();
        // Folder tables have no ping.
        if (FTarget.Server)
            FPing->start();
    }

    // Timers stop before the sets go, so no Recompute reaches a deleted set; slots are nulled
    // because Close can run twice, once in Start's failure path and again from Stop.
    void Close()
    {
        FPing->stop();
        for (QTimer* timer : FSettle)
            timer->stop();
        for (TTableSet*& set : FSets) {
            delete set;
            set = nullptr;
        }
    }

private:
    // Stops the pending settle first: a direct call from Open or Ping already covers the changes
    // it waited for.
    void Recompute(TLanguage language)
    {
        FSettle[IndexOf(language)]->stop();
        const TTableSet& set = *FSets[IndexOf(language)];
        // The map is ordered by kind, so with several failing tables the published fault is that
        // of the first kind in enum order.
        const std::map<TTableKind, QString>& faults = FFaults[IndexOf(language)];
        // A table that cannot be read again leaves its old rows: they are not answered from.
        QString fault = faults.empty() ? QString() : faults.begin()->second;
        auto snapshot = std::make_shared<TTablesSnapshot>();
        snapshot->Language = language;
        QJsonObject tables;
        std::array<const TTable*, 5> open{};
        for (TTableKind kind : AllTableKinds) {
            const TTable& table = *set.Table(kind);
            tables.insert(QLatin1String(NameColumnNames[IndexOf(kind)]), TableJson(language, kind, table));
            snapshot->Names[IndexOf(kind)] = table.TableName();
            snapshot->Contents[IndexOf(kind)] = table.Contents();
            open[IndexOf(kind)] = &table;
        }
        // A failure to read the named rows replaces any table fault, but the snapshot is still
        // published with its tables and contents.
        try {
            snapshot->Rows = TNamedRows::Read(open, language, '.');
        } catch (const TDatabaseError& e) {
            fault = e.Message();
        }
        // Tag from the tables' compact JSON alone: the first 32 hex digits of its SHA-256, so
        // equal contents give an equal tag across recomputes.
        const QByteArray etag =
            QCryptographicHash::hash(QJsonDocument(tables).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
                .toHex()
                .left(32);
        snapshot->Etag = etag;
        snapshot->TablesJson = QJsonDocument(QJsonObject{{QStringLiteral("language"), LanguageCode(language)},
                                                         {QStringLiteral("etag"), QString::fromLatin1(etag)},
                                                         {QStringLiteral("tables"), tables}})
                                   .toJson(QJsonDocument::Compact);
        // Taken for every snapshot, even when the tag is unchanged, so thread caches are rebuilt
        // after every Recompute.
        snapshot->Serial = ++gSerial;
        const bool moved = etag != FEtags[IndexOf(language)];
        FEtags[IndexOf(language)] = etag;
        FWatch.Publish(language, std::move(snapshot), fault);
        // Announced only when the tag moved and a snapshot of this language was published before,
        // so the first snapshot made by Open is never announced.
        if (moved && FPublished[IndexOf(language)] && FWatch.FChanged)
            FWatch.FChanged(language, etag);
        FPublished[IndexOf(language)] = true;
    }

    // A table server is asked whether it answers; after it did not, its connection is opened
    // again and every table read anew before the tables are answered from again.
    void Ping()
    {
        std::shared_ptr<TPostgresConnection> connection;
        try {
            connection = TPostgresConnection::Open(*FTarget.Server);
        } catch (const TDatabaseError& e) {
            // A failure to open sets the server fault but leaves FAnsweredMs, so State shows it
            // once the silence limit passes.
            FWatch.SetServerFault(QStringLiteral("The tables cannot be reached: %1").arg(e.Message()));
            return;
        }
        // After a lost connection is reopened, every table of both languages is refreshed, each
        // failure kept per kind, and both snapshots rebuilt before the server fault is cleared.
        if (connection->Lost()) {
            if (!connection->Reconnect()) {
                FWatch.SetServerFault(QStringLiteral("The tables cannot be reached: the database server %1 does not "
                                                     "answer")
                                          .arg(connection->ServerText()));
                return;
            }
            for (TTableSet* set : FSets)
                for (TTableKind kind : AllTableKinds) {
                    try {
                        set->Table(kind)->Refresh();
                        FFaults[IndexOf(set->Language())].erase(kind);
                    } catch (const TDatabaseError& e) {
                        FFaults[IndexOf(set->Language())][kind] = e.Message();
                    }
                }
            Recompute(TLanguage::English);
            Recompute(TLanguage::Swedish);
        } else if (!connection->Ping(kPingLimit)) {
            return;
        }
        // Reached after a good ping or a successful reconnect: the server fault is cleared and the
        // answer time renewed.
        FWatch.SetServerFault(QString());
        FWatch.FAnsweredMs = NowMs();
    }

    TTablesWatch& FWatch;
    TAliasTarget FTarget;
    std::array<TTableSet*, 2> FSets{};
    // Per language, the reason each failing table kind last gave; entries go as their tables
    // refresh.
    std::array<std::map<TTableKind, QString>, 2> FFaults;
    // Last tag published per language, compared in Recompute to decide whether to announce.
    std::array<QByteArray, 2> FEtags;
    // Whether a language has published once; its first publication is not announced.
    std::array<bool, 2> FPublished{};
    std::array<QTimer*, 2> FSettle;
    QTimer* FPing;
};

TTablesWatch::TTablesWatch(TAliasTarget Target) : FTarget(std::move(Target)) {}

TTablesWatch::~TTablesWatch()
{
    Stop();
}

// Open runs on the watch thread while this thread waits (BlockingQueuedConnection), which is why
// failure can be captured by reference; on failure the core closes, Stop ends the thread, and the
// exception is rethrown here.
void TTablesWatch::Start()
{
    FThread = new QThread;
    FThread->setObjectName(QStringLiteral("tables"));
    FCore = new TWatchCore(*this, FTarget);
    FCore->moveToThread(FThread);
    FThread->start();
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        FCore,
        [this, &failure] {
            try {
                FCore->Open();
            } catch (...) {
                failure = std::current_exception();
                FCore->Close();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        Stop();
        std::rethrow_exception(failure);
    }
}

// Does nothing when never started or already stopped. Close and the core's deletion are queued
// onto the watch thread, which then quits its event loop; wait returns once it has.
void TTablesWatch::Stop()
{
    if (!FThread)
        return;
    QMetaObject::invokeMethod(
        FCore,
        [this] {
            FCore->Close();
            delete FCore;
            FCore = nullptr;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    FThread->wait();
    delete FThread;
    FThread = nullptr;
}

// Copies the published state under the mutex and then judges it; the tables themselves are never
// touched.
TTablesState TTablesWatch::State(TLanguage Language) const
{
    const std::lock_guard lock(FMutex);
    TTablesState state = FStates[IndexOf(Language)];
    // For a table server, silence longer than kSilentMs overrides any table fault: last answer at
    // 10000 ms, now 11600 ms, 1600 > 1500, so the stored server fault, or the default message when
    // none is stored, comes with the last snapshot. Otherwise, with no fault and no snapshot yet,
    // the tables are not open.
    if (FTarget.Server && NowMs() - FAnsweredMs.load() > kSilentMs)
        state.Fault = FServerFault.isEmpty()
                          ? QStringLiteral("The tables cannot be reached: the database server %1 does not answer")
                                .arg(FTarget.Server->Text())
                          : FServerFault;
    else if (state.Fault.isEmpty() && !state.Snapshot)
        state.Fault = QStringLiteral("The tables are not open");
    return state;
}

// No lock guards FChanged and Recompute calls it on the watch thread, so it is set before Start,
// as main does.
void TTablesWatch::SetChanged(std::function<void(TLanguage, const QByteArray&)> Changed)
{
    FChanged = std::move(Changed);
}

void TTablesWatch::Publish(TLanguage Language, std::shared_ptr<const TTablesSnapshot> Snapshot, QString Fault)
{
    const std::lock_guard lock(FMutex);
    // Snapshot and fault are replaced together, so State never pairs a snapshot with the fault of
    // another publication.
    FStates[IndexOf(Language)] = {std::move(Snapshot), std::move(Fault)};
}

void TTablesWatch::SetServerFault(QString Fault)
{
    // Held here too, as State reads FServerFault under the same mutex.
    const std::lock_guard lock(FMutex);
    FServerFault = std::move(Fault);
}

const TTableSet& TTablesWatch::ThreadTables(const TTablesSnapshot& Snapshot)
{
    struct TCached {
        quint64 Serial = 0;
        std::unique_ptr<TTableSet> Set;
    };
    // Each thread keeps one set per language, rebuilt from the snapshot's names and contents
    // whenever its serial differs; the returned reference stays valid until that thread asks for a
    // snapshot of that language with another serial.
    thread_local std::array<TCached, 2> cache;
    TCached& cached = cache[IndexOf(Snapshot.Language)];
    if (!cached.Set || cached.Serial != Snapshot.Serial) {
        auto set = std::make_unique<TTableSet>(Snapshot.Language, TNumberStyle{'.'});
        for (TTableKind kind : AllTableKinds)
            set->Table(kind)->OpenContents(Snapshot.Names[IndexOf(kind)], Snapshot.Contents[IndexOf(kind)]);
        cached = {Snapshot.Serial, std::move(set)};
    }
    return *cached.Set;
}
