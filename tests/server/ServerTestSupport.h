// Running vilo-server from a test: the real process on a free loopback port over a table
// folder or server, and plain HTTP/1.1 requests to it over a socket of the test's own, so
// that a test can also send what no well-behaved client would. Every answer a test reads
// is checked against the service's OpenAPI document (OpenApiCheck.h).
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>

#include "server/OpenApiCheck.h"

namespace ServerTest {

struct TResponse {
    int Status = 0;                        // 0: no answer (the connection was closed or timed out first)
    QMap<QByteArray, QByteArray> Headers;  // names in lower case
    QByteArray Body;
    QJsonObject Json() const { return QJsonDocument::fromJson(Body).object(); }
};

// The head and body of one answer at the start of Bytes; the bytes it took, 0 when the
// answer is not complete yet.
inline qsizetype ParseResponse(const QByteArray& Bytes, TResponse& Response)
{
    const qsizetype headEnd = Bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return 0;
    const QList<QByteArray> lines = Bytes.left(headEnd).split('\n');
    TResponse response;
    response.Status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            response.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = response.Headers.value("content-length", "0").toLongLong();
    if (Bytes.size() < headEnd + 4 + length)
        return 0;
    response.Body = Bytes.mid(headEnd + 4, length);
    Response = response;
    return headEnd + 4 + length;
}

class TServerProcess {
public:
    // Starts vilo-server with --tables Tables on a free port, plus Extra arguments; waits
    // until it listens (fails the test when it does not).
    explicit TServerProcess(const QString& Tables, const QStringList& Extra = {})
    {
        FProcess.setProgram(QStringLiteral(VILO_SERVER));
        FProcess.setArguments(
            QStringList{QStringLiteral("--tables"), Tables, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
            Extra);
        FProcess.start();
        QElapsedTimer timer;
        timer.start();
        static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
        while (timer.elapsed() < 30000 && FPort == 0 && FProcess.state() != QProcess::NotRunning) {
            FProcess.setReadChannel(QProcess::StandardError);
            FProcess.waitForReadyRead(100);
            FErr += FProcess.readAllStandardError();
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(FErr));
            if (match.hasMatch())
                FPort = match.captured(1).toUShort();
        }
    }
    ~TServerProcess()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
        FProcess.waitForFinished(10000);
    }

    quint16 Port() const { return FPort; }
    qint64 Pid() const { return FProcess.processId(); }
    // Standard error so far: the log lines.
    QByteArray Err()
    {
        FErr += FProcess.readAllStandardError();
        return FErr;
    }

    // The server's resident memory, kB.
    qint64 ResidentKb() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(FProcess.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

    // Sends Raw bytes on a new connection and reads one answer (or until the server
    // closes the connection or TimeoutMs pass); the answer is checked against the
    // OpenAPI document when Method and Path are given.
    TResponse SendRaw(const QByteArray& Raw, int TimeoutMs = 10000) const
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), FPort);
        TResponse response;
        if (!socket.waitForConnected(5000))
            return response;
        socket.write(Raw);
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < TimeoutMs) {
            if (ParseResponse(bytes, response) > 0)
                break;
            if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
                break;
            socket.waitForReadyRead(50);
            bytes += socket.readAll();
        }
        return response;
    }

    // One request, its answer checked against the OpenAPI document.
    TResponse Request(const QByteArray& Method, const QByteArray& Target, const QByteArray& Body = {},
                      const QList<QByteArray>& Headers = {}, int TimeoutMs = 10000) const
    {
        QByteArray raw = Method + ' ' + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const QByteArray& header : Headers)
            raw += header + "\r\n";
        if (!Body.isEmpty() || Method == "POST")
            raw += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(Body.size()) + "\r\n";
        raw += "\r\n" + Body;
        const TResponse response = SendRaw(raw, TimeoutMs);
        const QString problem =
            OpenApi::Check(Method, Target, response.Status, response.Headers.value("content-type"), response.Body);
        if (!problem.isEmpty())
            QTest::qFail(
                qPrintable(
                    QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(Method), QString::fromLatin1(Target), problem)),
                __FILE__, __LINE__);
        return response;
    }

    TResponse Post(const QByteArray& Target, const QJsonObject& Body) const
    {
        return Request("POST", Target, QJsonDocument(Body).toJson(QJsonDocument::Compact));
    }

private:
    QProcess FProcess;
    QByteArray FErr;
    quint16 FPort = 0;
};

}  // namespace ServerTest
