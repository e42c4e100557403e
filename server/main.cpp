// vilo-server: the office web service over the same tables, calculation and report as vilo.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "ViloVersion.h"
#include "data/tables/TAlias.h"
#include "data/tables/TEngineSettings.h"
#include "data/tables/TServerAddress.h"
#include "server/TApiServer.h"
#include "server/TCaseService.h"
#include "server/TTablesWatch.h"
#include "server/TWorkerPool.h"

namespace {

// Printed unchanged by --help; its defaults match TOptions' initial values and its ranges match
// ParseOptions's checks (1 to 3600 seconds, 1 to 100000 connections or streams).
const char* const kHelp =
    "Usage: vilo-server [OPTION]...\n"
    "Serves Vilo's calculation, tables, case files and reports to browsers on an office's\n"
    "network: the page at /, a JSON API under /api/ (see /api/openapi.json).\n"
    "\n"
    "Options:\n"
    "  --tables DIR|URI      the tables in the folder DIR, or in the database of a\n"
    "                        postgresql:// URI, instead of where the database alias points\n"
    "  --settings FILE       the database alias from this engine settings file (key\n"
    "                        Aliases/Vilo) instead of the user's own\n"
    "  --listen ADDR:PORT    listen there (default 127.0.0.1:8080; port 0: a free port);\n"
    "                        the address and port listened on are printed on standard error\n"
    "  --idle-seconds N      close a connection idle for N seconds between two requests\n"
    "                        (default 30)\n"
    "  --head-seconds N      give a request N seconds from its first byte to the end of\n"
    "                        its head (default 10), however its bytes trickle in\n"
    "  --body-seconds N      give a request's body N seconds from the end of its head\n"
    "                        (default 30)\n"
    "  --max-connections N   take at most N request connections at once (default 1000);\n"
    "                        beyond them a connection is answered 503 with Retry-After\n"
    "  --max-streams N       keep at most N event streams (open pages) at once, counted\n"
    "                        apart from the request connections (default 1000)\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Each request is logged on standard error: method, path, status, milliseconds.\n"
    "SIGTERM or SIGINT stops it: no new connections, the requests in flight answered (for\n"
    "10 seconds at most), the event streams ended, then exit status 0.\n"
    "Put it behind the office's own web server for TLS and a login; it listens on the\n"
    "loopback address unless told otherwise.\n"
    "\n"
    "Exit status: 0 stopped normally, 1 a usage error, tables that cannot be opened or an\n"
    "address that cannot be listened on (message on standard error).\n";

// Thrown only by ParseOptions; main prints its message like any other error and then adds the hint
// to try --help.
struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Command-line settings; Tables and Settings stay empty unless given, and Tables keeps the raw
// bytes of its argument.
struct TOptions {
    std::optional<QByteArray> Tables;
    std::optional<QString> Settings;
    QHostAddress Address = QHostAddress::LocalHost;
    quint16 Port = 8080;
    int IdleSeconds = 30;
    int HeadSeconds = 10;
    int BodySeconds = 30;
    int MaxConnections = 1000;
    int MaxStreams = 1000;
};

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    // Consumes the argument after an option, advancing i past it: "--idle-seconds" as the last
    // argument throws "option --idle-seconds needs a value".
    auto value = [&](int& i, const std::string& name) -> std::string {
        if (i + 1 >= argc)
            throw TUsageError("option " + name + " needs a value");
        return argv[++i];
    };
    // Every argument must be a known option; --help and --version never get here, since main
    // returns on them first.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tables") {
            options.Tables = QByteArray::fromStdString(value(i, arg));
        } else if (arg == "--settings") {
            options.Settings = QFile::decodeName(QByteArray::fromStdString(value(i, arg)));
        } else if (arg == "--listen") {
            const QString text = QString::fromStdString(value(i, arg));
            // Split at the last colon so an IPv6 address may contain colons: "[::1]:9000" gives
            // host "[::1]", stripped to "::1", and port 9000. colon > 0 refuses both "8080" (no
            // colon) and ":8080" (no host).
            const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
            bool ok = colon > 0;
            const uint port = ok ? text.mid(colon + 1).toUInt(&ok) : 0;
            QString host = text.left(colon);
            if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
                host = host.mid(1, host.size() - 2);
            // The host must be a literal address that QHostAddress parses; port 0 passes and asks
            // for a free port.
            if (!ok || port > 65535 || !options.Address.setAddress(host))
                throw TUsageError("--listen takes ADDRESS:PORT, such as 127.0.0.1:8080, not '" + text.toStdString() +
                                  "'");
            options.Port = static_cast<quint16>(port);
        } else if (arg == "--idle-seconds" || arg == "--head-seconds" || arg == "--body-seconds") {
            const std::string text = value(i, arg);
            bool ok = false;
            const int seconds = QString::fromStdString(text).toInt(&ok);
            // Out of range or not a number: "0", "3601" and "ten" are all refused.
            if (!ok || seconds < 1 || seconds > 3600)
                throw TUsageError(arg + " takes a number of seconds from 1 to 3600, not '" + text + "'");
            (arg == "--idle-seconds"   ? options.IdleSeconds
             : arg == "--head-seconds" ? options.HeadSeconds
                                       : options.BodySeconds) = seconds;
        } else if (arg == "--max-connections" || arg == "--max-streams") {
            const std::string text = value(i, arg);
            bool ok = false;
            const int count = QString::fromStdString(text).toInt(&ok);
            // Same check for counts, from 1 to 100000.
            if (!ok || count < 1 || count > 100000)
                throw TUsageError(arg + " takes a number from 1 to 100000, not '" + text + "'");
            (arg == "--max-connections" ? options.MaxConnections : options.MaxStreams) = count;
        } else {
            throw TUsageError("unknown option '" + arg + "'");
        }
    }
    // Neither given leaves the choice to the database alias in main.
    if (options.Tables && options.Settings)
        throw TUsageError("name the tables either with --tables or with --settings, not both");
    return options;
}

