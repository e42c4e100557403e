// The SQLite file behind one table, on a connection of its own used through Qt SQL only:
// the checks before it is opened, one consistent read of its columns and rows, and the
// statements of a post or a delete inside one write transaction. Rows are told apart by
// the file's row numbers, spaced out so that a new row fits between two others.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

class TTableFile {
public:
    // One stored row: its row number and its values in the file's column order.
    struct TRow {
        qint64 RowId = 0;
        QVector<QVariant> Values;
    };
    // One consistent state of the table: columns, rows in the file's order, and the
    // count that every renumbering of the rows raises.
    struct TContents {
        QStringList Names;      // file order
        QVector<bool> Numeric;  // declared numeric, file order
        int KeyColumn = -1;     // the column that is the row number itself (INTEGER PRIMARY KEY)
        QVector<TRow> Rows;
        qint64 Generation = 0;
    };

    // A file not yet open.
    TTableFile() = default;
    ~TTableFile();
    TTableFile(const TTableFile&) = delete;
    TTableFile& operator=(const TTableFile&) = delete;

    // Opens the file at NativePath (bytes as the file system names it; relative to the
    // working directory when not absolute), read-write when the file and its directory
    // allow it, else read-only. Throws TDatabaseError naming the file and its directory
    // when it is missing, not a plain file (a directory, a FIFO, a loop of links ...),
    // unreadable or not a database; nothing is created or changed.
    void Open(const QByteArray& NativePath);
    // Releases the connection; a closed file is not open.
    void Close();
    // The file name as messages show it ("City.db"); empty when closed.
    QString Name() const;
    // The full path as the file system names it; empty when closed.
    QByteArray NativePath() const;
    // The file's directory as messages show it.
    QString DirectoryText() const;
    // True when the file and its directory may be written.
    bool Writable() const;
    // True when the rows have row numbers to tell them apart by (not so for a table
    // without rowid, or one whose columns take the names rowid, _rowid_ and oid).
    bool HasRowIds() const;

    // Reads the columns and rows in one read transaction: the table named after the
    // file, else its only table or the one whose name differs only in case. Throws
    // TDatabaseError naming the file for a locked, damaged or tableless file.
    TContents Read();

    // --- one write transaction: Begin, statements, Commit; Rollback after a failure. -----
    // Each statement's Action ("the row was not written") ends its refusal message.

    // Begins a write transaction (durable writes set first). Throws TDatabaseError.
    void Begin(const QString& Action);
    // Commits it. Throws TDatabaseError.
    void Commit(const QString& Action);
    // Ends a transaction without its changes; never fails.
    void Rollback();
    // The file's renumbering count now.
    qint64 Generation(const QString& Action);
    // Every stored row in the file's order.
    QVector<TRow> Rows(const QString& Action);
    // The stored values of row RowId; no value when there is no such row.
    std::optional<QVector<QVariant>> Row(qint64 RowId, const QString& Action);
    // Sets the file columns Columns of row RowId to Values.
    void Update(qint64 RowId, const QVector<int>& Columns, const QVector<QVariant>& Values, const QString& Action);
    // Stores a new row with Values (file order) as row RowId; with no RowId the key
    // column's value is the number. Returns the row number it got.
    qint64 Insert(std::optional<qint64> RowId, const QVector<QVariant>& Values, const QString& Action);
    // Removes row RowId.
    void Delete(qint64 RowId, const QString& Action);
    // The number of the row whose key column holds Key (a key changed by an update).
    std::optional<qint64> RowIdOfKey(const QVariant& Key, const QString& Action);
    // A free number for a new row: between Lower (when given) and the next stored row,
    // at the very end when AtEnd, else before every row. When there is no room the rows
    // are numbered afresh first (Renumbered maps old numbers to new, Generation + 1
    // becomes the file's count). Throws TDatabaseError when no number is free.
    qint64 FreeRowId(std::optional<qint64> Lower, bool AtEnd, qint64 Generation, QHash<qint64, qint64>& Renumbered,
                     const QString& Action);

private:
    [[noreturn]] void Fail(const QString& what) const;
    QSqlQuery Exec(const QString& sql, const QVector<QVariant>& values, const QString& action);
    void Renumber(qint64 generation, QHash<qint64, qint64>& renumbered, const QString& action);
    QString QuotedTable() const;

    QString FConnectionName;
    QString FName;
    QByteArray FNativePath;
    bool FWritable = false;
    bool FSynchronousSet = false;
    QString FSqlTable;
    QString FRowIdName;  // "rowid", "_rowid_", "oid" or the key column, as SQL names the row number
    QStringList FColumns;
    int FKeyColumn = -1;
};
