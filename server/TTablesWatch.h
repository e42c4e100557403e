// The service's tables of both languages, open in a thread of their own and watched there
// (other programs' changes of rows, files replaced under the folder, a table server that
// goes away or stops answering). Each change makes a new snapshot: one consistent, never
// changing state of a language's five tables that any number of requests read at once
// without waiting for the tables. Whether the tables can be used is known at every moment
// without asking them.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "data/TLanguage.h"
#include "data/study/TNamedRows.h"
#include "data/tables/TAlias.h"
#include "data/tables/TTableStore.h"

class QThread;
class TTableSet;
class TWatchCore;

struct TTablesSnapshot {
    TLanguage Language = TLanguage::English;
    quint64 Serial = 0;     // a new number for every snapshot of either language
    QByteArray Etag;        // changes with every change of the tables' contents
    QByteArray TablesJson;  // GET /api/tables's answer
    // The five tables' file names and rows, in TTableKind order.
    std::array<QString, 5> Names;
    std::array<TTableStore::TContents, 5> Contents;
    TNamedRows Rows;  // cells read with a full stop
};

struct TTablesState {
    std::shared_ptr<const TTablesSnapshot> Snapshot;
    QString Fault;  // why the tables cannot be used now; empty when they can
};

class TTablesWatch {
public:
    explicit TTablesWatch(TAliasTarget Target);
    ~TTablesWatch();
    TTablesWatch(const TTablesWatch&) = delete;
    TTablesWatch& operator=(const TTablesWatch&) = delete;

    // Opens the tables of both languages in the watch's thread, as the desktop's start-up
    // opens them (a folder change cut short is completed first). Throws TDatabaseError.
    void Start();
    // Ends the watch and its thread.
    void Stop();

    // Language's tables as they are now: their snapshot, or why they cannot be used.
    // Never waits for the tables.
    TTablesState State(TLanguage Language) const;

    // Called on the watch's thread each time a language's tag changes.
    void SetChanged(std::function<void(TLanguage Language, const QByteArray& Etag)> Changed);

    // The tables' own TTableSet of Snapshot, made in the calling thread and kept for it
    // until the next snapshot of that language: its cursors are the thread's own.
    static const TTableSet& ThreadTables(const TTablesSnapshot& Snapshot);

private:
    friend class TWatchCore;
    void Publish(TLanguage Language, std::shared_ptr<const TTablesSnapshot> Snapshot, QString Fault);
    void SetServerFault(QString Fault);

    TAliasTarget FTarget;
    QThread* FThread = nullptr;
    TWatchCore* FCore = nullptr;
    mutable std::mutex FMutex;
    std::array<TTablesState, 2> FStates;
    QString FServerFault;                // the table server does not answer
    std::atomic<qint64> FAnsweredMs{0};  // when the table server last answered (steady ms)
    std::function<void(TLanguage, const QByteArray&)> FChanged;
};
