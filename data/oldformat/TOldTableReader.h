// Reads one table file of the old engine's format with the old-format library (pxlib):
// its columns in their order with names converted from the file's code page, its rows in
// their order, each value as the current tables keep it. The library runs in a child
// process, so a damaged file that makes it crash or hang is refused like any other.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

// One table as read from a file of the old format.
struct TOldTable {
    QStringList Names;  // the columns in the file's order
    QStringList Types;  // the declared type of each column: TEXT, INTEGER, REAL or BLOB
    QVector<QVector<QVariant>> Rows;
    int CodePage = 0;  // the code page its texts were converted from
};

class TOldTableReader {
public:
    // Asked for the password of a protected file (FileName as messages show it); Again
    // is true after a wrong one. No value: the user gives none.
    using TPasswordPrompt = std::function<std::optional<QString>(const QString& FileName, bool Again)>;

    struct TOptions {
        QByteArray MemoPath;       // the table's memo file as the file system names it, if any
        TPasswordPrompt Password;  // none: a protected file is refused
        int TimeLimitMs = 0;       // for the library's reading; 0: from the files' sizes
    };

    // Reads the file at NativePath. Throws TDatabaseError "Cannot convert table '<file>'
    // in the directory '<dir>': <what is wrong>" for a damaged file (the header does not
    // fit the file, a record or memo that cannot be read, the library crashed or took too
    // long), a password not given, texts in a code page this system does not know, a
    // value no column of the current tables keeps exactly, or a missing library.
    static TOldTable Read(const QByteArray& NativePath, const TOptions& Options);

    // Decodes the child's message (OldTableChild.h) into a table; for tests and the fuzz
    // target as well. Throws TDatabaseError with Prefix before what is wrong.
    static TOldTable Decode(const QByteArray& Message, const QString& Prefix);
};
