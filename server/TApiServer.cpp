#include "server/TApiServer.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>

#include "data/tables/TDatabaseError.h"
#include "data/TErrorGuard.h"
#include "server/TApiError.h"
#include "server/TCaseService.h"
#include "server/TConnectionGuard.h"
#include "server/TRequestBody.h"

namespace {

using TMethod = QHttpServerRequest::Method;

QByteArray MethodName(TMethod method)
{
    switch (method) {
        case TMethod::Get:
            return "GET";
        case TMethod::Put:
            return "PUT";
        case TMethod::Delete:
            return "DELETE";
        case TMethod::Post:
            return "POST";
        case TMethod::Head:
            return "HEAD";
        case TMethod::Options:
            return "OPTIONS";
        case TMethod::Patch:
            return "PATCH";
        case TMethod::Connect:
            return "CONNECT";
        case TMethod::Trace:
            return "TRACE";
        default:
            return "OTHER";
    }
}

QByteArray ReasonPhrase(int status)
{
    const QMetaEnum codes = QMetaEnum::fromType<QHttpServerResponder::StatusCode>();
    QByteArray name = codes.valueToKey(status);
    // "RequestHeaderFieldsTooLarge" as "Request Header Fields Too Large"; clients read the code.
    for (qsizetype i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z' && name[i - 1] != ' ')
            name.insert(i++, ' ');
    return name.isEmpty() ? QByteArray("Status") : name;
}

QByteArray MediaType(const QString& name)
{
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".map", "application/json"},
        {".ico", "image/x-icon"},
    };
    for (const auto& [suffix, type] : types)
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return type;
    return "application/octet-stream";
}

// The routes and the one method each takes.
const std::pair<const char*, TMethod> kRoutes[] = {
    {"/api/tables", TMethod::Get},     {"/api/events", TMethod::Get},  {"/api/openapi.json", TMethod::Get},
    {"/api/calculate", TMethod::Post}, {"/api/case", TMethod::Post},   {"/api/case/file", TMethod::Post},
    {"/api/report", TMethod::Post},    {"/api/design", TMethod::Post},
};

}  // namespace

struct TApiServer::TWaiting {
    TWaiting(QHttpServerResponder&& R, TLanguage L, QByteArray M, QByteArray P, QElapsedTimer S)
        : Responder(std::move(R)), Language(L), Method(std::move(M)), Path(std::move(P)), Started(S)
    {
    }
    QHttpServerResponder Responder;
    TLanguage Language;
    QByteArray Method, Path;
    QElapsedTimer Started;
    QPointer<QTcpSocket> Socket;
    QTimer Timer;
};

TApiServer::TApiServer(TCaseService& Service, int IdleSeconds, QObject* parent)
    : QAbstractHttpServer(parent), FService(Service)
{
    FGuard = new TConnectionGuard(
        IdleSeconds,
        [this](const QByteArray& method, const QByteArray& path, int status, qint64 ms) {
            Log(method, path, status, ms);
        },
        this);
    connect(&FService, &TCaseService::TablesChanged, this, &TApiServer::AnswerWaiting);
}

TApiServer::~TApiServer() = default;

quint16 TApiServer::Listen(const QHostAddress& Address, quint16 Port, QString* Why)
{
    if (!FGuard->listen(Address, Port)) {
        if (Why)
            *Why = FGuard->errorString();
        return 0;
    }
    bind(FGuard);
    return FGuard->serverPort();
}

