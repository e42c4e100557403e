/*
 * Quotes an SQL name by doubling inner quotes: a"b becomes "a""b".
 */
#include "data/tables/SqlName.h"

QString QuotedSqlName(const QString& Name)
{
    QString copy = Name;
    return u'"' + copy.replace(u'"', QStringLiteral("\"\"")) + u'"';
}
