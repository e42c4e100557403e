// Converting the old-format table files of a folder to the current format, all or
// nothing: every file is read first (its password asked for), the new files are written
// under temporary names, then the originals move into a backup folder and the new files
// take their places, as one change of the folder (TFolderChange) that the next start
// completes or rolls back when it was cut short. No row and no original file is ever lost.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

#include "data/oldformat/TOldTableFolder.h"
#include "data/oldformat/TOldTableReader.h"
#include "data/tables/TTableCopy.h"

// What a conversion of one folder will do.
struct TConversionPlan {
    QByteArray Folder;           // the table folder as the file system names it
    QList<TOldTableFile> Files;  // its tables in the old format
    QByteArray Backup;           // the folder in it that the originals go to ("old-format-2024-05-02")

    // The file names as messages show them ("CITY.DB, SOIL.DB").
    QString FileList() const;
    // The backup folder's full path as messages show it.
    QString BackupText() const;
    // Why the tables cannot open when the files are left as they are.
    QString NotConvertedMessage() const;
};

class TOldTableConversion {
public:
    // The plan for Folder when it holds tables in the old format; no value when none. The
    // backup folder is old-format-<Today>, or with -2, -3 ... when that one exists already.
    // Throws TDatabaseError as TOldTableFolder::Find.
    static std::optional<TConversionPlan> Plan(const QByteArray& Folder, const QDate& Today);

    // Converts Plan's files in its folder, asking Password for protected ones, and returns
    // the rows converted. Before any change it reads every file; a file that cannot be read
    // (damaged, its password not given ...) throws TDatabaseError naming it, and nothing is
    // changed. A failure later rolls back or completes as the journal says.
    static int Convert(const TConversionPlan& Plan, const TOldTableReader::TPasswordPrompt& Password);

    // Completes or rolls back a change of Folder that was cut short (a conversion, or
    // tables replaced by a copy), as TFolderChange::Recover.
    static void Recover(const QByteArray& Folder);

    // What an import did.
    struct TImport {
        int Tables = 0;
        int Rows = 0;
        QString Backup;  // the backup folder, when the tables were converted where they are
    };

    // The old-format tables of OldFolder into To (a folder, or a database on a server):
    // in place as Convert when To is OldFolder itself, else a copy of them converted, as
    // TTableCopy::Copy does with Replace. Throws TDatabaseError when OldFolder holds no
    // table of the old format, or as Convert and Copy.
    static TImport Import(const QString& OldFolder, const TTableCopy::TPlace& To, bool Replace, const QDate& Today,
                          const TOldTableReader::TPasswordPrompt& Password);
};