// Text that looks like a server address becomes a server target with no folder; anything else is a
// folder path kept as raw bytes.
TAliasTarget TargetOf(const QByteArray& Given)
{
    if (const QString text = QFile::decodeName(Given); TServerAddress::LooksLikeAddress(text))
        return {QByteArray(), TServerAddress::ParseGiven(text)};
    return {Given, std::nullopt};
}

// The alias as a settings file names it: a server's address, or a folder relative to the file.
TAliasTarget TargetFromSettings(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the settings file '" + Path.toStdString() +
                                 "': " + file.errorString().toStdString());
    // At most 1 MiB of the file is read before the alias entry of its Aliases section is taken.
    const std::optional<QByteArray> value =
        TEngineSettings::ParseValue(file.read(1024 * 1024), "Aliases", TAlias::DefaultAliasName);
    if (!value || value->isEmpty())
        throw std::runtime_error("the settings file '" + Path.toStdString() + "' has no entry Aliases/Vilo");
    if (TServerAddress::LooksLikeAddress(QString::fromUtf8(*value)))
        return TargetOf(*value);
    if (value->startsWith('/'))
        return {*value, std::nullopt};
    // A relative folder is taken from the settings file's own folder: value "tables" in
    // "/etc/vilo/engine.ini" gives "/etc/vilo/tables".
    return {QFile::encodeName(QFileInfo(Path).absolutePath()) + '/' + *value, std::nullopt};
}

