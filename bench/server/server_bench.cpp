// A calculate request to vilo-server against the same request answered by a bare route on
// the same HTTP transport with a fixed body of the same size; and requests per second with
// 50 clients against both. Both servers run as processes of their own; the client is the
// same plain socket code for both.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The calculate request's JSON body, with its inputs given as texts; the same bytes go to both
// servers.
const std::string kBody =
    "{\"language\":\"en\",\"decimal_separator\":\".\",\"inputs\":{\"indoor_temp\":\"20\",\"moisture_supplement\":"
    "\"3\",\"length\":\"10\",\"width\":\"8\",\"concrete_thickness\":\"0.1\",\"insulation_thickness\":\"0.2\"},"
    "\"floor_structure\":true,\"vapour_barrier\":false,\"city\":\"Stockholm\",\"concrete\":\"Concrete w/c 0.40\","
    "\"insulation\":\"EPS 80 (expanded polystyrene)\",\"soil\":\"Clay or silt\",\"floor\":\"PVC sheet glued (2 "
    "mm)\",\"critical_rh\":\"85\"}";

// Built once, with its Content-Length taken from the body's size, so the server reads exactly the
// body and the connection stays open for the next request.
const std::string kRequest =
    "POST /api/calculate HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
    "Content-Length: " +
    std::to_string(kBody.size()) + "\r\n\r\n" + kBody;

// A server process listening on a free port, stopped at the end.
class TProcess {
public:
    // Forks. The child sends its standard error into a pipe, takes Home for its config and data
    // folders, runs the program at Arguments[0] and exits with 127 if execv returns. The parent
    // reads that output until the listening line appears.
    TProcess(const std::vector<std::string>& Arguments, const std::string& Home)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            throw std::runtime_error("pipe");
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(pipeFds[1], 2);
            ::close(pipeFds[0]);
            ::setenv("XDG_CONFIG_HOME", (Home + "/config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (Home + "/data").c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& a : Arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            std::_Exit(127);
        }
        ::close(pipeFds[1]);
        std::string err;
        char buffer[256];
        // The servers are started on port 0 so they pick a free port; this line is the only place
        // the port is learnt from.
        static const std::regex listening("listening on http://127\\.0\\.0\\.1:(\\d+)/");
        std::smatch match;
        while (!std::regex_search(err, match, listening)) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            // End of file or a read error before the line means the child has ended or closed its
            // error output; what it wrote so far goes into the message.
            if (n <= 0)
                throw std::runtime_error("the server did not start: " + err);
            err.append(buffer, std::size_t(n));
        }
        FPort = std::stoi(match[1]);
        // Its log lines go on being written; a thread keeps the pipe empty.
        std::thread([fd = pipeFds[0]] {
            char sink[4096];
            while (::read(fd, sink, sizeof sink) > 0) {
            }
            ::close(fd);
        }).detach();
    }
    // Sends SIGTERM and waits for the child, so no server outlives the benchmark and no zombie is
    // left.
    ~TProcess()
    {
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
    }
    int Port() const { return FPort; }

private:
    pid_t FPid = -1;
    int FPort = 0;
};

// One keep-alive connection that sends the request and reads the whole answer.
class TClient {
public:
    // TCP_NODELAY sends each small request at once instead of holding it back while waiting for
    // more data.
    explicit TClient(int Port)
    {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(Port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect");
        int one = 1;
        ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~TClient() { ::close(FFd); }
    // The answer's body size.
    std::size_t Ask()
    {
        // A send that takes fewer bytes than the whole request counts as a failure and is not
        // retried.
        if (::send(FFd, kRequest.data(), kRequest.size(), 0) != ssize_t(kRequest.size()))
            throw std::runtime_error("send");
        std::string answer;
        char buffer[8192];
        std::size_t headEnd = std::string::npos, length = 0;
        for (;;) {
            const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
            if (n <= 0)
                throw std::runtime_error("the server closed the connection");
            answer.append(buffer, std::size_t(n));
            // The head is searched for only until its end is found. Content-Length counts only if
            // it appears before that end, 16 being the length of its name and colon-space;
            // otherwise the body is taken as empty.
            if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t at = answer.find("Content-Length: ");
                length = at < headEnd ? std::stoul(answer.substr(at + 16)) : 0;
            }
            // Done once head, blank line and body are all in: a head ending at 180 with a length
            // of 500 needs 684 bytes.
            if (headEnd != std::string::npos && answer.size() >= headEnd + 4 + length)
                return length;
        }
    }

private:
    int FFd = -1;
};

struct TServers {
    std::string Home;
    std::unique_ptr<TProcess> Service, Bare;
    std::size_t AnswerSize = 0;
    TServers()
    {
        // mkdtemp replaces the six X's in place, so the array must be writable, and its result is
        // the new folder's path.
        char folder[] = "/tmp/vilo-bench-server-XXXXXX";
        Home = ::mkdtemp(folder);
        // The service starts first and is asked once, so the size of its answer's body is known
        // before the baseline is made.
        Service = std::make_unique<TProcess>(std::vector<std::string>{VILO_SERVER, "--listen", "127.0.0.1:0"}, Home);
        // The wrapper {"x":"…"} adds 8 characters to the x's, so a 500-byte answer gives 492 x's
        // and a baseline body of 500 bytes.
        AnswerSize = TClient(Service->Port()).Ask();
        // The baseline answers a body of the same size.
        Bare = std::make_unique<TProcess>(
            std::vector<std::string>{BARE_SERVER, "{\"x\":\"" + std::string(AnswerSize - 8, 'x') + "\"}"}, Home);
    }
    // Both processes are stopped before their home folder is removed.
    ~TServers()
    {
        Service.reset();
        Bare.reset();
        std::system(("rm -rf '" + Home + "'").c_str());
    }
};

TServers& Servers()
{
    // A function-local static: the servers start on the first benchmark that asks for them and
    // stop at program exit.
    static TServers servers;
    return servers;
}

void OneRequest(benchmark::State& state, int Port)
{
    // One connection serves the whole run, so each iteration times a request and its full answer,
    // not a connect.
    TClient client(Port);
    for (auto _ : state)
        benchmark::DoNotOptimize(client.Ask());
}

void BM_ServiceCalculate(benchmark::State& state)
{
    OneRequest(state, Servers().Service->Port());
}

void BM_BareFixedBody(benchmark::State& state)
{
    OneRequest(state, Servers().Bare->Port());
}

// 50 clients, each on its own connection, 200 requests each; requests per second.
void FiftyClients(benchmark::State& state, int Port)
{
    // Each iteration opens 50 connections on 50 threads, each asking 200 times. It is timed from
    // before the first thread starts until the last has joined.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < 50; ++c)
            clients.emplace_back([Port] {
                TClient client(Port);
                for (int i = 0; i < 200; ++i)
                    client.Ask();
            });
        for (std::thread& t : clients)
            t.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // 50 × 200 = 10,000 requests per iteration. As a rate counter, the library divides this total
    // by the measured time.
    state.counters["requests_per_second"] =
        benchmark::Counter(double(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}

void BM_ServiceFiftyClients(benchmark::State& state)
{
    FiftyClients(state, Servers().Service->Port());
}

void BM_BareFiftyClients(benchmark::State& state)
{
    FiftyClients(state, Servers().Bare->Port());
}

}  // namespace

BENCHMARK(BM_ServiceCalculate)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFixedBody)->UseRealTime()->Unit(benchmark::kMicrosecond);
// Fixed at three iterations, each timed by hand, since one iteration already sends 10,000
// requests.
BENCHMARK(BM_ServiceFiftyClients)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareFiftyClients)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
