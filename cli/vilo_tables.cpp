// vilo-tables: the reference tables from the command line.
//
//   vilo-tables copy [--replace] FROM TO
//   vilo-tables import [--replace] OLD_FOLDER [TO]
//
// FROM and TO are each a folder of table files or a database URI (postgresql://...);
// FROM may be --defaults, the tables the program comes with. import converts the table
// files of the old format in OLD_FOLDER, into TO (by default the alias's folder or
// database): where they are, with the originals kept, when TO is OLD_FOLDER itself.
// Exit status 0 when every table was copied or converted, 1 when nothing was (the reason
// on standard error), 2 for a bad command line.
#include "ViloVersion.h"
#include "data/MessageText.h"
#include "data/tables/TAlias.h"
#include "data/tables/TDatabaseError.h"
#include "data/oldformat/TOldTableConversion.h"
#include "data/tables/TServerAddress.h"
#include "data/tables/TTableCopy.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: vilo-tables copy [--replace] FROM TO\n"
    "       vilo-tables import [--replace] OLD_FOLDER [TO]\n"
    "  FROM, TO   a folder of table files, or a database: postgresql://host/dbname,\n"
    "             postgresql:///dbname?host=/run/postgresql, postgresql://?service=vilo\n"
    "             (passwords only from ~/.pgpass or the service file)\n"
    "  FROM may be --defaults: the tables the program comes with\n"
    "  OLD_FOLDER a folder of table files in the old format, converted into TO (by\n"
    "             default the alias Vilo); where they are when TO is OLD_FOLDER, the\n"
    "             originals then kept in OLD_FOLDER/old-format-YYYY-MM-DD\n"
    "  --replace  replace tables that are there already (else nothing is copied)\n"
    "       vilo-tables --help | --version\n"
    "The password of a protected table is read from standard input, one line each.\n";

// The reason on standard error, never with a secret of an address in it.
int Failed(const TDatabaseError& Error)
{
    std::fprintf(stderr, "vilo-tables: %s\n", qUtf8Printable(TServerAddress::WithoutSecrets(Error.Message())));
    return 1;
}

int Usage(const char* why)
{
    std::fprintf(stderr, "vilo-tables: %s\n%s", why, kUsage);
    return 2;
}

// A protected table's password, one line of standard input, not echoed on a terminal.
std::optional<QString> AskPassword(const QString& FileName, bool Again)
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios before{};
    if (terminal) {
        std::fprintf(stderr, "%sPassword for table '%s': ", Again ? "That password is not right. " : "",
                     qUtf8Printable(EscapedText(FileName)));
        std::fflush(stderr);
        if (::tcgetattr(STDIN_FILENO, &before) == 0) {
            termios quiet = before;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    QByteArray line;
    int c = 0;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line += char(c);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        std::fputc('\n', stderr);
    }
    if (c == EOF && line.isEmpty())
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

int Import(QStringList arguments, bool replace)
{
    if (arguments.size() != 1 && arguments.size() != 2)
        return Usage("import takes an OLD_FOLDER and perhaps a TO");
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("--")))
            return Usage("unknown option");
    try {
        TTableCopy::TPlace to;
        if (arguments.size() == 2) {
            to = TTableCopy::PlaceOf(arguments[1]);
        } else {
            const TAliasTarget alias = TAlias::Target();
            to = {false, alias.Server ? alias.Server->Text() : QFile::decodeName(alias.Directory), alias.Server};
        }
        const TOldTableConversion::TImport done =
            TOldTableConversion::Import(arguments[0], to, replace, QDate::currentDate(), AskPassword);
        if (done.Backup.isEmpty())
            std::printf("Converted %d tables (%d rows) to %s.\n", done.Tables, done.Rows, qUtf8Printable(to.Shown()));
        else
            std::printf("Converted %d tables (%d rows) in %s; the original files are in %s.\n", done.Tables, done.Rows,
                        qUtf8Printable(EscapedText(arguments[0])), qUtf8Printable(EscapedText(done.Backup)));
        return 0;
    } catch (const TDatabaseError& error) {
        return Failed(error);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vilo"));
    QCoreApplication::setApplicationName(QStringLiteral("vilo"));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arguments.contains(QLatin1String("--version"))) {
        std::printf("vilo-tables %s\n", VILO_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const QString command = arguments.value(0);
    if (command != QLatin1String("copy") && command != QLatin1String("import"))
        return Usage("the commands are copy and import");
    arguments.removeFirst();
    const bool replace = arguments.removeAll(QStringLiteral("--replace")) > 0;
    if (command == QLatin1String("import"))
        return Import(arguments, replace);
    if (arguments.size() != 2)
        return Usage("copy takes a FROM and a TO");
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("--")) && argument != QLatin1String("--defaults"))
            return Usage("unknown option");
    try {
        const TTableCopy::TPlace from = TTableCopy::PlaceOf(arguments[0]);
        const TTableCopy::TPlace to = TTableCopy::PlaceOf(arguments[1]);
        const int rows = TTableCopy::Copy(from, to, replace);
        std::printf("Copied the ten tables (%d rows) to %s.\n", rows, qUtf8Printable(to.Shown()));
        return 0;
    } catch (const TDatabaseError& error) {
        return Failed(error);
    }
}
