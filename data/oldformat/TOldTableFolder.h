// Which of the ten reference tables in a folder are table files of the old format: each
// table's file found by its name whatever its letter case, told from an SQLite file by
// its first bytes, with the companion files that belong to it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One table file of the old format in a folder.
struct TOldTableFile {
    QByteArray Name;               // as the folder names it ("CITY.DB")
    QString TableName;             // the table it is ("City.db"), the name its new file takes
    QList<QByteArray> Companions;  // its .PX, .MB, .VAL, .Xnn and .Ynn files, any letter case
    QByteArray MemoName;           // the .MB among them; empty when it has none
};

class TOldTableFolder {
public:
    // The old-format files of the ten tables in Folder, in the tables' order. A table whose
    // file by its exact name is not of the old format has none. Throws TDatabaseError when
    // two files could be one table (CITY.DB and city.db) or the folder cannot be listed.
    static QList<TOldTableFile> Find(const QByteArray& Folder);
};
