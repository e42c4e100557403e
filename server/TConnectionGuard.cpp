#include "server/TConnectionGuard.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

#include <cstring>

#include "server/TRequestBody.h"

namespace {

const char* ReasonPhrase(int status)
{
    switch (status) {
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Bad Request";
    }
}

// Follows the requests on one connection by their bytes, as they arrive and before the
// HTTP server reads them: where a head ends, how long its body is.
class TConnectionWatch : public QObject {
public:
    TConnectionWatch(QTcpSocket* Socket, int IdleMs, const TConnectionGuard::TLog& Log)
        : QObject(Socket), FSocket(Socket), FLog(Log)
    {
        FIdle.setSingleShot(true);
        FIdle.setInterval(IdleMs);
        connect(&FIdle, &QTimer::timeout, this, &TConnectionWatch::Idle);
        connect(Socket, &QTcpSocket::readyRead, this, &TConnectionWatch::Arrived);
        connect(Socket, &QTcpSocket::bytesWritten, this, [this] { FIdle.start(); });
        FIdle.start();
    }

private:
    void Arrived()
    {
        FIdle.start();
        if (FRefused) {
            FSocket->readAll();
            return;
        }
        const QByteArray bytes = FSocket->peek(FSocket->bytesAvailable());
        qsizetype at = 0;
        while (at < bytes.size() && !FRefused) {
            if (FBodyLeft > 0) {
                const qsizetype take = qMin<qint64>(FBodyLeft, bytes.size() - at);
                FBodyLeft -= take;
                at += take;
                continue;
            }
            if (FHead.isEmpty())
                FStarted.start();
            // Up to the first blank line, which may come split over two arrivals: the search
            // starts in the last bytes kept from the one before.
            const qsizetype kept = FHead.size();
            FHead.append(bytes.constData() + at, bytes.size() - at);
            const qsizetype end = HeadEnd(FHead, kept);
            // The head is refused once it has grown past the limit without ending.
            if ((end < 0 ? FHead.size() : end - 1) > MaximumHeadBytes) {
                Refuse(431, "The request's head is longer than 16 KiB");
                break;
            }
            if (end < 0) {
                at = bytes.size();
                continue;
            }
            at += end - kept;
            const QByteArray head = FHead.left(end).trimmed();
            FHead.clear();
            ReadHead(head);
        }
    }

    // Where the head in Bytes ends (after "\r\n\r\n" or "\n\n", whichever ends first), looked
    // for from From on, the bytes before being known to hold no end; -1 when it does not end.
    static qsizetype HeadEnd(const QByteArray& Bytes, qsizetype From)
    {
        const char* const data = Bytes.constData();
        const char* const stop = data + Bytes.size();
        for (const char* at = data + From; at < stop; ++at) {
            at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(stop - at)));
            if (!at)
                break;
            const qsizetype j = at - data;
            if ((j >= 1 && data[j - 1] == '\n') ||
                (j >= 3 && data[j - 1] == '\r' && data[j - 2] == '\n' && data[j - 3] == '\r'))
                return j + 1;
        }
        return -1;
    }

    void ReadHead(const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        FMethod = requestLine.value(0);
        FPath = requestLine.value(1).left(200);
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding") {
                Refuse(411, "A body is taken only with a Content-Length");
                return;
            }
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0) {
                    Refuse(400, "The Content-Length is not a number");
                    return;
                }
            }
        }
        if (length > MaximumBodyBytes) {
            Refuse(413, "The body is larger than 1 MiB");
            return;
        }
        FBodyLeft = length;
    }

    void Refuse(int status, const char* message)
    {
        FRefused = true;
        // What came of this request never reaches the HTTP server.
        FSocket->readAll();
        const QByteArray body = QByteArray("{\"error\":\"") + message + "\"}";
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\n";
        answer += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n" + SecurityHeaderLines() + "\r\n" + body;
        FSocket->write(answer);
        FSocket->disconnectFromHost();
        if (FLog)
            FLog(FMethod.isEmpty() ? QByteArray("-") : FMethod, FPath.isEmpty() ? QByteArray("-") : FPath, status,
                 FStarted.isValid() ? FStarted.elapsed() : 0);
    }

    void Idle()
    {
        if (FSocket->property(AnswerPendingProperty).toBool()) {
            FIdle.start();
            return;
        }
        // Half a request: it is told why the connection ends.
        if (!FRefused && (!FHead.isEmpty() || FBodyLeft > 0)) {
            Refuse(408, "The request was not completed in time");
            return;
        }
        FSocket->disconnectFromHost();
    }

    QTcpSocket* FSocket;
    TConnectionGuard::TLog FLog;
    QTimer FIdle;
    QByteArray FHead;
    QByteArray FMethod, FPath;
    qint64 FBodyLeft = 0;
    bool FRefused = false;
    QElapsedTimer FStarted;
};

}  // namespace

QByteArray SecurityHeaderLines()
{
    return "Content-Security-Policy: default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
           "object-src 'none'; frame-ancestors 'none'\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Referrer-Policy: no-referrer\r\n";
}

TConnectionGuard::TConnectionGuard(int IdleSeconds, TLog Log, QObject* parent)
    : QTcpServer(parent), FIdleMs(IdleSeconds * 1000), FLog(std::move(Log))
{
}

void TConnectionGuard::incomingConnection(qintptr Descriptor)
{
    // Beyond the limit a connection is closed before a byte of it is read.
    if (FOpen >= MaximumConnections) {
        ::close(static_cast<int>(Descriptor));
        return;
    }
    ++FOpen;
    QTcpServer::incomingConnection(Descriptor);
}

QTcpSocket* TConnectionGuard::nextPendingConnection()
{
    QTcpSocket* socket = QTcpServer::nextPendingConnection();
    if (!socket)
        return nullptr;
    connect(socket, &QObject::destroyed, this, [this] { --FOpen; });
    // Connected before the HTTP server's own reader, so the watch sees each arrival first.
    new TConnectionWatch(socket, FIdleMs, FLog);
    return socket;
}
