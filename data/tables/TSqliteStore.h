// One table in an SQLite file, on a connection of its own used through Qt SQL only: the
// checks before the file is opened, one consistent read of its columns and rows, the
// statements of a write inside one write transaction, and a look once a second at the
// file's data version for changes that other programs commit, and at the file now at its
// path, to follow a file that another program renamed over it.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <optional>

#include "data/tables/TTableStore.h"

class TSqliteStore : public TTableStore {
    Q_OBJECT
public:
    // A file not yet open.
    explicit TSqliteStore(QObject* parent = nullptr);
    ~TSqliteStore() override;

    // Opens the file at NativePath (bytes as the file system names it; relative to the
    // working directory when not absolute), read-write when the file and its directory
    // allow it, else read-only. Throws TDatabaseError naming the file and its directory
    // when it is missing, not a plain file (a directory, a FIFO, a loop of links ...),
    // unreadable or not a database; nothing is created or changed.
    void Open(const QByteArray& NativePath);
    // Releases the connection; a closed file is not open.
    void Close();
    // The file's directory as messages show it.
    QString DirectoryText() const;

    // Reads the table named after the file, else its only table or the one whose name
    // differs only in case; a file renamed over the open one is read instead. Throws
    // TDatabaseError naming the file for a locked, damaged or tableless file, and for a
    // file in its place that cannot be opened.
    TContents Read() override;
    // The file name as messages show it ("City.db"); empty when closed.
    QString Name() const override;
    // The full path as the file system names it; empty when closed.
    QByteArray NativePath() const override;
    // True when the file and its directory may be written.
    bool Writable() const override;
    // True unless the table is without rowid or its columns take the names rowid,
    // _rowid_ and oid.
    bool HasRowIds() const override;
    // Names the two cases HasRowIds is false for.
    QString NoRowIdsReason() const override;
    // Looks once a second at the file's data version, and at the file at the path: when
    // another file was renamed over it, the connection moves to that file (the old one is
    // released) and the change is told.
    void WatchChanges() override;

protected:
    TWriteStart BeginWrite(std::optional<qint64> RowId, const QString& Action) override;
    void Commit(const QString& Action) override;
    void Rollback() override;
    QVector<RowProtocol::TStoredRow> Rows(const QString& Action) override;
    std::optional<QVector<QVariant>> Row(qint64 RowId, const QString& Action) override;
    QVector<QVariant> Update(qint64 RowId, const QVector<int>& Columns, const QVector<QVariant>& Values,
                             const QString& Action) override;
    RowProtocol::TStoredRow Insert(std::optional<qint64> RowId, const QVector<QVariant>& Values,
                                   const QString& Action) override;
    void Delete(qint64 RowId, const QString& Action) override;
    std::optional<qint64> NextRowId(std::optional<qint64> Above, const QString& Action) override;
    std::optional<qint64> LastRowId(const QString& Action) override;
    void MoveRow(qint64 From, qint64 To, const QString& Action) override;
    void SetGeneration(qint64 Generation, const QString& Action) override;
    std::optional<qint64> RowIdOfKey(const QVariant& Key, const QString& Action) override;

private:
    // The file at a path as stat() finds it: which file, or why none.
    struct TFileState {
        int Error = 0;  // errno, 0 when there is a file
        quint64 Device = 0;
        quint64 Inode = 0;
        qint64 ChangedNs = 0;  // a chmod or a write into the same file moves it
        bool SameFile(const TFileState& Other) const
        {
            return Error == 0 && Other.Error == 0 && Device == Other.Device && Inode == Other.Inode;
        }
        bool operator==(const TFileState&) const = default;
    };
    static TFileState StateOf(const QByteArray& NativePath);

    [[noreturn]] void Fail(const QString& what) const;
    void Connect(const QByteArray& path);
    void ReleaseConnection();
    bool FollowFile();
    void RequireFileInPlace(const QString& action);
    QSqlQuery Exec(const QString& sql, const QVector<QVariant>& values, const QString& action);
    QString QuotedTable() const;
    std::optional<qint64> DataVersion();
    void LookAtFile();

    QString FConnectionName;
    QString FName;
    QByteArray FNativePath;
    bool FWritable = false;
    bool FSynchronousSet = false;
    QString FSqlTable;
    QString FRowIdName;  // "rowid", "_rowid_", "oid" or the key column, as SQL names the row number
    QStringList FColumns;
    int FKeyColumn = -1;
    QTimer FWatch;
    std::optional<qint64> FDataVersion;  // as last seen; another connection's commit changes it
    TFileState FOpenFile;                // the file the connection is on, as found before opening it
    QElapsedTimer FMissingFor;           // valid while nothing is at the path
    QString FOpenError;                  // why the file now at the path cannot be opened; empty when it is open
    TFileState FRefused;                 // the path as it was when that was found
};
