// The least a Qt HTTP Server program answering POST /api/calculate can do: a fixed body
// of the same size as the service's answer, from a plain route. The baseline of the
// service's calculate request.
#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QHttpServerRequest>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QHttpServer server;
    const QByteArray body = argc > 1 ? QByteArray(argv[1]) : QByteArray("{}");
    server.route("/api/calculate", QHttpServerRequest::Method::Post,
                 [&body](const QHttpServerRequest&) { return QHttpServerResponse("application/json", body); });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    std::fprintf(stderr, "listening on http://127.0.0.1:%u/\n", port);
    return application.exec();
}
