/*
 * Holds five tables and five data sources, all made at construction as children of the set and
 * named by component number. Open resolves the default alias once and opens each table either on
 * the alias's server or as a file in its folder. The kind and number accessors index the same
 * arrays at number less one, and only the number accessors check the range.
 */
#include "data/tables/TTableSet.h"

#include "data/tables/TAlias.h"
#include "data/tables/TDataSource.h"
#include "data/tables/TTable.h"

#include <stdexcept>

TTableSet::TTableSet(TLanguage Language, TNumberStyle Style, QObject* parent)
    : QObject(parent), FLanguage(Language), FNumberStyle(Style)
{
    for (int i = 0; i < 5; ++i) {
        FTables[i] = new TTable(this);
        FTables[i]->setObjectName(QStringLiteral("Table%1").arg(i + 1));
        FTables[i]->SetNumberStyle(Style);
        FDataSources[i] = new TDataSource(FTables[i], this);
        FDataSources[i]->setObjectName(QStringLiteral("DataSource%1").arg(i + 1));
    }
}

TLanguage TTableSet::Language() const
{
    return FLanguage;
}

TNumberStyle TTableSet::NumberStyle() const
{
    return FNumberStyle;
}

void TTableSet::Open()
{
    // The alias is resolved once for the five tables.
    const TAliasTarget target = TAlias::Target(QString::fromLatin1(TAlias::DefaultAliasName));
    for (int number = 1; number <= 5; ++number) {
        const QString name = TableFileName(FLanguage, TTableKind(number));
        // With a server, each table opens by its file name over that server. Otherwise the Latin-1
        // file name is joined to the alias folder as bytes.
        if (target.Server)
            Table(number)->OpenServer(*target.Server, name);
        else
            Table(number)->OpenNativeFile(target.Directory + '/' + name.toLatin1());
    }
}

TTable* TTableSet::Table(TTableKind Kind) const
{
    return FTables[TableNumber(Kind) - 1];
}

TDataSource* TTableSet::DataSource(TTableKind Kind) const
{
    return FDataSources[TableNumber(Kind) - 1];
}

TTable* TTableSet::Table(int Number) const
{
    if (Number < 1 || Number > 5)
        throw std::out_of_range("table number outside 1..5");
    return FTables[Number - 1];
}

TDataSource* TTableSet::DataSource(int Number) const
{
    if (Number < 1 || Number > 5)
        throw std::out_of_range("data source number outside 1..5");
    return FDataSources[Number - 1];
}
