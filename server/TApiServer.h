// The service's HTTP side: the page's static files, the JSON API and the long poll of
// table changes, every answer with the security headers and one log line per request.
#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "data/TLanguage.h"

class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;
class TCaseService;
class TConnectionGuard;

class TApiServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    // Where the log lines go; standard error by default.
    using TLogSink = std::function<void(const QByteArray& Line)>;

    // Answers from Service (not owned); connections idle for IdleSeconds are closed.
    TApiServer(TCaseService& Service, int IdleSeconds, QObject* parent = nullptr);
    ~TApiServer() override;

    // Listens on Address:Port (0: a free port). Returns the port, or 0 with Why set.
    quint16 Listen(const QHostAddress& Address, quint16 Port, QString* Why);

    // How long a long poll waits for a change before it answers with the same tag.
    void SetPollMs(int Ms) { FPollMs = Ms; }

    // Replaces where log lines go.
    void SetLogSink(TLogSink Sink) { FLogSink = std::move(Sink); }

protected:
    bool handleRequest(const QHttpServerRequest& Request, QTcpSocket* Socket) override;
    void missingHandler(const QHttpServerRequest& Request, QTcpSocket* Socket) override;

private:
    struct TAnswer {
        int Status = 200;
        QByteArray ContentType;
        QByteArray Body;
        QList<std::pair<QByteArray, QByteArray>> Headers;
    };
    struct TWaiting;

    TAnswer Route(const QHttpServerRequest& Request, QTcpSocket* Socket, const QElapsedTimer& Started, bool& Deferred);
    TAnswer StaticFile(const QString& ResourcePath) const;
    TAnswer Tables(const QHttpServerRequest& Request);
    bool Events(const QHttpServerRequest& Request, QTcpSocket* Socket, const QElapsedTimer& Started, TAnswer& Now);
    void AnswerWaiting(TLanguage Language);
    void Send(QHttpServerResponder& Responder, const QByteArray& Method, const QByteArray& Path,
              const QElapsedTimer& Started, const TAnswer& Answer);
    void Log(const QByteArray& Method, const QByteArray& Path, int Status, qint64 Ms) const;

    static TAnswer Json(const QJsonObject& Object, int Status = 200);
    static TAnswer Error(int Status, const QString& Message, const QJsonValue& Field = QJsonValue::Null);

    TCaseService& FService;
    TConnectionGuard* FGuard = nullptr;
    int FPollMs = 25000;
    TLogSink FLogSink;
    QList<std::shared_ptr<TWaiting>> FWaiting;
};
