// The message of the process that reads an old-format file, from any bytes: the part of
// reading that runs in the program itself. A library that went astray may send anything;
// the program takes a whole table from it or refuses it with TDatabaseError, and every
// value it takes is one its column's type keeps.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "data/tables/TDatabaseError.h"
#include "data/oldformat/TOldTableReader.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using vilo::fuzz::Require;
    const QByteArray message(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString prefix = QStringLiteral("Cannot convert table 'FUZZ.DB': ");
    TOldTable table;
    try {
        table = TOldTableReader::Decode(message, prefix);
    } catch (const TDatabaseError& error) {
        Require(error.Message().startsWith(prefix), "the refusal names the file");
        return 0;
    }
    Require(!table.Names.isEmpty() && table.Types.size() == table.Names.size(), "columns with their types");
    for (const QVector<QVariant>& row : table.Rows) {
        Require(row.size() == table.Names.size(), "a value for each column");
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QVariant& value = row[c];
            const QString& type = table.Types[c];
            Require(!value.isValid() || (type == QLatin1String("TEXT") && value.typeId() == QMetaType::QString) ||
                        (type == QLatin1String("INTEGER") && value.typeId() == QMetaType::LongLong) ||
                        (type == QLatin1String("REAL") && value.typeId() == QMetaType::Double &&
                         std::isfinite(value.toDouble())) ||
                        (type == QLatin1String("BLOB") && value.typeId() == QMetaType::QByteArray),
                    "each value as its column's type keeps it");
        }
    }
    return 0;
}