void TApiServer::Log(const QByteArray& Method, const QByteArray& Path, int Status, qint64 Ms) const
{
    // The path as sent, control characters and all, never breaks the log's lines.
    QByteArray path = Path;
    for (char& c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    const QByteArray line =
        Method + ' ' + path + ' ' + QByteArray::number(Status) + ' ' + QByteArray::number(Ms) + "ms";
    if (FLogSink) {
        FLogSink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.constData());
}

TApiServer::TAnswer TApiServer::Json(const QJsonObject& Object, int Status)
{
    return {Status, "application/json", QJsonDocument(Object).toJson(QJsonDocument::Compact), {}};
}

TApiServer::TAnswer TApiServer::Error(int Status, const QString& Message, const QJsonValue& Field)
{
    // A case the desktop refuses shows its text as the desktop's error box words it.
    QJsonObject object{{QStringLiteral("error"), Status == 422 ? ErrorBoxText(Message) : Message}};
    if (Status == 422)
        object.insert(QStringLiteral("field"), Field);
    return Json(object, Status);
}

void TApiServer::Send(QHttpServerResponder& Responder, const QByteArray& Method, const QByteArray& Path,
                      const QElapsedTimer& Started, const TAnswer& Answer)
{
    // One write of the whole answer: a header per write costs a system call each.
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(Answer.Status) + ' ' + ReasonPhrase(Answer.Status) + "\r\n";
    if (!Answer.ContentType.isEmpty())
        bytes += "Content-Type: " + Answer.ContentType + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(Answer.Body.size()) + "\r\n";
    for (const auto& [name, value] : Answer.Headers)
        bytes += name + ": " + value + "\r\n";
    bytes += SecurityHeaderLines() + "Cache-Control: no-cache\r\n\r\n" + Answer.Body;
    if (QTcpSocket* socket = Responder.socket())
        socket->write(bytes);
    Log(Method, Path, Answer.Status, Started.elapsed());
}

bool TApiServer::handleRequest(const QHttpServerRequest& Request, QTcpSocket* Socket)
{
    QElapsedTimer started;
    started.start();
    bool deferred = false;
    TAnswer answer;
    try {
        answer = Route(Request, Socket, started, deferred);
    } catch (const TApiError& e) {
        answer = Error(e.Status(), QString::fromUtf8(e.what()), e.Field() ? QJsonValue(*e.Field()) : QJsonValue::Null);
    } catch (const TDatabaseError& e) {
        answer = Error(503, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        answer = Error(500, QStringLiteral("The request could not be answered: %1").arg(QString::fromUtf8(e.what())));
    }
    if (deferred)
        return true;
    QHttpServerResponder responder = makeResponder(Request, Socket);
    Send(responder, MethodName(Request.method()), Request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
         started, answer);
    return true;
}

void TApiServer::missingHandler(const QHttpServerRequest& Request, QTcpSocket* Socket)
{
    QElapsedTimer started;
    started.start();
    QHttpServerResponder responder = makeResponder(Request, Socket);
    Send(responder, MethodName(Request.method()), Request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
         started, Error(404, QStringLiteral("Not found")));
}

TApiServer::TAnswer TApiServer::Route(const QHttpServerRequest& Request, QTcpSocket* Socket,
                                      const QElapsedTimer& Started, bool& Deferred)
{
    const QString path = Request.url().path();
    const TMethod method = Request.method();
    if (path == QLatin1String("/") || path.startsWith(QLatin1String("/assets/"))) {
        if (method != TMethod::Get) {
            TAnswer answer = Error(405, QStringLiteral("The method is not allowed here"));
            answer.Headers.append(std::pair<QByteArray, QByteArray>("Allow", "GET"));
            return answer;
        }
        if (path == QLatin1String("/"))
            return StaticFile(QStringLiteral(":/web/index.html"));
        // A plain file name only: the resources have no folders below assets/.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
        const QString name = path.mid(8);
        if (!plain.match(name).hasMatch() || name.contains(QLatin1String("..")))
            return Error(404, QStringLiteral("Not found"));
        return StaticFile(QStringLiteral(":/web/assets/") + name);
    }
    for (const auto& [route, allowed] : kRoutes) {
        if (path != QLatin1String(route))
            continue;
        if (method != allowed) {
            TAnswer answer = Error(405, QStringLiteral("The method is not allowed here"));
            answer.Headers.append(std::pair<QByteArray, QByteArray>("Allow", MethodName(allowed)));
            return answer;
        }
        if (path == QLatin1String("/api/tables"))
            return Tables(Request);
        if (path == QLatin1String("/api/events")) {
            TAnswer now;
            Deferred = !Events(Request, Socket, Started, now);
            return now;
        }
        if (path == QLatin1String("/api/openapi.json"))
            return StaticFile(QStringLiteral(":/server/openapi.json"));
        if (path == QLatin1String("/api/calculate"))
            return {200, "application/json", FService.Calculate(ReadJsonBody(Request.body())), {}};
        if (path == QLatin1String("/api/case")) {
            // The file's own name, for the messages, when the page sends it.
            QString name = QUrlQuery(Request.url()).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
            if (name.isEmpty() || name.size() > 255)
                name = QStringLiteral("case.vilo");
            return Json(FService.ReadCase(Request.body(), name));
        }
        if (path == QLatin1String("/api/design"))
            return Json(FService.Design(ReadJsonBody(Request.body())));
        if (path == QLatin1String("/api/report")) {
            TAnswer answer{200, "application/pdf", FService.Report(ReadJsonBody(Request.body())), {}};
            answer.Headers.append(
                std::pair<QByteArray, QByteArray>("Content-Disposition", "attachment; filename=\"vilo-report.pdf\""));
            return answer;
        }
        if (path == QLatin1String("/api/case/file")) {
            TAnswer answer{200, "application/vnd.vilo.case+json", FService.CaseFile(ReadJsonBody(Request.body())), {}};
            answer.Headers.append(
                std::pair<QByteArray, QByteArray>("Content-Disposition", "attachment; filename=\"case.vilo\""));
            return answer;
        }
    }
    return Error(404, QStringLiteral("Not found"));
}

TApiServer::TAnswer TApiServer::StaticFile(const QString& ResourcePath) const
{
    QFile file(ResourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return Error(404, QStringLiteral("Not found"));
    return {200, MediaType(ResourcePath), file.readAll(), {}};
}

TApiServer::TAnswer TApiServer::Tables(const QHttpServerRequest& Request)
{
    const TLanguage language = ReadLanguage(Request.query().queryItemValue(QStringLiteral("language")));
    FService.RequireReachable();
    const QByteArray etag = '"' + FService.Etag(language) + '"';
    if (Request.value("If-None-Match") == etag) {
        TAnswer notModified{304, {}, {}, {}};
        notModified.Headers.append(std::pair<QByteArray, QByteArray>("ETag", etag));
        return notModified;
    }
    TAnswer answer = Json(FService.Tables(language));
    answer.Headers.append(std::pair<QByteArray, QByteArray>("ETag", etag));
    return answer;
}

bool TApiServer::Events(const QHttpServerRequest& Request, QTcpSocket* Socket, const QElapsedTimer& Started,
                        TAnswer& Now)
{
    const QUrlQuery query = Request.query();
    const TLanguage language = ReadLanguage(query.queryItemValue(QStringLiteral("language")));
    const QByteArray known = query.queryItemValue(QStringLiteral("etag")).toLatin1();
    const QByteArray etag = FService.Etag(language);
    if (etag != known) {
        Now = Json({{QStringLiteral("etag"), QString::fromLatin1(etag)}});
        return true;
    }
    auto waiting =
        std::make_shared<TWaiting>(makeResponder(Request, Socket), language, MethodName(Request.method()),
                                   Request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), Started);
    waiting->Socket = Socket;
    Socket->setProperty(AnswerPendingProperty, true);
    const std::weak_ptr<TWaiting> weak = waiting;
    // A client that goes away is forgotten; one still there hears "no change" in the end.
    connect(Socket, &QObject::destroyed, this, [this, weak] {
        if (const auto w = weak.lock())
            FWaiting.removeOne(w);
    });
    waiting->Timer.setSingleShot(true);
    connect(&waiting->Timer, &QTimer::timeout, this, [this, weak] {
        const auto w = weak.lock();
        if (!w)
            return;
        FWaiting.removeOne(w);
        if (w->Socket) {
            w->Socket->setProperty(AnswerPendingProperty, false);
            Send(w->Responder, w->Method, w->Path, w->Started,
                 Json({{QStringLiteral("etag"), QString::fromLatin1(FService.Etag(w->Language))}}));
        }
    });
    waiting->Timer.start(FPollMs);
    FWaiting.append(waiting);
    return false;
}

void TApiServer::AnswerWaiting(TLanguage Language)
{
    const QList<std::shared_ptr<TWaiting>> waiting = FWaiting;
    for (const std::shared_ptr<TWaiting>& w : waiting) {
        if (w->Language != Language)
            continue;
        FWaiting.removeOne(w);
        w->Timer.stop();
        if (w->Socket) {
            w->Socket->setProperty(AnswerPendingProperty, false);
            Send(w->Responder, w->Method, w->Path, w->Started,
                 Json({{QStringLiteral("etag"), QString::fromLatin1(FService.Etag(Language))}}));
        }
    }
}
