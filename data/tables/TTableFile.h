// Writing a new table file: the one way every table file this program makes is made,
// whether seeded from the default rows, copied from elsewhere or converted.
#pragma once

#include <QString>

#include "data/tables/TTableStore.h"

class TTableFile {
public:
    // Writes Contents as a new table file at Path (which must not exist), the table named
    // after FileName without its ending, the rows under their row numbers, committed with
    // full synchronisation. A column's type is the file's declaration for the server's
    // type a copy brings ("double precision" is REAL), else written as given. Throws
    // TDatabaseError with the engine's text.
    static void Write(const QString& Path, const QString& FileName, const TTableStore::TContents& Contents);
};
