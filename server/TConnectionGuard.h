// The listening socket with the contract's limits on connections, before a request
// reaches the HTTP server: at most MaximumConnections open at once (more are closed at
// once), a request head of at most MaximumHeadBytes (431), a body of at most
// MaximumBodyBytes and only with a Content-Length (413, 411), and a connection idle for
// the idle time closed (408 while a request was coming in).
#pragma once

#include <QByteArray>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

inline constexpr int MaximumConnections = 100;
inline constexpr qsizetype MaximumHeadBytes = 16 * 1024;
inline constexpr int DefaultIdleSeconds = 30;

// The headers every answer carries, also an answer the guard gives itself.
QByteArray SecurityHeaderLines();

// A socket property the HTTP server sets while it holds an answer back (a long poll): the
// connection is not idle then.
inline constexpr const char* AnswerPendingProperty = "viloAnswerPending";

class TConnectionGuard : public QTcpServer {
    Q_OBJECT
public:
    // Log is told of each request the guard answers itself: method, path, status.
    using TLog = std::function<void(const QByteArray& Method, const QByteArray& Path, int Status, qint64 Ms)>;

    // A guard closing connections idle for IdleSeconds.
    explicit TConnectionGuard(int IdleSeconds, TLog Log, QObject* parent = nullptr);

    // The connections open now.
    int OpenConnections() const { return FOpen; }

    // The next accepted connection, watched from now on.
    QTcpSocket* nextPendingConnection() override;

protected:
    void incomingConnection(qintptr Descriptor) override;

private:
    int FIdleMs;
    TLog FLog;
    int FOpen = 0;
};
