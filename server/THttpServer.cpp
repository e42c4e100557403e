/*
 * An HTTP/1.1 server over Boost.Asio and Beast. TImpl owns the io_context, the acceptor and a
 * control strand; each accepted socket becomes a TSession that reads a head, then a body, hands a
 * THttpRequest to the handler, writes the answer delivered through a THttpReply, then either waits
 * for the next request or lingers and closes. An answer naming a stream topic turns the session
 * into a server-sent event stream registered in Topics, fed by Publish and by a periodic comment.
 * Sessions and Topics hold weak pointers under one mutex, and each session takes itself out in its
 * destructor. Stopping closes the acceptor, asks every session to finish, then polls until all are
 * gone or a deadline passes; log lines reach standard error through a thread of their own.
 */
#include "server/THttpServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using TClock = std::chrono::steady_clock;
using TErrorCode = boost::system::error_code;
using TStrand = asio::strand<asio::io_context::executor_type>;

namespace {

// What a client that reads nothing of its stream may leave waiting before it is dropped.
constexpr std::size_t kStreamBacklogBytes = 256 * 1024;
// How long a refused connection is read from (and its bytes dropped) after its answer, so
// that the answer is not lost to a reset while the client is still sending.
constexpr std::chrono::milliseconds kLingerTime{2000};
// How long an idle connection may still bring a request once the server stops.
constexpr std::chrono::milliseconds kStopGraceTime{1000};
// Log lines waiting to be written; beyond them, lines are counted and dropped.
constexpr std::size_t kLogBacklog = 10000;
// Lines gathered for one write: as many as come within the time, or this many.
constexpr std::size_t kLogBatch = 256;
// How long RunLog waits, after the first line arrives, for more lines to join the same write.
constexpr std::chrono::milliseconds kLogGather{20};
// Room for a head and the first bytes of what follows it.
constexpr std::size_t kReadChunk = 16 * 1024;

// ASCII-only lowering: only A to Z change, and every other byte, non-ASCII included, is copied as
// it is.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// Builds {"error":"..."} escaping only quotes and backslashes; e.g. a"b becomes {"error":"a\"b"}.
std::string ErrorJson(std::string_view message)
{
    std::string json = "{\"error\":\"";
    for (const char c : message) {
        if (c == '"' || c == '\\')
            json += '\\';
        json += c;
    }
    return json + "\"}";
}

// The reason phrase from Beast's table; a status Beast does not know, e.g. 299, gets "Status",
// giving "HTTP/1.1 299 Status".
std::string ReasonOf(int status)
{
    const beast::string_view reason = http::obsolete_reason(http::int_to_status(unsigned(status)));
    return reason.empty() || reason == "<unknown-status>" ? std::string("Status")
                                                          : std::string(reason.data(), reason.size());
}

// One chunk of the chunked transfer coding: the size in hex, CRLF, the bytes, CRLF; e.g. 26 bytes
// get the prefix "1a\r\n".
std::string Chunk(std::string_view bytes)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + std::string(bytes) + "\r\n";
}

}  // namespace

