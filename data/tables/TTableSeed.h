// The default tables: their rows travel inside the program (tables/*.csv), and a folder
// that is to hold them and does not exist yet is made with all ten.
#pragma once

#include <QString>
#include <QStringList>

class TTableSeed {
public:
    // Creates Directory with the ten default tables, atomically (temporary directory
    // beside it, then rename), one program at a time. Does nothing when Directory exists.
    // Throws TDatabaseError with the system's reason.
    static void Seed(const QString& Directory);

    // The ten file names of the default tables, in the order they are seeded: the
    // Swedish tables, then the English ones, each in component order.
    static QStringList FileNames();
};
