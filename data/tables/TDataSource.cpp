/*
 * Holds the table pointer given at construction and returns it unchanged.
 */
#include "data/tables/TDataSource.h"

TDataSource::TDataSource(TTable* Table, QObject* parent) : QObject(parent), FDataSet(Table) {}

TTable* TDataSource::DataSet() const
{
    return FDataSet;
}
