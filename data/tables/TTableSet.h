// One language's five reference tables with their data sources.
#pragma once

#include "data/TLanguage.h"
#include "data/TNumberStyle.h"
#include "data/tables/TTableKind.h"

#include <QObject>
#include <QString>

#include <array>

class TDataSource;
class TTable;

class TTableSet : public QObject {
    Q_OBJECT
public:
    // Five closed tables Table1..Table5 and their sources DataSource1..DataSource5; the
    // tables write and read numbers in Style, that of the windows the set belongs to.
    TTableSet(TLanguage Language, TNumberStyle Style, QObject* parent = nullptr);

    // The language whose files this set opens.
    TLanguage Language() const;
    // The style its tables' cell texts are in.
    TNumberStyle NumberStyle() const;

    // Opens Table1..Table5 in that order under alias "Vilo" (its folder's files, or its
    // server's tables over one shared connection); the first failure throws
    // TDatabaseError and leaves the later tables closed.
    void Open();

    // The table of Kind, and the data source bound to it.
    TTable* Table(TTableKind Kind) const;
    TDataSource* DataSource(TTableKind Kind) const;
    // The same by component number (1 cities, 2 concretes, 3 insulations, 4 soils, 5 floor
    // constructions); throws std::out_of_range outside 1..5.
    TTable* Table(int Number) const;
    TDataSource* DataSource(int Number) const;

private:
    TLanguage FLanguage;
    TNumberStyle FNumberStyle;
    std::array<TTable*, 5> FTables{};
    std::array<TDataSource*, 5> FDataSources{};
};
