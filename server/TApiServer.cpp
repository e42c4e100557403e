/*
 * Routes every request the transport hands to Handle. Static files and the tables are answered
 * from memory, and event streams become subscriptions to a per-language topic. POST bodies go to
 * TCaseService by one of three paths: answered at once, submitted to the worker pool, or queued
 * under FMainMutex and run on the Qt main thread one at a time. A TApiError thrown anywhere
 * becomes a JSON error with its own status; Post also turns database errors into 503 and any other
 * exception into 500.
 */
#include "server/TApiServer.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <cstdio>
#include <optional>

#include "data/TErrorGuard.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TServerAddress.h"
#include "server/TApiError.h"
#include "server/TCaseService.h"
#include "server/TRequestBody.h"
#include "server/TWorkerPool.h"

namespace {

// Case-insensitive suffix match in table order: "logo.PNG" gives image/png, and a name with no
// listed suffix gives application/octet-stream.
std::string MediaType(const QString& name)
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

// Copies by size, so zero bytes inside the array are kept.
std::string Bytes(const QByteArray& bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

THttpAnswer Json(const QJsonObject& Object, int Status = 200)
{
    return {Status, "application/json", Bytes(QJsonDocument(Object).toJson(QJsonDocument::Compact)), {}, {}, {}};
}

THttpAnswer Error(int Status, const QString& Message, const std::optional<QString>& Field = std::nullopt)
{
    // A case the desktop refuses shows its text as the desktop's error box words it.
    QJsonObject object{{QStringLiteral("error"), Status == 422 ? ErrorBoxText(Message) : Message}};
    // The field member appears on every 422 answer and on no other; it is null when the error
    // names no field.
    if (Status == 422)
        object.insert(QStringLiteral("field"), Field ? QJsonValue(*Field) : QJsonValue::Null);
    THttpAnswer answer = Json(object, Status);
    // A 503 from Error asks the client to retry after 5 seconds; Busy overrides this.
    if (Status == 503)
        answer.Headers.emplace_back("Retry-After", "5");
    return answer;
}

THttpAnswer NotAllowed(const char* Allow)
{
    THttpAnswer answer = Error(405, QStringLiteral("The method is not allowed here"));
    // Allow lists the methods Handle accepts on the route.
    answer.Headers.emplace_back("Allow", Allow);
    return answer;
}

THttpAnswer Busy()
{
    THttpAnswer answer = Error(503, QStringLiteral("The service is busy; try again in a moment"));
    // Assigning the header list replaces the Retry-After of 5 that Error added, so a full pool or
    // report queue asks for a retry after 1 second, while a database 503 keeps 5.
    answer.Headers = {{"Retry-After", "1"}};
    return answer;
}

QString QueryValue(const THttpRequest& Request, const char* Name)
{
    // An absent parameter gives an empty string: for "language=sv", asking for "etag" returns "".
    return QUrlQuery(QString::fromUtf8(Request.Query.data(), qsizetype(Request.Query.size())))
        .queryItemValue(QLatin1String(Name), QUrl::FullyDecoded);
}

std::string Topic(TLanguage Language)
{
    // Any language other than Swedish shares the "tables-en" topic.
    return Language == TLanguage::Swedish ? "tables-sv" : "tables-en";
}

std::string TablesEvent(const QByteArray& Etag)
{
    const std::string etag = Bytes(Etag);
    // A server-sent event whose id is the tag, so a reconnecting browser sends it back as
    // Last-Event-ID. A tag abc gives: event: tables, id: abc, data {"etag":"abc"}, then a blank
    // line.
    return "event: tables\nid: " + etag + "\ndata: {\"etag\":\"" + etag + "\"}\n\n";
}

bool IsGet(const THttpRequest& Request)
{
    // HEAD is routed like GET.
    return Request.Method == "GET" || Request.Head;
}

// Where a request that takes a body is answered: a small calculation on the I/O thread that
// read it (it takes about as long as reading its head, and far less than handing it to a
// worker and its answer back), anything larger or slower on the worker pool, a report on
// the main thread.
enum class TWhere { SmallHere, Pool, MainThread };
// /api/calculate bodies above 16384 bytes go to the worker pool instead.
constexpr std::size_t kSmallBodyBytes = 16 * 1024;

const std::pair<const char*, TWhere> kPostRoutes[] = {
    {"/api/calculate", TWhere::SmallHere}, {"/api/case", TWhere::Pool},         {"/api/case/file", TWhere::Pool},
    {"/api/design", TWhere::Pool},         {"/api/report", TWhere::MainThread},
};

}  // namespace

// Each header is one CRLF-terminated line. Scripts, styles and objects are limited to the own
// origin, images also allow data: URLs, and no page may frame this one.
std::string SecurityHeaderLines()
{
    return "Content-Security-Policy: default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
           "object-src 'none'; frame-ancestors 'none'\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Cache-Control: no-cache\r\n";
}

// The transport's callback captures this, so any request FHttp delivers runs Handle on the
// transport's thread.
TApiServer::TApiServer(TCaseService& Service, TWorkerPool& Pool, THttpLimits Limits)
    : FService(Service),
      FPool(Pool),
      FHttp([this](THttpRequest&& request, THttpReply reply) { Handle(std::move(request), std::move(reply)); }, Limits,
            SecurityHeaderLines())
{
    // A client's query may carry what looks like a password: it never reaches the log.
    FHttp.SetLog([](const std::string& line) {
        // A line with no '=', '@' or "://" is returned unchanged, skipping the QString round trip;
        // other lines are filtered and then converted to Latin-1.
        if (line.find_first_of("=@") == std::string::npos && line.find("://") == std::string::npos)
            return line;
        return TServerAddress::WithoutSecrets(QString::fromLatin1(line.data(), qsizetype(line.size())))
            .toLatin1()
            .toStdString();
    });
    // The page and the API's description, read once: they never wait for anything.
    const auto add = [this](const std::string& path, const QString& resource) {
        QFile file(resource);
        // A resource that cannot be opened is skipped, and its path then answers 404 through
        // Static.
        if (file.open(QIODevice::ReadOnly))
            FFiles[path] = {MediaType(resource), Bytes(file.readAll())};
    };
    add("/", QStringLiteral(":/web/index.html"));
    add("/api/openapi.json", QStringLiteral(":/server/openapi.json"));
    // Plain file names only: the page has no folders below assets/.
    QDirIterator assets(QStringLiteral(":/web/assets"), QDir::Files);
    while (assets.hasNext()) {
        const QString resource = assets.next();
        // Without QDirIterator::Subdirectories only the folder's own files are listed, keyed by
        // bare file name.
        add("/assets/" + assets.fileName().toStdString(), resource);
    }
}

TApiServer::~TApiServer()
{
    // Queued report jobs are destroyed with their replies unsent.
    DropWaitingReports();
}

void TApiServer::Handle(THttpRequest&& Request, THttpReply Reply)
{
    const std::string& path = Request.Path;
    // Only TApiError is caught here; any other exception leaves Handle.
    try {
        // rfind at position 0 is a prefix test; an /assets/ path with no stored file gets 404 from
        // Static.
        if (path == "/" || path == "/api/openapi.json" || path.rfind("/assets/", 0) == 0) {
            Reply(IsGet(Request) ? Static(Request) : NotAllowed("GET, HEAD"));
            return;
        }
        if (path == "/api/tables") {
            Reply(IsGet(Request) ? Tables(Request) : NotAllowed("GET, HEAD"));
            return;
        }
        if (path == "/api/events") {
            Reply(IsGet(Request) ? Events(Request) : NotAllowed("GET, HEAD"));
            return;
        }
        for (const auto& [route, where] : kPostRoutes) {
            if (path != route)
                continue;
            // The method is checked first, so a GET to a POST route is 405. For example, a
            // 20000-byte /api/calculate body goes to the pool, and /api/report always goes to the
            // main thread.
            if (Request.Method != "POST")
                Reply(NotAllowed("POST"));
            else if (where == TWhere::SmallHere && Request.Body.size() <= kSmallBodyBytes)
                Reply(Post(Request));
            else if (where != TWhere::MainThread)
                OnPool(std::move(Request), std::move(Reply));
            else
                OnMainThread(std::move(Request), std::move(Reply));
            return;
        }
        Reply(Error(404, QStringLiteral("Not found")));
    } catch (const TApiError& e) {
        Reply(Error(e.Status(), QString::fromUtf8(e.what()), e.Field()));
    }
}

THttpAnswer TApiServer::Static(const THttpRequest& Request) const
{
    const auto found = FFiles.find(Request.Path);
    if (found == FFiles.end())
        return Error(404, QStringLiteral("Not found"));
    return {200, found->second.ContentType, found->second.Bytes, {}, {}, {}};
}

THttpAnswer TApiServer::Tables(const THttpRequest& Request) const
{
    const TLanguage language = ReadLanguage(QueryValue(Request, "language"));
    const auto [json, etag] = FService.Tables(language);
    // The tag is sent quoted. If-None-Match must equal it exactly, so a list of tags or a W/
    // prefix gets the full 200 body.
    const std::string quoted = '"' + Bytes(etag) + '"';
    if (Request.Field("if-none-match") == quoted)
        return {304, {}, {}, {{"ETag", quoted}}, {}, {}};
    return {200, "application/json", Bytes(json), {{"ETag", quoted}}, {}, {}};
}

THttpAnswer TApiServer::Events(const THttpRequest& Request) const
{
    const TLanguage language = ReadLanguage(QueryValue(Request, "language"));
    // What the page has: as the browser says it again after a break, or as the page asks.
    std::string known(Request.Field("last-event-id"));
    // Last-Event-ID wins over the etag query parameter.
    if (known.empty())
        known = QueryValue(Request, "etag").toStdString();
    const QByteArray etag = FService.Etag(language);
    THttpAnswer answer;
    answer.StreamTopic = Topic(language);
    answer.FirstEvents = "retry: 3000\n\n";
    // "retry: 3000" sets the browser's reconnect delay to 3 seconds. The tables event is sent only
    // when a tag exists and differs from what the page has.
    if (!etag.isEmpty() && Bytes(etag) != known)
        answer.FirstEvents += TablesEvent(etag);
    return answer;
}

void TApiServer::TablesChanged(TLanguage Language, const QByteArray& Etag)
{
    // Every open stream on the topic gets the same event text that Events sends first.
    FHttp.Publish(Topic(Language), TablesEvent(Etag));
}

void TApiServer::OnPool(THttpRequest&& Request, THttpReply Reply)
{
    // The shared pointer lets the copyable job hold the request without copying its body.
    auto request = std::make_shared<const THttpRequest>(std::move(Request));
    // When the pool refuses the job, the caller's thread answers 503.
    if (!FPool.Submit([this, request, Reply] { Reply(Post(*request)); }))
        Reply(Busy());
}

void TApiServer::OnMainThread(THttpRequest&& Request, THttpReply Reply)
{
    auto request = std::make_shared<const THttpRequest>(std::move(Request));
    bool first = false;
    {
        const std::lock_guard lock(FMainMutex);
        // The running report stays in the queue until it finishes, so it counts toward the limit
        // of 16.
        if (FMainJobs.size() >= MaximumWaitingReports) {
            Reply(Busy());
            return;
        }
        // Only the push that makes the queue non-empty schedules RunMainJob, and RunMainJob
        // reschedules itself while jobs remain, so one runner is pending at most.
        first = FMainJobs.empty();
        FMainJobs.emplace_back([this, request, Reply] { Reply(Post(*request)); });
    }
    if (first)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { RunMainJob(); }, Qt::QueuedConnection);
}

