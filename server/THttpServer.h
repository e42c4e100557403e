// The service's HTTP/1.1 transport (Boost.Beast over Asio, no Qt): one parser per request
// with the head and body limits set on it, deadlines per stage that trickling bytes cannot
// stretch, answers in request order, event streams (text/event-stream) counted apart from
// request connections, and a graceful stop. What a request means is the handler's business.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct THttpLimits {
    std::size_t HeadBytes = 16 * 1024;
    std::size_t BodyBytes = 1024 * 1024;
    // From a head's first byte to its end; from the head's end to the body's; between two requests.
    std::chrono::milliseconds HeadTime{10000};
    std::chrono::milliseconds BodyTime{30000};
    std::chrono::milliseconds IdleTime{30000};
    // For a client to take an answer.
    std::chrono::milliseconds WriteTime{30000};
    // Request connections and event streams open at once; beyond either, 503.
    std::size_t Connections = 1000;
    std::size_t Streams = 1000;
    // A comment on every stream this often keeps proxies from closing it.
    std::chrono::milliseconds StreamCommentTime{15000};
    // How long a stop waits for the requests in flight.
    std::chrono::milliseconds StopTime{10000};
};

struct THttpRequest {
    std::string Method;                                       // as sent
    bool Head = false;                                        // HEAD: answered as its GET, without the body
    std::string Target;                                       // as sent
    std::string Path;                                         // the target before '?'
    std::string Query;                                        // after '?', still %-encoded
    int Version = 11;                                         // 10 or 11
    std::vector<std::pair<std::string, std::string>> Fields;  // names in lower case
    std::string Body;

    // The value of the first field named LowerName; empty when there is none.
    std::string_view Field(std::string_view LowerName) const;
};

struct THttpAnswer {
    int Status = 200;
    std::string ContentType;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    // Set: an event stream of this topic instead of a body; FirstEvents are sent at once.
    std::optional<std::string> StreamTopic;
    std::string FirstEvents;
};

// Hands a request's answer to its connection, from any thread. Only the first call counts;
// a request whose every copy of its reply is dropped unanswered gets a 500.
class THttpReply {
public:
    struct TState;
    explicit THttpReply(std::shared_ptr<TState> State) : FState(std::move(State)) {}
    void operator()(THttpAnswer Answer) const;

private:
    std::shared_ptr<TState> FState;
};

using THttpHandler = std::function<void(THttpRequest&& Request, THttpReply Reply)>;
// What a log line becomes as it is written (a secret taken out, say).
using THttpLog = std::function<std::string(const std::string& Line)>;

class THttpServer {
public:
    // Answers with Handler, run on the I/O threads (it must not block: slow work goes
    // elsewhere and replies later). CommonHeaders ("Name: value\r\n" lines) go on every answer.
    THttpServer(THttpHandler Handler, THttpLimits Limits, std::string CommonHeaders);
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    // Listens on Address (an IP address) and Port (0: a free one); returns the port.
    // Throws std::runtime_error saying why it cannot.
    unsigned short Listen(const std::string& Address, unsigned short Port);
    // Runs Threads I/O threads (at least one) until the server has stopped.
    void Start(int Threads);
    // SIGTERM and SIGINT stop the server gracefully; a second one ends the wait at once.
    void StopOnSignals();
    // Stops: no new connections, the requests in flight answered (StopTime at most), the
    // streams ended, every connection closed. Stopped runs once all that is done.
    void Stop();
    // Called on an I/O thread once the server has stopped.
    void SetStopped(std::function<void()> Stopped);
    // Waits for the I/O threads to end (after a stop).
    void Join();

    // Sends Event (whole "field: value\n" lines, ending in a blank line) to every stream of Topic.
    void Publish(const std::string& Topic, const std::string& Event);
    // Open streams, of every topic.
    std::size_t StreamCount() const;
    // The log, one line per request, goes to standard error, each line through Log first.
    void SetLog(THttpLog Log);

    class TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

// Text with every control character and non-ASCII byte written as \xNN, backslash as \\:
// what a log line may quote of a client's bytes.
std::string LogEscaped(std::string_view Text);
