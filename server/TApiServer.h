// The service's routes over its HTTP transport: the page's static files and the OpenAPI
// document from memory, the tables and their event stream from the current snapshot, and a
// calculation of a small body, all on the I/O threads (none of them waits for anything or
// takes longer than reading a request); larger calculations, designs and case files on the
// worker pool; reports on the program's main thread, one at a time. Every answer carries
// the security headers.
#pragma once

#include <QByteArray>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "data/TLanguage.h"
#include "server/THttpServer.h"

class TCaseService;
class TWorkerPool;

// The headers every answer carries.
std::string SecurityHeaderLines();

class TApiServer {
public:
    // Answers from Service over Pool (neither owned).
    TApiServer(TCaseService& Service, TWorkerPool& Pool, THttpLimits Limits);
    ~TApiServer();

    // The transport: listening, starting, stopping.
    THttpServer& Http() { return FHttp; }

    // Tells Language's event streams that its tables now have the tag Etag (any thread).
    void TablesChanged(TLanguage Language, const QByteArray& Etag);

    // Drops the reports still waiting for the main thread (after the main loop ended).
    void DropWaitingReports();

    // Most reports waiting for the main thread at once; beyond, 503.
    static constexpr std::size_t MaximumWaitingReports = 16;

private:
    struct TStaticFile {
        std::string ContentType;
        std::string Bytes;
    };

    void Handle(THttpRequest&& Request, THttpReply Reply);
    THttpAnswer Static(const THttpRequest& Request) const;
    THttpAnswer Tables(const THttpRequest& Request) const;
    THttpAnswer Events(const THttpRequest& Request) const;
    void OnPool(THttpRequest&& Request, THttpReply Reply);
    void OnMainThread(THttpRequest&& Request, THttpReply Reply);
    THttpAnswer Post(const THttpRequest& Request) const;
    void RunMainJob();

    TCaseService& FService;
    TWorkerPool& FPool;
    THttpServer FHttp;
    std::unordered_map<std::string, TStaticFile> FFiles;
    std::mutex FMainMutex;
    std::deque<std::function<void()>> FMainJobs;
};
