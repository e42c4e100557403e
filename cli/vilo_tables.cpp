// vilo-tables: the reference tables from the command line.
//
//   vilo-tables copy [--replace] FROM TO
//
// FROM and TO are each a folder of table files or a database URI (postgresql://...);
// FROM may be --defaults, the tables the program comes with. Exit status 0 when every
// table was copied, 1 when nothing was (the reason on standard error), 2 for a bad
// command line.
#include "data/TDatabaseError.h"
#include "data/TTableCopy.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

const char* const kUsage =
    "usage: vilo-tables copy [--replace] FROM TO\n"
    "  FROM, TO   a folder of table files, or a database: postgresql://host/dbname,\n"
    "             postgresql:///dbname?host=/run/postgresql, postgresql://?service=vilo\n"
    "             (passwords only from ~/.pgpass or the service file)\n"
    "  FROM may be --defaults: the tables the program comes with\n"
    "  --replace  replace tables that are there already (else nothing is copied)\n";

int Usage(const char* why)
{
    std::fprintf(stderr, "vilo-tables: %s\n%s", why, kUsage);
    return 2;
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
        return 0;
    }
    if (arguments.value(0) != QLatin1String("copy"))
        return Usage("the only command is copy");
    arguments.removeFirst();
    const bool replace = arguments.removeAll(QStringLiteral("--replace")) > 0;
    if (arguments.size() != 2)
        return Usage("copy takes a FROM and a TO");
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("--")) && argument != QLatin1String("--defaults"))
            return Usage("unknown option");
    const TTableCopy::TPlace from = TTableCopy::PlaceOf(arguments[0]);
    const TTableCopy::TPlace to = TTableCopy::PlaceOf(arguments[1]);
    try {
        const int rows = TTableCopy::Copy(from, to, replace);
        std::printf("Copied the ten tables (%d rows) to %s.\n", rows, qUtf8Printable(to.Text));
        return 0;
    } catch (const TDatabaseError& error) {
        std::fprintf(stderr, "vilo-tables: %s\n", error.what());
        return 1;
    }
}