// Room for every connection and stream the limits allow, where the system lets the program have it.
void RaiseDescriptorLimit(const TOptions& Options)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // Both limits plus 256 for the program's own files: the defaults ask for 1000 + 1000 + 256 =
    // 2256.
    const rlim_t wanted = rlim_t(Options.MaxConnections) + rlim_t(Options.MaxStreams) + 256;
    if (limit.rlim_cur >= wanted)
        return;
    // Only the soft limit is raised, never beyond the hard one; if setrlimit refuses, the old
    // limit stays and the program goes on.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv)
{
    // --help and --version win wherever they stand and before any other argument is checked; a
    // failure to write gives exit status 1.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return std::fputs(kHelp, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
        if (std::strcmp(argv[i], "--version") == 0)
            return std::printf("vilo-server %s\n", VILO_VERSION) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    }
    try {
        const TOptions options = ParseOptions(argc, argv);
        // A client gone mid-answer is the transport's to notice, not a reason to end.
        std::signal(SIGPIPE, SIG_IGN);
        // The report is filled by the desktop's own (never shown) report form and painted
        // through Qt's GUI classes; a server has no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Made after QT_QPA_PLATFORM is set, since the application reads the platform when it is
        // constructed.
        QApplication application(argc, argv);
        TAlias::UseProgramNames();
        // --tables first, then --settings, else the user's alias; UseProgramNames is called before
        // Target is read.
        const TAliasTarget target = options.Tables     ? TargetOf(*options.Tables)
                                    : options.Settings ? TargetFromSettings(*options.Settings)
                                                       : TAlias::Target();
        RaiseDescriptorLimit(options);
        // hardware_concurrency may report 0; at least one core is assumed.
        const int cores = std::max(1, int(std::thread::hardware_concurrency()));

        THttpLimits limits;
        limits.IdleTime = std::chrono::seconds(options.IdleSeconds);
        limits.HeadTime = std::chrono::seconds(options.HeadSeconds);
        limits.BodyTime = std::chrono::seconds(options.BodySeconds);
        limits.Connections = std::size_t(options.MaxConnections);
        limits.Streams = std::size_t(options.MaxStreams);
        TTablesWatch tables(target);
        TCaseService service(tables);
        // One worker per core and 64 waiting jobs per core: with 8 cores, a job that finds 512
        // already waiting is refused.
        TWorkerPool pool(cores, 64 * std::size_t(cores));
        TApiServer api(service, pool, limits);
        // Set before Start so the watch thread only ever reads it.
        tables.SetChanged([&api](TLanguage language, const QByteArray& etag) { api.TablesChanged(language, etag); });
        tables.Start();

        // IPv6 addresses are bracketed for the messages and the printed URL; Listen gets the bare
        // address.
        const QString host = options.Address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + options.Address.toString() + QLatin1Char(']')
                                 : options.Address.toString();
        unsigned short port = 0;
        try {
            // Listen returns the port actually bound, which differs from options.Port when 0 asked
            // for a free one.
            port = api.Http().Listen(options.Address.toString().toStdString(), options.Port);
        } catch (const std::exception& e) {
            throw std::runtime_error("cannot listen on " + host.toStdString() + ":" + std::to_string(options.Port) +
                                     ": " + e.what());
        }
        // When the server stops, quit is queued to the application object, so exec returns
        // whatever thread reports the stop.
        api.Http().SetStopped([] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        });
        api.Http().StopOnSignals();
        api.Http().Start(cores);
        std::fprintf(stderr, "vilo-server: listening on http://%s:%u/\n", qUtf8Printable(host), port);
        // Runs until a signal stops the server and SetStopped quits the loop.
        application.exec();
        // Nothing is told or answered any more: the streams and the workers end, then the tables.
        api.Http().Join();
        tables.Stop();
        // Refuses further jobs, drops the queued ones and joins the workers once their current
        // jobs end; waiting reports are dropped after that.
        pool.Stop();
        api.DropWaitingReports();
        std::fprintf(stderr, "vilo-server: stopped\n");
        return 0;
    } catch (const std::exception& e) {
        // Every error message passes through TServerAddress::WithoutSecrets before printing; any
        // error gives exit status 1.
        const QString text = QString::fromUtf8(e.what());
        std::fprintf(stderr, "vilo-server: %s\n", qUtf8Printable(TServerAddress::WithoutSecrets(text)));
        if (dynamic_cast<const TUsageError*>(&e))
            std::fputs("Try 'vilo-server --help'.\n", stderr);
        return 1;
    }
}
