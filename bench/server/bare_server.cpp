// The least a program on the service's own HTTP transport can do for POST /api/calculate:
// a fixed body of the same size as the service's answer, given on the I/O thread with no
// parse, no worker and no table. The baseline of the service's calculate request.
#include <cstdio>
#include <string>
#include <thread>

#include "server/THttpServer.h"

int main(int argc, char** argv)
{
    const std::string body = argc > 1 ? std::string(argv[1]) : std::string("{}");
    THttpServer server(
        [&body](THttpRequest&& request, THttpReply reply) {
            THttpAnswer answer;
            if (request.Path == "/api/calculate" && request.Method == "POST") {
                answer.ContentType = "application/json";
                answer.Body = body;
            } else {
                answer.Status = 404;
            }
            reply(std::move(answer));
        },
        THttpLimits{}, std::string());
    const unsigned short port = server.Listen("127.0.0.1", 0);
    server.StopOnSignals();
    server.Start(int(std::thread::hardware_concurrency()));
    std::fprintf(stderr, "listening on http://127.0.0.1:%u/\n", port);
    server.Join();
    return 0;
}
