// Where the database alias points: the engine's own settings, else the user's data
// directory, which is filled with the default tables the first time it is needed.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "data/tables/TServerAddress.h"

// What the alias stands for: a directory of table files, or a database on a server.
struct TAliasTarget {
    QByteArray Directory;                  // as the file system names it; empty for a server
    std::optional<TServerAddress> Server;  // the server's database, when the alias names one
};

class TAlias {
public:
    // The only alias the program uses.
    static constexpr const char* DefaultAliasName = "Vilo";

    // Sets the organisation and application names under which the programs keep their
    // data, so that each resolves the alias to the same default directory. Call it once
    // the QCoreApplication exists, before Directory.
    static void UseProgramNames();

    // The directory behind AliasName as the file system names it (bytes, not always
    // UTF-8). Reads "Aliases/<AliasName>" from the engine's settings file exactly as
    // written (TEngineSettings; relative to that file's directory); without that key
    // "Vilo" stands for AppDataLocation + "/tables", seeded on first use. Throws
    // TDatabaseError naming the settings file and the key for an entry that is empty or
    // names no directory (missing, a file, a FIFO, a loop of links, out of reach), and
    // for an unknown alias, an unreadable settings file or a seeding failure. Never
    // checks the files inside. An alias that names a server is refused here.
    static QByteArray NativeDirectory(const QString& AliasName = DefaultAliasName);

    // What AliasName stands for: as NativeDirectory for a directory; a value that looks
    // like an address (TServerAddress::LooksLikeAddress) names a database on a server.
    // Throws TDatabaseError naming the settings file and the key for an address that
    // cannot be used (never quoting a password); such a value is never taken as a folder.
    static TAliasTarget Target(const QString& AliasName = DefaultAliasName);

    // NativeDirectory as Qt text (exact for directories whose name is UTF-8).
    static QString Directory(const QString& AliasName = DefaultAliasName);

    // Path of the engine's settings file that holds the aliases (may not exist yet).
    static QString SettingsFilePath();
};
