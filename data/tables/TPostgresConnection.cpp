/*
 * Keeps one Qt SQL connection per connection string in a process-wide table of weak pointers, so
 * every store on the same database shares it and it closes when its last owner lets go. Open hands
 * out the live one or makes and opens a new one. Each successful OpenDatabase sets the session's
 * timeouts and raises the epoch, so statements prepared on an earlier session can be recognised. A
 * TWait scope arms a TAnswerWatch on the connection's socket; when the outermost wait ends after
 * its watch expired, the connection is marked lost. Reconnect then opens it again and subscribes
 * again if it listened before.
 */
#include "data/tables/TPostgresConnection.h"

#include "data/tables/TAnswerWatch.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TStoreError.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

#include <dlfcn.h>

namespace {

// One connection per database (its connection string), alive while a table uses it.
QHash<QString, std::weak_ptr<TPostgresConnection>>& Connections()
{
    // Weak pointers: an entry never keeps a connection alive, and an expired one is overwritten by
    // Open.
    static QHash<QString, std::weak_ptr<TPostgresConnection>> connections;
    return connections;
}

// Only grows, so every connection gets a distinct Qt connection name.
int gConnectionCounter = 0;

// Long enough to ride out another program's short write, short enough to answer; a
// statement that runs on and on is ended by the server before the program gives up on it.
QString SessionSettings()
{
    // With ServerLimitSeconds 15 the statement timeout is 15000 ms, below AnswerLimitSeconds 20,
    // so the server ends a long statement before the client's wait runs out.
    return QStringLiteral("SET lock_timeout = 3000; SET statement_timeout = %1; SET client_min_messages = warning")
        .arg(TPostgresConnection::ServerLimitSeconds * 1000);
}

// The client library's PQsocket, found in the library that Qt's driver loaded: the
// program links no client library of its own, so a folder start never loads one.
using TSocketOf = int (*)(const void*);
TSocketOf SocketFunction()
{
    // Looked up once, on the first call.
    static const TSocketOf function = []() -> TSocketOf {
        // RTLD_NOLOAD only finds a library already in the process; otherwise the result is null
        // and no socket is known.
        void* library = ::dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
        return library ? reinterpret_cast<TSocketOf>(::dlsym(library, "PQsocket")) : nullptr;
    }();
    return function;
}

}  // namespace

std::shared_ptr<TPostgresConnection> TPostgresConnection::Open(const TServerAddress& Address)
{
    const QString key = Address.ConnectionString();
    // lock() yields null when the last owner is gone, even while the stale entry is still in the
    // table.
    if (std::shared_ptr<TPostgresConnection> existing = Connections().value(key).lock())
        return existing;
    // Plain new because the constructor is private.
    std::shared_ptr<TPostgresConnection> connection(new TPostgresConnection(Address));
    QString why;
    // A failed open throws before the insert, so the new object is destroyed while unwinding.
    if (!connection->OpenDatabase(&why))
        throw TDatabaseError(QStringLiteral("Cannot connect to the database server %1: %2")
                                 .arg(Address.Text(), TServerAddress::WithoutSecrets(why)));
    Connections().insert(key, connection);
    return connection;
}

// Takes the next counter value, e.g. the third connection made is named vilo-server-3.
TPostgresConnection::TPostgresConnection(const TServerAddress& Address)
    : FAddress(Address), FConnectionName(QStringLiteral("vilo-server-%1").arg(++gConnectionCounter))
{
}