// Every byte below 0x20 or from 0x7f up becomes \xNN and a backslash is doubled, so a request's
// bytes cannot start a new log line and the line stays ASCII; e.g. a tab becomes \x09.
std::string LogEscaped(std::string_view Text)
{
    std::string escaped;
    escaped.reserve(Text.size());
    for (const char c : Text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            escaped += hex;
        } else if (c == '\\') {
            escaped += "\\\\";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// A linear search by exact match, so LowerName must already be lowercase, as Dispatch stores the
// names. A repeated field gives its first value; an absent one gives an empty view, the same as a
// field present but empty.
std::string_view THttpRequest::Field(std::string_view LowerName) const
{
    for (const auto& [name, value] : Fields)
        if (name == LowerName)
            return value;
    return {};
}

class TSession;

// The server's shared state: counters and maps touched from every session's strand, the timers and
// signals on the Control strand, and the log queue shared with the log thread.
class THttpServer::TImpl {
public:
    // The acceptor and Control each get a strand of their own. Work keeps Io.run from returning
    // while nothing is pending, until Finish resets it.
    TImpl(THttpHandler H, THttpLimits L, std::string C)
        : Work(asio::make_work_guard(Io)),
          Acceptor(asio::make_strand(Io)),
          AcceptPause(Acceptor.get_executor()),
          Control(asio::make_strand(Io)),
          CommentTimer(Control),
          StopTimer(Control),
          Handler(std::move(H)),
          Limits(L),
          Common(std::move(C))
    {
    }

    void Accept();
    void Register(const std::shared_ptr<TSession>& Session);
    void Unregister(TSession* Session);
    void Subscribe(const std::string& Topic, const std::shared_ptr<TSession>& Session);
    void Unsubscribe(const std::string& Topic, TSession* Session);
    void Publish(const std::string& Topic, const std::string& Event);
    void Comment();
    // The wait is set again after each signal, so a second SIGTERM or SIGINT reaches BeginStop,
    // which then ends the wait at once. Finish cancels it, and the error ends the chain.
    void WaitForSignal()
    {
        Signals->async_wait([this](TErrorCode ec, int) {
            if (ec)
                return;
            BeginStop();
            WaitForSignal();
        });
    }
    void BeginStop();
    void WaitForSessions(bool Forced);
    void Finish();
    // Log lines go through a thread of their own: a log that cannot keep up (a full pipe,
    // a slow journal) costs lines, never an I/O thread.
    void WriteLog(std::string Line)
    {
        // The log thread is woken only when the queue goes from empty to one line or reaches a
        // full batch: the points where RunLog's two waits can end. Lines in between are taken
        // along with those.
        bool wake = false;
        {
            const std::lock_guard lock(LogMutex);
            // With the backlog full, a line is only counted; RunLog later reports the count as one
            // line.
            if (LogLines.size() >= kLogBacklog) {
                ++LogDropped;
                return;
            }
            LogLines.push_back(std::move(Line));
            wake = LogLines.size() == 1 || LogLines.size() == kLogBatch;
        }
        if (wake)
            LogWake.notify_one();
    }
    // Swaps the queue out under the lock and writes with the lock released, so WriteLog never
    // waits on standard error. After the second wait, a batch holds what arrived within kLogGather
    // of the first line, or a full batch sooner.
    void RunLog()
    {
        std::unique_lock lock(LogMutex);
        for (;;) {
            LogWake.wait(lock, [this] { return LogStop || !LogLines.empty() || LogDropped > 0; });
            // Lines that come close together are written together: one wake for many requests.
            LogWake.wait_for(lock, kLogGather, [this] { return LogStop || LogLines.size() >= kLogBatch; });
            std::deque<std::string> lines;
            lines.swap(LogLines);
            const std::size_t dropped = std::exchange(LogDropped, 0);
            const bool stop = LogStop;
            lock.unlock();
            // One write for the lot: standard error writes at once, a call per line would cost one each.
            std::string text;
            for (const std::string& line : lines)
                text += (Log ? Log(line) : line) + '\n';
            if (dropped > 0)
                text += std::to_string(dropped) + " log lines dropped: the log did not keep up\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
            lock.lock();
            // Ends only once a stop was seen and nothing was queued during the last write;
            // otherwise it loops, and the first wait passes at once because LogStop is set.
            if (stop && LogLines.empty())
                return;
        }
    }
    // Copies strong references out under the lock so callers post to sessions without holding
    // Mutex; a session already being destroyed has an expired weak pointer and is skipped.
    std::vector<std::shared_ptr<TSession>> LiveSessions()
    {
        std::vector<std::shared_ptr<TSession>> live;
        const std::lock_guard lock(Mutex);
        for (const auto& [raw, weak] : Sessions)
            if (auto session = weak.lock())
                live.push_back(std::move(session));
        return live;
    }

    // Declared before the context: the connections that its handlers still hold when it is
    // destroyed take themselves out of these as they go.
    std::mutex Mutex;  // Sessions and Topics
    // Keyed by raw pointer so that a destructor, where shared_from_this no longer works, can take
    // itself out with this.
    std::unordered_map<TSession*, std::weak_ptr<TSession>> Sessions;
    std::unordered_map<std::string, std::unordered_map<TSession*, std::weak_ptr<TSession>>> Topics;
    // Raised by Accept and by StartStream, lowered in ~TSession by the session's kind; Accept and
    // StartStream compare them with the limits.
    std::atomic<std::size_t> RequestConnections{0};
    std::atomic<std::size_t> StreamConnections{0};
    std::atomic<bool> Stopping{false};
    // False once the server is being destroyed: replies given later go nowhere.
    std::shared_ptr<std::atomic<bool>> Alive = std::make_shared<std::atomic<bool>>(true);

    asio::io_context Io;
    asio::executor_work_guard<asio::io_context::executor_type> Work;
    tcp::acceptor Acceptor;
    // Bound to the acceptor's strand, so a retried accept runs there as the first one did.
    asio::steady_timer AcceptPause;
    TStrand Control;  // the stop, the stream comments and the signals
    asio::steady_timer CommentTimer;
    asio::steady_timer StopTimer;
    // Emplaced only by StopOnSignals; empty otherwise.
    std::optional<asio::signal_set> Signals;
    THttpHandler Handler;
    THttpLimits Limits;
    std::string Common;
    THttpLog Log;
    std::function<void()> Stopped;
    std::vector<std::thread> Threads;

    // Read and written only by handlers on the Control strand: BeginStop and the StopTimer waits.
    TClock::time_point StopDeadline;
    // Set by Finish; the destructor stops Io itself only while it is false.
    bool Finished = false;

    std::mutex LogMutex;
    std::condition_variable LogWake;
    std::deque<std::string> LogLines;
    std::size_t LogDropped = 0;
    bool LogStop = false;
    std::thread LogThread;
};

// Shared by the copies of one THttpReply: Done lets only the first Deliver through, and the
// destructor answers 500 when none came.
struct THttpReply::TState {
    std::shared_ptr<TSession> Session;
    std::shared_ptr<std::atomic<bool>> Alive;
    std::atomic<bool> Done{false};

    void Deliver(THttpAnswer Answer);
    ~TState();
};

// One client connection: its requests one after the other, each read, handled and answered
// before the next is read; or, once asked for, one event stream.
class TSession : public std::enable_shared_from_this<TSession> {
public:
    // A Refused session is counted in neither total; it is only answered 503 and closed.
    enum class TKind { Refused, Request, Stream };

    // The timer uses the socket's executor, the strand Accept made, so timer and I/O handlers
    // never run at once. The buffer's argument caps it at four chunks, 64 KiB.
    TSession(THttpServer::TImpl& Server, tcp::socket Socket, TKind Kind)
        : FServer(Server),
          FSocket(std::move(Socket)),
          FTimer(FSocket.get_executor()),
          FBuffer(kReadChunk * 4),
          FKind(Kind)
    {
    }

    // Each connection is subtracted from the total it is counted in at the end: a stream moved its
    // count in StartStream and now carries the Stream kind. Its weak pointers have already
    // expired, so Publish and LiveSessions skip it until the entries go.
    ~TSession()
    {
        if (FKind == TKind::Request)
            --FServer.RequestConnections;
        else if (FKind == TKind::Stream)
            --FServer.StreamConnections;
        if (!FTopic.empty())
            FServer.Unsubscribe(FTopic, this);
        FServer.Unregister(this);
    }

    asio::any_io_executor Executor() { return FSocket.get_executor(); }

    // Registered before any I/O so that a stop beginning now still finds it. A refused connection
    // is answered 503 with Retry-After 1 without reading anything.
    void Start()
    {
        FServer.Register(shared_from_this());
        if (FKind == TKind::Refused) {
            FRequestStart = TClock::now();
            Refuse(503, "The service has as many connections open as it takes; try again in a moment",
                   {{"Retry-After", "1"}});
            return;
        }
        ReadIdle();
    }

    // The handler's answer to the request being handled.
    void Answer(THttpAnswer answer)
    {
        // Only a request being handled takes an answer; a second answer, or one arriving after a
        // refusal or close, is dropped.
        if (FPhase != TPhase::Handling)
            return;
        if (answer.StreamTopic) {
            StartStream(std::move(answer));
            return;
        }
        // While the server stops, each answer ends its connection.
        if (FServer.Stopping)
            FKeepAlive = false;
        std::string head = "HTTP/1.1 " + std::to_string(answer.Status) + ' ' + ReasonOf(answer.Status) + "\r\n";
        if (!answer.ContentType.empty())
            head += "Content-Type: " + answer.ContentType + "\r\n";
        // The length is the body's even for HEAD, where the body itself is left out below.
        head += "Content-Length: " + std::to_string(answer.Body.size()) + "\r\n";
        for (const auto& [name, value] : answer.Headers)
            head += name + ": " + value + "\r\n";
        // Common is inserted as it stands, so it must be whole header lines each ending in CRLF,
        // or empty.
        head += FServer.Common;
        if (!FKeepAlive)
            head += "Connection: close\r\n";
        head += "\r\n";
        if (!FHead)
            head += answer.Body;
        Write(std::move(head), answer.Status);
    }

    // An event for the stream (on the session's strand).
    void Push(const std::shared_ptr<const std::string>& event)
    {
        if (FPhase != TPhase::Stream)
            return;
        // More than 256 KiB unwritten means the client is not reading, and the stream is closed.
        // The check comes before the frame is added, so the queue may exceed the limit by one
        // frame.
        if (FQueuedBytes > kStreamBacklogBytes) {
            Close();
            return;
        }
        // An HTTP/1.0 stream carries raw bytes; its end is the connection's close.
        const std::string frame = FChunked ? Chunk(*event) : *event;
        FQueuedBytes += frame.size();
        FQueue.push_back(frame);
        if (!FWriting)
            WriteQueue();
    }

    // The server stops: an idle connection closes, a stream ends, a request finishes first.
    void StopSoon()
    {
        // Reading a head or body, handling or writing: nothing changes here, and the answer then
        // carries Connection: close. A stream gets its ending chunk queued and closes once the
        // queue is written.
        if (FPhase == TPhase::Idle) {
            // A request may be on its way already: it is answered (and the connection closed
            // after it); a client with nothing more to ask is let go shortly.
            Arm(std::min(FServer.Limits.IdleTime, kStopGraceTime));
        } else if (FPhase == TPhase::Stream) {
            FEnding = true;
            if (FChunked) {
                FQueue.emplace_back("0\r\n\r\n");
                // Five is the length of "0\r\n\r\n".
                FQueuedBytes += 5;
            }
            if (!FWriting)
                WriteQueue();
        }
    }

    // Closing twice does nothing. The new timer generation turns a timer handler already on its
    // way into a no-op, and closing the socket completes pending operations with errors whose
    // handlers find the Closed phase. The object lives on until its last handler lets go of it.
    void Close()
    {
        if (FPhase == TPhase::Closed)
            return;
        FPhase = TPhase::Closed;
        ++FTimerGeneration;
        FTimer.cancel();
        TErrorCode ignored;
        FSocket.shutdown(tcp::socket::shutdown_both, ignored);
        FSocket.close(ignored);
    }

private:
    // Each asynchronous handler checks the phase it expects, so a completion arriving after a
    // refusal or close does nothing.
    enum class TPhase { Idle, Head, Body, Handling, Writing, Stream, Lingering, Closed };

    // Each arming takes a new generation; a wait from an earlier arming that completes late
    // compares unequal and returns. E.g. Arm takes 5 and Disarm raises it to 6, so a handler
    // already queued with success sees 5 != 6 and does nothing. An expiry sets FTimedOut and
    // cancels the socket's operations, which then fail with operation_aborted.
    void Arm(std::chrono::milliseconds limit)
    {
        const unsigned generation = ++FTimerGeneration;
        FTimedOut = false;
        FTimer.expires_after(limit);
        FTimer.async_wait([self = shared_from_this(), generation](TErrorCode ec) {
            if (ec || generation != self->FTimerGeneration)
                return;
            self->FTimedOut = true;
            TErrorCode ignored;
            self->FSocket.cancel(ignored);
        });
    }

    void Disarm()
    {
        ++FTimerGeneration;
        FTimer.cancel();
    }

    // Waits for the first byte of the next request (what is left of an earlier read first).
    void ReadIdle()
    {
        // Bytes left over from the previous read, such as a pipelined request, go straight to head
        // parsing without a wait.
        FPhase = TPhase::Idle;
        if (FBuffer.size() > 0) {
            ReadHead();
            return;
        }
        // While stopping, an idle connection waits at most a second, or the idle time if that is
        // shorter.
        Arm(FServer.Stopping ? std::min(FServer.Limits.IdleTime, kStopGraceTime) : FServer.Limits.IdleTime);
        FSocket.async_read_some(FBuffer.prepare(kReadChunk),
                                [self = shared_from_this()](TErrorCode ec, std::size_t bytes) {
                                    self->Disarm();
                                    // Any error here, the idle timer's cancel included, closes
                                    // without an answer.
                                    if (ec || self->FPhase != TPhase::Idle) {
                                        self->Close();
                                        return;
                                    }
                                    self->FBuffer.commit(bytes);
                                    self->ReadHead();
                                });
    }

    void ReadHead()
    {
        FPhase = TPhase::Head;
        // The logged duration runs from here, the start of the head.
        FRequestStart = TClock::now();
        FMethod.clear();
        FTarget.clear();
        // A fresh parser per request, holding this request's limits.
        FParser.emplace();
        FParser->header_limit(std::uint32_t(FServer.Limits.HeadBytes));
        FParser->body_limit(std::uint64_t(FServer.Limits.BodyBytes));
        Arm(FServer.Limits.HeadTime);
        http::async_read_header(FSocket, FBuffer, *FParser, [self = shared_from_this()](TErrorCode ec, std::size_t) {
            self->Disarm();
            self->HeadRead(ec);
        });
    }

    void HeadRead(TErrorCode ec)
    {
        if (FPhase != TPhase::Head)
            return;
        // Method and target are kept before the error checks, so a refused request whose head was
        // complete is logged with them.
        if (FParser->is_header_done()) {
            FMethod = std::string(FParser->get().method_string());
            FTarget = std::string(FParser->get().target());
        }
        // Checked first: the cancelled read fails with operation_aborted, which would otherwise
        // close the connection without the 408.
        if (FTimedOut) {
            Refuse(408, "The request's head did not arrive in time");
            return;
        }
        if (ec == http::error::header_limit) {
            Refuse(431, "The request's head is longer than 16 KiB");
            return;
        }
        // A client that went away or was cancelled gets no answer.
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::operation_aborted) {
            Close();
            return;
        }
        // Beast checks a declared Content-Length against the body limit once the head is parsed,
        // so an oversized body is refused before any of it is read.
        if (ec == http::error::body_limit) {
            Refuse(413, "The body is larger than 1 MiB");
            return;
        }
        if (ec) {
            Refuse(400, "The request is not valid HTTP/1.1 (" + ec.message() + ")");
            return;
        }
        const auto& request = FParser->get();
        // One length, said once; a coding other than chunked is not taken. Two parsers on the
        // way (a proxy and this one) must never read two different bodies out of one stream.
        std::size_t lengths = 0;
        // Counts Content-Length fields; a single value holding a comma, such as "5, 5", counts as
        // two, so a list of lengths is refused as well.
        for (const auto& field : request)
            if (field.name() == http::field::content_length) {
                ++lengths;
                if (field.value().find(',') != std::string_view::npos)
                    ++lengths;
            }
        if (lengths > 1) {
            Refuse(400, "The request has more than one Content-Length");
            return;
        }
        // Beast's chunked() holds only when chunked is the final coding; any other
        // Transfer-Encoding is refused.
        if (request.count(http::field::transfer_encoding) > 0 && !FParser->chunked()) {
            Refuse(400, "The request's Transfer-Encoding is not chunked");
            return;
        }
        // A request without a body is complete once its head is read.
        if (FParser->is_done()) {
            Dispatch();
            return;
        }
        FPhase = TPhase::Body;
        // A client that asked for it gets 100 Continue before the body is read, under the write
        // time limit.
        if (beast::iequals(request[http::field::expect], "100-continue")) {
            auto go = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
            Arm(FServer.Limits.WriteTime);
            // The buffer is captured so that it outlives the write.
            asio::async_write(FSocket, asio::buffer(*go), [self = shared_from_this(), go](TErrorCode ec, std::size_t) {
                self->Disarm();
                if (ec) {
                    self->Close();
                    return;
                }
                self->ReadBody();
            });
            return;
        }
        ReadBody();
    }

    void ReadBody()
    {
        Arm(FServer.Limits.BodyTime);
        http::async_read(FSocket, FBuffer, *FParser, [self = shared_from_this()](TErrorCode ec, std::size_t) {
            self->Disarm();
            self->BodyRead(ec);
        });
    }

    void BodyRead(TErrorCode ec)
    {
        if (FPhase != TPhase::Body)
            return;
        if (FTimedOut) {
            Refuse(408, "The request's body did not arrive in time");
            return;
        }
        if (ec == http::error::body_limit) {
            Refuse(413, "The body is larger than 1 MiB");
            return;
        }
        // Unlike a head, a body cut short by the client is answered 400 rather than closed
        // silently.
        if (ec == http::error::partial_message || ec == http::error::end_of_stream || ec == asio::error::eof) {
            Refuse(400, "The request's body ended before its end");
            return;
        }
        if (ec == asio::error::connection_reset || ec == asio::error::operation_aborted) {
            Close();
            return;
        }
        if (ec) {
            Refuse(400, "The request's body is not valid (" + ec.message() + ")");
            return;
        }
        Dispatch();
    }

    void Dispatch()
    {
        // The message is moved out and the parser dropped; ReadHead makes a new one for the next
        // request.
        http::request<http::string_body> message = FParser->release();
        FParser.reset();
        THttpRequest request;
        request.Method = std::string(message.method_string());
        request.Head = message.method() == http::verb::head;
        request.Target = std::string(message.target());
        // Path is everything before the first '?', Query everything after it; e.g. "/a?b=1?c"
        // gives "/a" and "b=1?c". Without '?', Query stays empty.
        const std::size_t question = request.Target.find('?');
        request.Path = request.Target.substr(0, question);
        if (question != std::string::npos)
            request.Query = request.Target.substr(question + 1);
        // HTTP/1.0 gives 10; any other version is taken as 11.
        request.Version = message.version() == 10 ? 10 : 11;
        request.Fields.reserve(16);
        // Names are lowered for Field; values are kept as received and repeated fields in their
        // order.
        for (const auto& field : message)
            request.Fields.emplace_back(Lower({field.name_string().data(), field.name_string().size()}),
                                        std::string(field.value()));
        request.Body = std::move(message.body());
        // HTTP/1.0 and "Connection: close" end with their answer.
        FKeepAlive = message.keep_alive() && message.version() >= 11;
        FHead = request.Head;
        FVersion = request.Version;
        FPhase = TPhase::Handling;

        // The state holds the session, so the session stays alive while the handler keeps its
        // reply; Alive lets a reply that outlives the server do nothing.
        auto state = std::make_shared<THttpReply::TState>();
        state->Session = shared_from_this();
        state->Alive = FServer.Alive;
        // The handler may answer during this call or later from another thread; Deliver routes
        // either onto the session's strand.
        try {
            FServer.Handler(std::move(request), THttpReply(std::move(state)));
        } catch (...) {  // the reply, dropped unanswered, answers 500
        }
    }

    // The status is kept for the log line once the write ends.
    void Write(std::string bytes, int status)
    {
        FPhase = TPhase::Writing;
        FStatus = status;
        auto out = std::make_shared<std::string>(std::move(bytes));
        Arm(FServer.Limits.WriteTime);
        asio::async_write(FSocket, asio::buffer(*out), [self = shared_from_this(), out](TErrorCode ec, std::size_t) {
            self->Disarm();
            // A failed write is logged with "-" as its status.
            self->LogRequest(ec ? 0 : self->FStatus);
            if (ec) {
                self->Close();
                return;
            }
            // Without keep-alive the connection lingers and closes; otherwise it waits for the
            // next request.
            if (!self->FKeepAlive) {
                self->Linger();
                return;
            }
            self->ReadIdle();
        });
    }

    // An answer the transport gives itself; the connection ends after it.
    void Refuse(int status, const std::string& message, std::vector<std::pair<std::string, std::string>> headers = {})
    {
        // Forcing the Handling phase lets Answer take this answer; clearing HEAD sends the JSON
        // body even to a HEAD request, and the connection ends after it.
        FKeepAlive = false;
        FHead = false;
        FPhase = TPhase::Handling;
        FParser.reset();
        THttpAnswer answer;
        answer.Status = status;
        answer.ContentType = "application/json";
        answer.Body = ErrorJson(message);
        answer.Headers = std::move(headers);
        Answer(std::move(answer));
    }

    // Ends the sending side, then drops what the client still sends, for a while: closing
    // with unread bytes would reset the connection before the client read its answer.
    void Linger()
    {
        // After the send side is shut, the read side is drained until the client closes or the
        // linger timer cancels the read, at most two seconds.
        FPhase = TPhase::Lingering;
        TErrorCode ignored;
        FSocket.shutdown(tcp::socket::shutdown_send, ignored);
        Arm(kLingerTime);
        Drain();
    }

    void Drain()
    {
        // Reads into prepared space without committing it, so the bytes are dropped and the buffer
        // does not grow.
        FSocket.async_read_some(FBuffer.prepare(kReadChunk), [self = shared_from_this()](TErrorCode ec, std::size_t) {
            if (ec || self->FPhase != TPhase::Lingering) {
                self->Close();
                return;
            }
            self->Drain();
        });
    }

    void StartStream(THttpAnswer answer)
    {
        // With the stream limit reached, the client gets an ordinary 503 with Retry-After 5, and
        // the session stays a request connection.
        if (FServer.StreamConnections.load() >= FServer.Limits.Streams) {
            THttpAnswer busy;
            busy.Status = 503;
            busy.ContentType = "application/json";
            busy.Body = ErrorJson("The service has as many event streams open as it takes; try again in a moment");
            busy.Headers = {{"Retry-After", "5"}};
            Answer(std::move(busy));
            return;
        }
        // Counted among the streams from now on, not among the request connections.
        ++FServer.StreamConnections;
        --FServer.RequestConnections;
        FKind = TKind::Stream;
        // HTTP/1.1 streams are chunked; an HTTP/1.0 stream says Connection: close and ends with
        // the connection.
        FChunked = FVersion >= 11;
        std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
            "X-Accel-Buffering: no\r\n";
        for (const auto& [name, value] : answer.Headers)
            head += name + ": " + value + "\r\n";
        head += FServer.Common;
        head += FChunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Connection: close\r\n\r\n";
        FStatus = 200;
        // Logged once, as the stream opens, so the time shown is to the opening, not the stream's
        // length.
        LogRequest(200);
        FPhase = TPhase::Stream;
        FTopic = *answer.StreamTopic;
        // Subscribed before the head is queued, but Publish posts to this strand, so any event
        // runs after this method and queues after the head.
        FServer.Subscribe(FTopic, shared_from_this());
        FQueue.push_back(std::move(head));
        if (!FHead && !answer.FirstEvents.empty())
            FQueue.push_back(FChunked ? Chunk(answer.FirstEvents) : answer.FirstEvents);
        // A HEAD request gets the head only and is closed once it is written.
        if (FHead)
            FEnding = true;
        WriteQueue();
        // Reading tells when the client leaves; bytes left from the request are dropped first,
        // since nothing after a stream is read as a request.
        WatchStreamClient();
        if (FServer.Stopping)
            StopSoon();
    }

    // A stream's client says nothing more; its going away ends the stream at once.
    void WatchStreamClient()
    {
        FBuffer.consume(FBuffer.size());
        FSocket.async_read_some(FBuffer.prepare(kReadChunk), [self = shared_from_this()](TErrorCode ec, std::size_t) {
            if (ec) {
                self->Close();
                return;
            }
            if (self->FPhase == TPhase::Stream)
                self->WatchStreamClient();
        });
    }

    void WriteQueue()
    {
        // One write at a time: FWriting tells Push and StopSoon whether a chain is running. An
        // empty queue after the ending was asked for closes the connection.
        if (FQueue.empty() || FPhase == TPhase::Closed) {
            if (FEnding && FQueue.empty())
                Close();
            return;
        }
        FWriting = true;
        auto out = std::make_shared<std::string>(std::move(FQueue.front()));
        FQueue.pop_front();
        // The head and first events are queued without being added to FQueuedBytes, so the
        // subtraction is capped at the count to keep it from wrapping below zero.
        FQueuedBytes -= std::min(FQueuedBytes, out->size());
        // Each frame must be written within the write time; a client that stops reading times out,
        // the write fails and the session closes.
        Arm(FServer.Limits.WriteTime);
        asio::async_write(FSocket, asio::buffer(*out), [self = shared_from_this(), out](TErrorCode ec, std::size_t) {
            self->FWriting = false;
            self->Disarm();
            if (ec) {
                self->Close();
                return;
            }
            self->WriteQueue();
        });
    }

    void LogRequest(int status)
    {
        // FRequestStart is set at each head, and in Start for a refused connection.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - FRequestStart).count();
        // Method and target are "-" when unknown, e.g. a head that never completed, and status 0
        // shows as "-"; the target is cut to 2000 bytes before escaping.
        FServer.WriteLog((FMethod.empty() ? std::string("-") : LogEscaped(FMethod)) + ' ' +
                         (FTarget.empty() ? std::string("-") : LogEscaped(FTarget.substr(0, 2000))) + ' ' +
                         (status ? std::to_string(status) : std::string("-")) + ' ' + std::to_string(ms) + "ms");
    }

    THttpServer::TImpl& FServer;
    tcp::socket FSocket;
    asio::steady_timer FTimer;
    unsigned FTimerGeneration = 0;
    bool FTimedOut = false;
    beast::flat_buffer FBuffer;
    std::optional<http::request_parser<http::string_body>> FParser;
    TKind FKind;
    TPhase FPhase = TPhase::Idle;
    bool FKeepAlive = true;
    bool FHead = false;
    int FVersion = 11;
    int FStatus = 0;
    TClock::time_point FRequestStart = TClock::now();
    std::string FMethod, FTarget;
    // The stream
    std::string FTopic;
    bool FChunked = true;
    bool FWriting = false;
    bool FEnding = false;
    std::deque<std::string> FQueue;
    std::size_t FQueuedBytes = 0;
};

// The first call wins; after the server is destroyed nothing is delivered. Dispatch runs the
// answer at once when already on the session's strand, and queues it there otherwise.
void THttpReply::TState::Deliver(THttpAnswer Answer)
{
    if (Done.exchange(true) || !Alive->load())
        return;
    std::shared_ptr<TSession> session = std::move(Session);
    asio::any_io_executor executor = session->Executor();
    asio::dispatch(executor, [session = std::move(session), answer = std::move(Answer)]() mutable {
        session->Answer(std::move(answer));
    });
}

// A reply dropped without an answer, e.g. when the handler throws, answers 500 once its last copy
// goes.
THttpReply::TState::~TState()
{
    if (Done.load() || !Session)
        return;
    THttpAnswer failed;
    failed.Status = 500;
    failed.ContentType = "application/json";
    failed.Body = ErrorJson("The request could not be answered");
    Deliver(std::move(failed));
}

void THttpReply::operator()(THttpAnswer Answer) const
{
    FState->Deliver(std::move(Answer));
}

// Each accepted socket gets a strand of its own. A closed acceptor or a stop ends the chain; a
// failed accept retries after 100 ms.
void THttpServer::TImpl::Accept()
{
    Acceptor.async_accept(asio::make_strand(Io), [this](TErrorCode ec, tcp::socket socket) {
        if (!Acceptor.is_open() || Stopping)
            return;
        if (ec) {
            // Out of descriptors, most likely: try again shortly rather than spin.
            AcceptPause.expires_after(std::chrono::milliseconds(100));
            AcceptPause.async_wait([this](TErrorCode waited) {
                if (!waited)
                    Accept();
            });
            return;
        }
        TErrorCode ignored;
        // No delay, so small answers leave at once.
        socket.set_option(tcp::no_delay(true), ignored);
        TSession::TKind kind = TSession::TKind::Refused;
        // Beyond Limits.Connections request connections, a connection is still accepted but only
        // refused with 503; the check and increment run on the acceptor's strand, one accept at a
        // time.
        if (RequestConnections.load() < Limits.Connections) {
            ++RequestConnections;
            kind = TSession::TKind::Request;
        }
        std::make_shared<TSession>(*this, std::move(socket), kind)->Start();
        // The next accept is started only after this one is done.
        Accept();
    });
}

void THttpServer::TImpl::Register(const std::shared_ptr<TSession>& Session)
{
    const std::lock_guard lock(Mutex);
    Sessions.emplace(Session.get(), Session);
}

void THttpServer::TImpl::Unregister(TSession* Session)
{
    const std::lock_guard lock(Mutex);
    Sessions.erase(Session);
}

void THttpServer::TImpl::Subscribe(const std::string& Topic, const std::shared_ptr<TSession>& Session)
{
    const std::lock_guard lock(Mutex);
    Topics[Topic].emplace(Session.get(), Session);
}

void THttpServer::TImpl::Unsubscribe(const std::string& Topic, TSession* Session)
{
    const std::lock_guard lock(Mutex);
    if (const auto found = Topics.find(Topic); found != Topics.end())
        found->second.erase(Session);
}

// The event is copied once and shared by every stream. Sessions are gathered under the lock and
// posted to outside it; each Push runs on its session's own strand. An unknown topic sends
// nothing.
void THttpServer::TImpl::Publish(const std::string& Topic, const std::string& Event)
{
    const auto event = std::make_shared<const std::string>(Event);
    std::vector<std::shared_ptr<TSession>> streams;
    {
        const std::lock_guard lock(Mutex);
        const auto found = Topics.find(Topic);
        if (found == Topics.end())
            return;
        streams.reserve(found->second.size());
        for (const auto& [raw, weak] : found->second)
            if (auto session = weak.lock())
                streams.push_back(std::move(session));
    }
    for (std::shared_ptr<TSession>& session : streams) {
        asio::any_io_executor executor = session->Executor();
        asio::post(executor, [session = std::move(session), event] { session->Push(event); });
    }
}

// Every StreamCommentTime, the SSE comment ":\n\n" goes to each topic with subscribers; a stop or
// a cancelled timer ends the chain.
void THttpServer::TImpl::Comment()
{
    CommentTimer.expires_after(Limits.StreamCommentTime);
    CommentTimer.async_wait([this](TErrorCode ec) {
        if (ec || Stopping)
            return;
        std::vector<std::string> topics;
        {
            const std::lock_guard lock(Mutex);
            for (const auto& [topic, streams] : Topics)
                if (!streams.empty())
                    topics.push_back(topic);
        }
        for (const std::string& topic : topics)
            Publish(topic, ":\n\n");
        Comment();
    });
}

// Runs on the Control strand, reached by Stop and by signals.
void THttpServer::TImpl::BeginStop()
{
    // A second request sets the deadline to now, so the next poll cuts whatever is left.
    if (Stopping.exchange(true)) {
        // Asked again: the wait ends now.
        StopDeadline = TClock::now();
        return;
    }
    TErrorCode ignored;
    Acceptor.close(ignored);
    AcceptPause.cancel();
    CommentTimer.cancel();
    StopDeadline = TClock::now() + Limits.StopTime;
    for (const std::shared_ptr<TSession>& session : LiveSessions()) {
        asio::any_io_executor executor = session->Executor();
        asio::post(executor, [session] { session->StopSoon(); });
    }
    WaitForSessions(false);
}

// Polls every 20 ms. At the first deadline every live session is closed and a second allowed; at
// the forced deadline the server finishes anyway. E.g. with a StopTime of 10 s, sessions are cut
// near 10 s and Finish runs by about 11 s.
void THttpServer::TImpl::WaitForSessions(bool Forced)
{
    StopTimer.expires_after(std::chrono::milliseconds(20));
    StopTimer.async_wait([this, Forced](TErrorCode) {
        bool empty;
        {
            const std::lock_guard lock(Mutex);
            empty = Sessions.empty();
        }
        if (empty) {
            Finish();
            return;
        }
        const TClock::time_point now = TClock::now();
        if (!Forced && now >= StopDeadline) {
            // What has not ended in time is cut; its answer would come too late anyway.
            for (const std::shared_ptr<TSession>& session : LiveSessions()) {
                asio::any_io_executor executor = session->Executor();
                asio::post(executor, [session] { session->Close(); });
            }
            StopDeadline = now + std::chrono::milliseconds(1000);
            WaitForSessions(true);
            return;
        }
        if (Forced && now >= StopDeadline) {
            // A request still with a worker holds its connection object, closed already.
            Finish();
            return;
        }
        WaitForSessions(Forced);
    });
}

// Runs only once. Cancelling the signal wait and resetting Work let each Io.run return once the
// handlers still pending have run; Stopped is called on the Control strand.
void THttpServer::TImpl::Finish()
{
    if (Finished)
        return;
    Finished = true;
    if (Signals)
        Signals->cancel();
    Work.reset();
    if (Stopped)
        Stopped();
}

THttpServer::THttpServer(THttpHandler Handler, THttpLimits Limits, std::string CommonHeaders)
    : FImpl(std::make_unique<TImpl>(std::move(Handler), Limits, std::move(CommonHeaders)))
{
}

// Replies are marked dead first, so a late Deliver touches no session. If the stop never finished,
// Io.stop ends the run loops, then the I/O and log threads are joined.
THttpServer::~THttpServer()
{
    FImpl->Alive->store(false);
    if (!FImpl->Finished)
        FImpl->Io.stop();
    Join();
}

// Returns the bound port, so port 0 gives the one the system picked. Any failed step closes the
// acceptor and throws the error's message.
unsigned short THttpServer::Listen(const std::string& Address, unsigned short Port)
{
    TErrorCode ec;
    const asio::ip::address address = asio::ip::make_address(Address, ec);
    if (ec)
        throw std::runtime_error("'" + Address + "' is not an IP address");
    const tcp::endpoint endpoint(address, Port);
    tcp::acceptor& acceptor = FImpl->Acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        TErrorCode ignored;
        acceptor.close(ignored);
        throw std::runtime_error(ec.message());
    }
    return acceptor.local_endpoint().port();
}

