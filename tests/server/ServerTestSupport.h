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
#include <QTemporaryFile>
#include <QTest>

#include "server/OpenApiCheck.h"

namespace ServerTest {

struct TResponse {
    int Status = 0;                        // 0: no answer (the connection was closed or timed out first)
    QMap<QByteArray, QByteArray> Headers;  // names in lower case
    QByteArray Body;
    QJsonObject Json() const { return QJsonDocument::fromJson(Body).object(); }
};

// The head and body of one answer at the start of Bytes (an answer to HEAD has no body,
// whatever its Content-Length); the bytes it took, 0 when the answer is not complete yet.
inline qsizetype ParseResponse(const QByteArray& Bytes, TResponse& Response, bool Head = false)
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
    const qsizetype length = Head ? 0 : response.Headers.value("content-length", "0").toLongLong();
    if (Bytes.size() < headEnd + 4 + length)
        return 0;
    response.Body = Bytes.mid(headEnd + 4, length);
    Response = response;
    return headEnd + 4 + length;
}

// One event stream of the service read as a browser reads it: the answer's head, then the
// chunks of the body taken apart into events.
class TEventStream {
public:
    // Opens Target (/api/events?...) on Port with the Extra header lines.
    TEventStream(quint16 Port, const QByteArray& Target, const QList<QByteArray>& Extra = {})
    {
        FSocket.connectToHost(QStringLiteral("127.0.0.1"), Port);
        if (!FSocket.waitForConnected(5000))
            return;
        QByteArray request = "GET " + Target + " HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n";
        for (const QByteArray& line : Extra)
            request += line + "\r\n";
        FSocket.write(request + "\r\n");
    }

    // The answer's head (status and headers); Status 0 when none came within TimeoutMs.
    TResponse Head(int TimeoutMs = 5000)
    {
        Fill(TimeoutMs, [this] { return FHeadDone; });
        return FHead;
    }

    // The data of the next event named Name ("tables"), or of any comment line (":")
    // when Name is ":"; empty when none came within TimeoutMs.
    QByteArray Next(const QByteArray& Name, int TimeoutMs)
    {
        QByteArray found;
        Fill(TimeoutMs, [&] {
            while (!found.isEmpty() || TakeEvent(Name, found))
                return true;
            return false;
        });
        return found;
    }

    // True once the service closed the stream (after a last, empty chunk when chunked).
    bool Ended(int TimeoutMs)
    {
        Fill(TimeoutMs, [this] { return FClosed; });
        return FClosed;
    }
    bool EndedWithLastChunk() const { return FLastChunk; }

private:
    template <typename TDone>
    void Fill(int TimeoutMs, TDone Done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!Done() && !FClosed && timer.elapsed() < TimeoutMs) {
            if (FSocket.state() != QAbstractSocket::ConnectedState && FSocket.bytesAvailable() == 0) {
                FClosed = true;
                break;
            }
            FSocket.waitForReadyRead(20);
            FRaw += FSocket.readAll();
            Decode();
        }
        Done();
    }

    void Decode()
    {
        if (!FHeadDone) {
            const qsizetype end = FRaw.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            ParseResponse(FRaw.left(end + 4), FHead);
            FChunked = FHead.Headers.value("transfer-encoding") == "chunked";
            FRaw.remove(0, end + 4);
            FHeadDone = true;
        }
        if (!FChunked) {
            FText += FRaw;
            FRaw.clear();
            return;
        }
        for (;;) {
            const qsizetype line = FRaw.indexOf("\r\n");
            if (line < 0)
                return;
            bool ok = false;
            const qsizetype size = FRaw.left(line).toLongLong(&ok, 16);
            if (!ok || FRaw.size() < line + 2 + size + 2)
                return;
            if (size == 0)
                FLastChunk = true;
            FText += FRaw.mid(line + 2, size);
            FRaw.remove(0, line + 2 + size + 2);
        }
    }

    bool TakeEvent(const QByteArray& Name, QByteArray& Data)
    {
        for (;;) {
            const qsizetype end = FText.indexOf("\n\n");
            if (end < 0)
                return false;
            const QByteArray block = FText.left(end);
            FText.remove(0, end + 2);
            QByteArray event = "message", data;
            bool comment = false;
            for (const QByteArray& line : block.split('\n')) {
                if (line.startsWith(':'))
                    comment = true;
                else if (line.startsWith("event: "))
                    event = line.mid(7);
                else if (line.startsWith("data: "))
                    data = line.mid(6);
            }
            if ((Name == ":" && comment) || (Name != ":" && event == Name && !data.isEmpty())) {
                Data = Name == ":" ? QByteArray(":") : data;
                return true;
            }
        }
    }

    QTcpSocket FSocket;
    QByteArray FRaw, FText;
    TResponse FHead;
    bool FHeadDone = false, FChunked = false, FClosed = false, FLastChunk = false;
};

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
        // Into a file: a pipe nobody reads while a test is busy elsewhere would fill up.
        FLog.open();
        FProcess.setStandardErrorFile(FLog.fileName());
        FProcess.start();
        QElapsedTimer timer;
        timer.start();
        static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
        while (timer.elapsed() < 30000 && FPort == 0 && FProcess.state() != QProcess::NotRunning) {
            FProcess.waitForFinished(50);
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(Err()));
            if (match.hasMatch())
                FPort = match.captured(1).toUShort();
        }
    }
    ~TServerProcess()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
        FProcess.waitForFinished(10000);
    }

    quint16 Port() const { return FPort; }

    // The exit status once the process has ended by itself (nothing sent to it), -1 when
    // a signal ended it or it did not end within TimeoutMs.
    int Finished(int TimeoutMs = 20000)
    {
        if (!FProcess.waitForFinished(TimeoutMs) && FProcess.state() != QProcess::NotRunning)
            return -1;
        Err();
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }

    // SIGTERM; the exit status once the process has ended by itself, -1 when a signal
    // ended it or it did not end within TimeoutMs.
    int Terminate(int TimeoutMs = 20000)
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(TimeoutMs))
            return -1;
        Err();
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }
    qint64 Pid() const { return FProcess.processId(); }
    // Standard error so far: the log lines.
    QByteArray Err()
    {
        QFile log(FLog.fileName());
        if (log.open(QIODevice::ReadOnly))
            FErr = log.readAll();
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
        const bool head = Raw.startsWith("HEAD ");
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
            if (ParseResponse(bytes, response, head) > 0)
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
    QTemporaryFile FLog;
    QByteArray FErr;
    quint16 FPort = 0;
};

}  // namespace ServerTest
