/*
 * Shares one PostgreSQL connection per connection string through a process-wide registry of weak
 * pointers. Tables hold shared pointers, and when the last one goes, the destructor closes the Qt
 * connection and drops the registry entry. OpenDatabase opens the named Qt connection and applies
 * the session settings; each success clears the lost flag and raises the epoch, so callers can
 * tell that a new session began. Reconnect reopens only a lost or closed connection, subscribes to
 * change notifications again if it was listening, and emits Reconnected. Listen passes on
 * notifications from other sessions on the changes channel as Changed.
 */
#include "data/TPostgresConnection.h"

#include "data/TDatabaseError.h"
#include "data/TStoreError.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace {

// One connection per database (its connection string), alive while a table uses it.
QHash<QString, std::weak_ptr<TPostgresConnection>>& Connections()
{
    // A function-local static, built on first use, so the registry exists before any connection is
    // opened or destroyed.
    static QHash<QString, std::weak_ptr<TPostgresConnection>> connections;
    return connections;
}

// Gives each object its own Qt connection name, even when it is made for a string whose earlier
// connection has already expired.
int gConnectionCounter = 0;

// Long enough to ride out another program's short write, short enough to answer.
constexpr const char* kSessionSettings = "SET lock_timeout = 3000; SET client_min_messages = warning";

}  // namespace

std::shared_ptr<TPostgresConnection> TPostgresConnection::Open(const TServerAddress& Address)
{
    // The key is the whole connection string, so only addresses that give the same parameters in
    // the same order share a connection.
    const QString key = Address.ConnectionString();
    // lock() yields null both for a missing entry and for an expired one; the insert further down
    // then replaces the stale entry.
    if (std::shared_ptr<TPostgresConnection> existing = Connections().value(key).lock())
        return existing;
    std::shared_ptr<TPostgresConnection> connection(new TPostgresConnection(Address));
    QString why;
    // The registry is written only after a successful open. A failed object is destroyed as the
    // exception leaves, and its destructor removes the key and its Qt connection.
    if (!connection->OpenDatabase(&why))
        throw TDatabaseError(QStringLiteral("Cannot connect to the database server %1: %2").arg(Address.Text(), why));
    Connections().insert(key, connection);
    return connection;
}

TPostgresConnection::TPostgresConnection(const TServerAddress& Address)
    : FAddress(Address), FConnectionName(QStringLiteral("vilo-server-%1").arg(++gConnectionCounter))
{
}

TPostgresConnection::~TPostgresConnection()
{
    Connections().remove(FAddress.ConnectionString());
    {
        // Scoped so that this handle is released before removeDatabase, which Qt expects once no
        // handle refers to the connection any more.
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

bool TPostgresConnection::OpenDatabase(QString* Why)
{
    // On a reconnect the Qt connection already exists under this name and is reused; only the
    // first open creates it with the QPSQL driver.
    QSqlDatabase db = QSqlDatabase::contains(FConnectionName)
                          ? QSqlDatabase::database(FConnectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FConnectionName);
    // The handle is invalid when Qt cannot load the QPSQL driver.
    if (!db.isValid()) {
        *Why = QStringLiteral("the program's PostgreSQL driver is not installed (Debian package libqt6sql6-psql; %1)")
                   .arg(EngineText(db.lastError()));
        return false;
    }
    // Connect options take effect only at the next open, so the connection is closed before they
    // are set.
    db.close();
    // Every parameter goes as one connection string, each value quoted; nothing of it is a password.
    db.setConnectOptions(FAddress.ConnectionString());
    if (!db.open()) {
        *Why = EngineText(db.lastError());
        return false;
    }
    QSqlQuery settings(db);
    // Runs on every open, because each reconnect starts a new server session without these
    // settings.
    if (!settings.exec(QLatin1String(kSessionSettings))) {
        *Why = EngineText(settings.lastError());
        db.close();
        return false;
    }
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
    // Lost when MarkLost flagged it or when Qt no longer reports the connection open.
    return FLost || !Database().isOpen();
}

void TPostgresConnection::MarkLost()
{
    FLost = true;
}

bool TPostgresConnection::Reconnect()
{
    // A healthy connection is left as it is and counts as reconnected.
    if (!FLost && Database().isOpen())
        return true;
    QString why;
    if (!OpenDatabase(&why))
        return false;
    // The old subscription belonged to the closed session; the flag is cleared so that Listen does
    // not return early.
    if (FListening) {
        FListening = false;
        Listen();
    }
    emit Reconnected();
    return true;
}

bool TPostgresConnection::HasGenerations()
{
    // FHasGenerations is -1 while unknown, otherwise 0 or 1. A failed query returns false without
    // caching, so the next call asks the server again.
    if (FHasGenerations < 0) {
        QSqlQuery query(Database());
        // to_regclass yields NULL for a missing relation rather than an error.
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
    if (!driver || !driver->subscribeToNotification(QLatin1String(ChangesChannel)))
        return;
    FListening = true;
    // The signal is connected only once, so a subscription renewed after a reconnect does not add
    // a second handler that would emit Changed twice.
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
