// Copies the ten reference tables from one place to another: a folder of table files,
// a database on a PostgreSQL server, or (as a source) the program's default tables.
// All or nothing: on a server one transaction, in a folder one change of the folder under
// its lock and journal (TFolderChange), which the next program to open it completes or
// undoes when it was cut short.
#pragma once

#include <QString>
#include <QStringList>

#include "data/tables/TServerAddress.h"
#include "data/tables/TTableStore.h"

#include <optional>

class TTableCopy {
public:
    // Where tables are: a folder's path, a postgresql:// URI, or (as a source only) the
    // default tables.
    struct TPlace {
        bool Defaults = false;
        QString Text;                                         // the path or URI as given
        std::optional<TServerAddress> Server = std::nullopt;  // the URI taken apart; else parsed from Text
        // The place as messages name it (a URI without its secrets).
        QString Shown() const;
    };

    // The place a command-line argument names: "--defaults", an address, else a folder.
    // Throws TDatabaseError for an address that cannot be used (TServerAddress::ParseGiven).
    static TPlace PlaceOf(const QString& Argument);

    // Copies the ten tables (or those of FileNames) from From to To. A table that is
    // there already is refused unless Replace, and in a folder a table's name taken by
    // anything but a table file always; then nothing at all is changed. A table that a
    // server cannot hold as it is (a column name longer than the server takes, a NUL in a
    // text) is refused before anything is written. Throws TDatabaseError with the reason
    // (never quoting a password); returns the rows copied.
    static int Copy(const TPlace& From, const TPlace& To, bool Replace, const QStringList& FileNames = {});
};