void TApiServer::RunMainJob()
{
    std::function<void()> job;
    {
        const std::lock_guard lock(FMainMutex);
        if (FMainJobs.empty())
            return;
        // The moved-from job keeps its front slot while it runs, so OnMainThread sees a non-empty
        // queue and schedules no second runner.
        job = std::move(FMainJobs.front());
    }
    // The job runs outside the lock, so I/O threads can queue more reports meanwhile.
    job();
    bool more = false;
    {
        const std::lock_guard lock(FMainMutex);
        FMainJobs.pop_front();
        more = !FMainJobs.empty();
    }
    // One at a time, with the main loop's other work between two.
    if (more)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { RunMainJob(); }, Qt::QueuedConnection);
}

void TApiServer::DropWaitingReports()
{
    // The jobs are destroyed when dropped goes out of scope, after the mutex is released.
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(FMainMutex);
        dropped.swap(FMainJobs);
    }
}

THttpAnswer TApiServer::Post(const THttpRequest& Request) const
{
    // fromRawData does not copy, so body is valid only while Request lives, which covers this
    // whole call.
    const QByteArray body = QByteArray::fromRawData(Request.Body.data(), qsizetype(Request.Body.size()));
    const std::string& path = Request.Path;
    try {
        if (path == "/api/calculate")
            return {200, "application/json", Bytes(FService.Calculate(ReadJsonBody(body))), {}, {}, {}};
        if (path == "/api/case") {
            // The file's own name, for the messages, when the page sends it.
            QString name = QueryValue(Request, "name");
            // An empty name or one longer than 255 characters becomes "case.vilo".
            if (name.isEmpty() || name.size() > 255)
                name = QStringLiteral("case.vilo");
            return Json(FService.ReadCase(body, name));
        }
        if (path == "/api/design")
            return Json(FService.Design(ReadJsonBody(body)));
        if (path == "/api/report")
            return {200,
                    "application/pdf",
                    Bytes(FService.Report(ReadJsonBody(body))),
                    {{"Content-Disposition", "attachment; filename=\"vilo-report.pdf\""}},
                    {},
                    {}};
        if (path == "/api/case/file")
            return {200,
                    "application/vnd.vilo.case+json",
                    Bytes(FService.CaseFile(ReadJsonBody(body))),
                    {{"Content-Disposition", "attachment; filename=\"case.vilo\""}},
                    {},
                    {}};
        // Every path in kPostRoutes is handled above.
        return Error(404, QStringLiteral("Not found"));
    } catch (const TApiError& e) {
        return Error(e.Status(), QString::fromUtf8(e.what()), e.Field());
    } catch (const TDatabaseError& e) {
        // A database failure becomes 503 with Retry-After 5.
        return Error(503, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        // TApiError derives from std::runtime_error, so it must be caught before this handler.
        return Error(500, QStringLiteral("The request could not be answered: %1").arg(QString::fromUtf8(e.what())));
    }
}