// Listen must come first: with the acceptor not open, the first accept's handler returns and
// nothing is ever accepted. The log thread starts before requests can log, and at least one I/O
// thread runs.
void THttpServer::Start(int Threads)
{
    FImpl->LogThread = std::thread([impl = FImpl.get()] { impl->RunLog(); });
    asio::post(FImpl->Acceptor.get_executor(), [impl = FImpl.get()] { impl->Accept(); });
    asio::post(FImpl->Control, [impl = FImpl.get()] { impl->Comment(); });
    for (int i = 0; i < std::max(1, Threads); ++i)
        FImpl->Threads.emplace_back([impl = FImpl.get()] { impl->Io.run(); });
}

// The signal set lives on the Control strand with the stop it starts.
void THttpServer::StopOnSignals()
{
    FImpl->Signals.emplace(FImpl->Control, SIGTERM, SIGINT);
    FImpl->WaitForSignal();
}

// Returns at once; Join waits for the stop to end.
void THttpServer::Stop()
{
    asio::post(FImpl->Control, [impl = FImpl.get()] { impl->BeginStop(); });
}

// Called by Finish on an I/O thread.
void THttpServer::SetStopped(std::function<void()> Stopped)
{
    FImpl->Stopped = std::move(Stopped);
}

// Waits for the I/O threads, which return after Finish or Io.stop, then stops the log thread.
// Called again by the destructor, it then finds no threads and a log thread already joined.
void THttpServer::Join()
{
    for (std::thread& thread : FImpl->Threads)
        if (thread.joinable())
            thread.join();
    FImpl->Threads.clear();
    // Every line of the requests answered is written before this returns.
    {
        const std::lock_guard lock(FImpl->LogMutex);
        FImpl->LogStop = true;
    }
    FImpl->LogWake.notify_one();
    if (FImpl->LogThread.joinable())
        FImpl->LogThread.join();
}

void THttpServer::Publish(const std::string& Topic, const std::string& Event)
{
    FImpl->Publish(Topic, Event);
}

// Streams open now, read without a lock.
std::size_t THttpServer::StreamCount() const
{
    return FImpl->StreamConnections.load();
}

// RunLog reads Log on the log thread without a lock.
void THttpServer::SetLog(THttpLog Log)
{
    FImpl->Log = std::move(Log);
}
