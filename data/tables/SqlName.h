// A table's or column's name written into an SQL statement, as both engines read it.
#pragma once

#include <QString>

// Name as a quoted SQL identifier: in double quotes, each double quote inside doubled, so
// any name (spaces, quotes, a keyword) stands for itself.
QString QuotedSqlName(const QString& Name);
