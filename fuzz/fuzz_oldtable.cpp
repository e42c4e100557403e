// Table files of the old format from any bytes, through the whole reader: the library
// reading in its child process, the header checks, the child's message decoded, every
// value converted. Whatever the bytes, the reader gives a whole table or TDatabaseError
// naming the file; a crash or hang of the library is a refusal, never the caller's end.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "data/tables/TDatabaseError.h"
#include "data/oldformat/TOldTableReader.h"
#include "fuzz/FuzzCheck.h"

namespace {

using vilo::fuzz::Require;

// One file for every input, rewritten each time.
const QByteArray& InputPath()
{
    static const QByteArray path = [] {
        char name[] = "/tmp/vilo-fuzz-oldtable-XXXXXX";
        const int fd = ::mkstemp(name);
        Require(fd >= 0, "a temporary file");
        ::close(fd);
        std::atexit([] { ::unlink(InputPath().constData()); });
        return QByteArray(name);
    }();
    return path;
}

bool Holds(const QString& type, const QVariant& value)
{
    if (!value.isValid())
        return true;  // an empty field
    if (type == QLatin1String("TEXT"))
        return value.typeId() == QMetaType::QString;
    if (type == QLatin1String("INTEGER"))
        return value.typeId() == QMetaType::LongLong;
    if (type == QLatin1String("REAL"))
        return value.typeId() == QMetaType::Double && std::isfinite(value.toDouble());
    if (type == QLatin1String("BLOB"))
        return value.typeId() == QMetaType::QByteArray;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray& path = InputPath();
    {
        QFile file(QFile::decodeName(path));
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input is written");
        Require(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size), "all of it");
    }
    TOldTableReader::TOptions options;
    options.TimeLimitMs = 500;  // a damaged header may send the library round in circles
    TOldTable table;
    try {
        table = TOldTableReader::Read(path, options);
    } catch (const TDatabaseError& error) {
        const QString name = path.mid(path.lastIndexOf('/') + 1);
        Require(error.Message().startsWith(QStringLiteral("Cannot convert table '%1' in the directory ").arg(name)),
                "the refusal names the file");
        return 0;
    }
    Require(!table.Names.isEmpty(), "a table has columns");
    Require(table.Types.size() == table.Names.size(), "a type for each column");
    for (const QVector<QVariant>& row : table.Rows) {
        Require(row.size() == table.Names.size(), "a value for each column");
        for (qsizetype c = 0; c < row.size(); ++c)
            Require(Holds(table.Types[c], row[c]), "each value as its column's type keeps it");
    }
    return 0;
}
