// vilo-server: the office web service over the same tables, calculation and report as vilo.
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QHostAddress>
#include <QLocale>
#include <QString>

#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "ViloVersion.h"
#include "data/tables/TAlias.h"
#include "data/tables/TEngineSettings.h"
#include "data/tables/TServerAddress.h"
#include "server/TApiServer.h"
#include "server/TCaseService.h"
#include "server/TConnectionGuard.h"

namespace {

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
    "  --idle-seconds N      close a connection idle for N seconds (default 30)\n"
    "  --poll-seconds N      answer a wait for a change of the tables after N seconds\n"
    "                        without one (default 25; below the idle time)\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Each request is logged on standard error: method, path, status, milliseconds.\n"
    "Put it behind the office's own web server for TLS and a login; it listens on the\n"
    "loopback address unless told otherwise.\n"
    "\n"
    "Exit status: 0 stopped normally, 1 a usage error, tables that cannot be opened or an\n"
    "address that cannot be listened on (message on standard error).\n";

struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TOptions {
    std::optional<QByteArray> Tables;
    std::optional<QString> Settings;
    QHostAddress Address = QHostAddress::LocalHost;
    quint16 Port = 8080;
    int IdleSeconds = DefaultIdleSeconds;
    int PollSeconds = 25;
};

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    auto value = [&](int& i, const std::string& name) -> std::string {
        if (i + 1 >= argc)
            throw TUsageError("option " + name + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tables") {
            options.Tables = QByteArray::fromStdString(value(i, arg));
        } else if (arg == "--settings") {
            options.Settings = QFile::decodeName(QByteArray::fromStdString(value(i, arg)));
        } else if (arg == "--listen") {
            const QString text = QString::fromStdString(value(i, arg));
            const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
            bool ok = colon > 0;
            const uint port = ok ? text.mid(colon + 1).toUInt(&ok) : 0;
            QString host = text.left(colon);
            if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
                host = host.mid(1, host.size() - 2);
            if (!ok || port > 65535 || !options.Address.setAddress(host))
                throw TUsageError("--listen takes ADDRESS:PORT, such as 127.0.0.1:8080, not '" + text.toStdString() +
                                  "'");
            options.Port = static_cast<quint16>(port);
        } else if (arg == "--idle-seconds" || arg == "--poll-seconds") {
            const std::string text = value(i, arg);
            bool ok = false;
            const int seconds = QString::fromStdString(text).toInt(&ok);
            if (!ok || seconds < 1 || seconds > 3600)
                throw TUsageError(arg + " takes a number of seconds from 1 to 3600, not '" + text + "'");
            (arg == "--idle-seconds" ? options.IdleSeconds : options.PollSeconds) = seconds;
        } else {
            throw TUsageError("unknown option '" + arg + "'");
        }
    }
    if (options.Tables && options.Settings)
        throw TUsageError("name the tables either with --tables or with --settings, not both");
    return options;
}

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
    const std::optional<QByteArray> value =
        TEngineSettings::ParseValue(file.read(1024 * 1024), "Aliases", TAlias::DefaultAliasName);
    if (!value || value->isEmpty())
        throw std::runtime_error("the settings file '" + Path.toStdString() + "' has no entry Aliases/Vilo");
    if (TServerAddress::LooksLikeAddress(QString::fromUtf8(*value)))
        return TargetOf(*value);
    if (value->startsWith('/'))
        return {*value, std::nullopt};
    return {QFile::encodeName(QFileInfo(Path).absolutePath()) + '/' + *value, std::nullopt};
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return std::fputs(kHelp, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
        if (std::strcmp(argv[i], "--version") == 0)
            return std::printf("vilo-server %s\n", VILO_VERSION) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    }
    try {
        const TOptions options = ParseOptions(argc, argv);
        // The report is filled by the desktop's own (never shown) report form and painted
        // through Qt's GUI classes; a server has no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        // No regional setting of the machine reaches an answer: each request names its own
        // separator for what it types and reads.
        QLocale::setDefault(QLocale::c());
        TAlias::UseProgramNames();
        const TAliasTarget target = options.Tables     ? TargetOf(*options.Tables)
                                    : options.Settings ? TargetFromSettings(*options.Settings)
                                                       : TAlias::Target();
        TCaseService service(target);
        service.Open();
        TApiServer server(service, options.IdleSeconds);
        server.SetPollMs(options.PollSeconds * 1000);
        QString why;
        const quint16 port = server.Listen(options.Address, options.Port, &why);
        if (port == 0)
            throw std::runtime_error("cannot listen on " + options.Address.toString().toStdString() + ":" +
                                     std::to_string(options.Port) + ": " + why.toStdString());
        const QString host = options.Address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + options.Address.toString() + QLatin1Char(']')
                                 : options.Address.toString();
        std::fprintf(stderr, "vilo-server: listening on http://%s:%u/\n", qUtf8Printable(host), port);
        return application.exec();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        std::fprintf(stderr, "vilo-server: %s\n", qUtf8Printable(TServerAddress::WithoutSecrets(text)));
        if (dynamic_cast<const TUsageError*>(&e))
            std::fputs("Try 'vilo-server --help'.\n", stderr);
        return 1;
    }
}
