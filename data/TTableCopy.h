// Copies the ten reference tables from one place to another: a folder of table files,
// a database on a PostgreSQL server, or (as a source) the program's default tables.
// All or nothing: on a server one transaction, in a folder one change of the folder under
// its lock and journal (TFolderChange), which the next program to open it completes or
// undoes when it was cut short.
#pragma once

#include <QString>
#include <QStringList>

#include "data/TTableStore.h"

class TTableCopy {
public:
    // Where tables are: a folder's path, a postgresql:// URI, or (as a source only) the
    // default tables.
    struct TPlace {
        bool Defaults = false;
        QString Text;  // the path or URI as given
    };

    // The place a command-line argument names: "--defaults", a URI, else a folder.
    static TPlace PlaceOf(const QString& Argument);

    // Copies the ten tables (or those of FileNames) from From to To. A table that is
    // there already is refused unless Replace, and in a folder a table's name taken by
    // anything but a table file always; then nothing at all is changed. Throws
    // TDatabaseError with the reason (never quoting a password); returns the rows copied.
    static int Copy(const TPlace& From, const TPlace& To, bool Replace, const QStringList& FileNames = {});

    // Writes Contents as a new table file at Path (which must not exist), the table named
    // after FileName without its ending, the rows under their row numbers, committed with
    // full synchronisation. Throws TDatabaseError with the engine's text.
    static void WriteTableFile(const QString& Path, const QString& FileName, const TTableStore::TContents& Contents);
};
