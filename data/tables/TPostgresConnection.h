// One connection to a PostgreSQL server, shared by every table of the program on that
// database and used through Qt SQL only (its driver plugin, and with it the client
// library, is loaded only when the first such connection is made). It opens again after
// the server went away, and tells which tables other sessions changed.
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <memory>

#include "data/tables/TServerAddress.h"

class QSqlError;
class TAnswerWatch;

class TPostgresConnection : public QObject {
    Q_OBJECT
public:
    // The shared connection to Address, opened now when there is none yet. Throws
    // TDatabaseError "Cannot connect to the database server <URI>: <why>".
    static std::shared_ptr<TPostgresConnection> Open(const TServerAddress& Address);
    ~TPostgresConnection() override;

    // The connection (open unless the server went away).
    QSqlDatabase Database() const;
    // The server as messages name it.
    QString ServerText() const;
    // Opens the connection again when it was lost; true when it is open afterwards.
    bool Reconnect();
    // Counts the openings of the connection: statements prepared on an earlier one are gone.
    int Epoch() const;
    // True once a failure showed the connection lost, until it is opened again.
    bool Lost() const;
    // Marks the connection lost after a failure that was the connection's.
    void MarkLost();
    // True when the program's changes schema is there (the table of generations).
    bool HasGenerations();
    // Forgets whether the table of generations is there.
    void ForgetGenerations();
    // Listens for the changes that the tables' triggers tell (Changed).
    void Listen();
    // Asks the server for a one-row answer within Limit; a connection that gives none is
    // marked lost. True when the server answered.
    bool Ping(std::chrono::milliseconds Limit);

    // The channel the tables' triggers notify on, with the table's name as payload.
    static constexpr const char* ChangesChannel = "vilo_changes";

    // How long a statement may wait for the server's answer before the connection is
    // given up as lost; the server itself ends a statement that runs for ServerLimitSeconds.
    static constexpr int AnswerLimitSeconds = 20;
    static constexpr int ServerLimitSeconds = 15;

    // While one lives, a statement on the connection that gets no answer within
    // AnswerLimitSeconds ends as a lost connection, and TimedOut says so. Nested ones
    // share the outermost one's limit.
    class TWait {
    public:
        explicit TWait(TPostgresConnection& Connection,
                       std::chrono::milliseconds Limit = std::chrono::seconds(AnswerLimitSeconds));
        ~TWait();
        TWait(const TWait&) = delete;
        TWait& operator=(const TWait&) = delete;
        // Gives the wait its whole limit again (an answer that keeps coming, row by row).
        void Renew();

    private:
        TPostgresConnection& FConnection;
    };
    // True when the last wait ran out of time (until the next one begins).
    bool TimedOut() const;
    // "the database server <URI> did not answer within 20 seconds".
    QString NoAnswerText() const;
    // Why a statement failed, for a message: that the server did not answer in time, or
    // the engine's text.
    QString FailureText(const QSqlError& Error) const;

signals:
    // Another session committed a change of table Table.
    void Changed(const QString& Table);
    // The connection was opened again: changes may have been missed meanwhile.
    void Reconnected();

private:
    explicit TPostgresConnection(const TServerAddress& Address);
    bool OpenDatabase(QString* Why);
    int Socket() const;

    TServerAddress FAddress;
    QString FConnectionName;
    bool FLost = false;
    bool FListening = false;
    bool FNotificationsConnected = false;
    int FHasGenerations = -1;  // unknown until asked
    int FEpoch = 0;
    int FWaitDepth = 0;
    std::unique_ptr<TAnswerWatch> FWatch;  // while a wait lives
    bool FTimedOut = false;
};