TPostgresConnection::~TPostgresConnection()
{
    // Removes the entry so a later Open makes a new connection.
    Connections().remove(FAddress.ConnectionString());
    {
        // The handle lives in its own scope so no copy of the connection is left when
        // removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

bool TPostgresConnection::OpenDatabase(QString* Why)
{
    // A reconnection reuses the named connection already registered; the first opening adds one
    // with the QPSQL driver.
    QSqlDatabase db = QSqlDatabase::contains(FConnectionName)
                          ? QSqlDatabase::database(FConnectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FConnectionName);
    if (!db.isValid()) {
        *Why = QStringLiteral("the program's PostgreSQL driver is not installed (Debian package libqt6sql6-psql; %1)")
                   .arg(EngineText(db.lastError()));
        return false;
    }
    // Closed first so a reopening starts a fresh session with the options below.
    db.close();
    // Every parameter goes as one connection string, each value quoted; nothing of it is a password.
    db.setConnectOptions(FAddress.ConnectionString());
    if (!db.open()) {
        *Why = EngineText(db.lastError());
        return false;
    }
    {
        // The settings statement is bounded by a wait too; if it fails the database is closed, so
        // Lost reports it.
        TWait wait(*this);
        QSqlQuery settings(db);
        if (!settings.exec(SessionSettings())) {
            *Why = FailureText(settings.lastError());
            db.close();
            return false;
        }
    }
    // Clears the lost mark and starts a new epoch; stores compare it to drop queries prepared on
    // the old session.
    FLost = false;
    ++FEpoch;
    return true;
}

int TPostgresConnection::Epoch() const
{
    return FEpoch;
}

QSqlDatabase TPostgresConnection::Database() const
{
    return QSqlDatabase::database(FConnectionName, false);
}

QString TPostgresConnection::ServerText() const
{
    return FAddress.Text();
}

bool TPostgresConnection::Lost() const
{
    // Also lost when Qt reports the connection closed without any failure having marked it.
    return FLost || !Database().isOpen();
}

void TPostgresConnection::MarkLost()
{
    FLost = true;
}

bool TPostgresConnection::Reconnect()
{
    if (!FLost && Database().isOpen())
        return true;
    QString why;
    if (!OpenDatabase(&why))
        return false;
    // Subscriptions belong to the old session; clearing the flag first lets Listen subscribe
    // again.
    if (FListening) {
        FListening = false;
        Listen();
    }
    // Only after a real reopening, so listeners know to read again.
    emit Reconnected();
    return true;
}

bool TPostgresConnection::HasGenerations()
{
    // -1 unknown, 0 absent, 1 present; a failing query leaves it unknown and answers false, so it
    // is asked again next time.
    if (FHasGenerations < 0) {
        TWait wait(*this);
        QSqlQuery query(Database());
        if (!query.exec(QStringLiteral("SELECT to_regclass('vilo_generation') IS NOT NULL")) || !query.next())
            return false;
        FHasGenerations = query.value(0).toBool() ? 1 : 0;
    }
    return FHasGenerations == 1;
}

void TPostgresConnection::ForgetGenerations()
{
    FHasGenerations = -1;
}

void TPostgresConnection::Listen()
{
    if (FListening)
        return;
    QSqlDriver* driver = Database().driver();
    bool subscribed = false;
    if (driver) {
        TWait wait(*this);
        subscribed = driver->subscribeToNotification(QLatin1String(ChangesChannel));
    }
    if (!subscribed)
        return;
    FListening = true;
    // The handler is connected once per object; a later Listen after Reconnect only subscribes
    // again.
    if (FNotificationsConnected)
        return;
    FNotificationsConnected = true;
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource source, const QVariant& payload) {
                // This program's own writes are in its tables already.
                if (name == QLatin1String(ChangesChannel) && source == QSqlDriver::OtherSource)
                    emit Changed(payload.toString());
            });
}

bool TPostgresConnection::Ping(std::chrono::milliseconds Limit)
{
    if (Lost())
        return false;
    bool answered = false;
    {
        // Uses Limit instead of the default; when it runs out, the wait's end already marks the
        // connection lost.
        const TWait wait(*this, Limit);
        QSqlQuery query(Database());
        answered = query.exec(QStringLiteral("SELECT 1")) && query.next();
    }
    if (!answered)
        MarkLost();
    return answered;
}

int TPostgresConnection::Socket() const
{
    const QSqlDriver* driver = Database().driver();
    if (!driver)
        return -1;
    const QVariant handle = driver->handle();
    // The driver's handle is the client library's connection (its type named after the struct).
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return -1;
    // The variant holds the pointer itself, so its data is read as a pointer to a pointer.
    const void* connection = *static_cast<void* const*>(handle.constData());
    const TSocketOf socketOf = connection ? SocketFunction() : nullptr;
    // -1 when there is no connection or the function was not found.
    return socketOf ? socketOf(connection) : -1;
}

TPostgresConnection::TWait::TWait(TPostgresConnection& Connection, std::chrono::milliseconds Limit)
    : FConnection(Connection)
{
    // Only the outermost wait arms a watch; nested ones only count, so they share its limit and
    // start.
    if (FConnection.FWaitDepth++ > 0)
        return;
    // Clears the previous timeout so TimedOut speaks of this wait only.
    FConnection.FTimedOut = false;
    FConnection.FWatch = std::make_unique<TAnswerWatch>(FConnection.Socket(), Limit);
}

TPostgresConnection::TWait::~TWait()
{
    if (--FConnection.FWaitDepth > 0)
        return;
    // Only the outermost wait's end checks the watch; an expired one marks the connection lost.
    if (FConnection.FWatch->Expired()) {
        FConnection.FTimedOut = true;
        FConnection.MarkLost();
    }
    FConnection.FWatch.reset();
}

void TPostgresConnection::TWait::Renew()
{
    if (FConnection.FWatch)
        FConnection.FWatch->Renew();
}

bool TPostgresConnection::TimedOut() const
{
    // True while a wait's watch has already expired, or after such a wait ended, until the next
    // outermost wait begins.
    return FTimedOut || (FWatch && FWatch->Expired());
}

QString TPostgresConnection::NoAnswerText() const
{
    return QStringLiteral("the database server %1 did not answer within %2 seconds")
        .arg(ServerText())
        .arg(AnswerLimitSeconds);
}

QString TPostgresConnection::FailureText(const QSqlError& Error) const
{
    // A timeout takes precedence over the engine's text, e.g. "the server did not answer within 20
    // seconds".
    return TimedOut() ? QStringLiteral("the server did not answer within %1 seconds").arg(AnswerLimitSeconds)
                      : EngineText(Error);
}
