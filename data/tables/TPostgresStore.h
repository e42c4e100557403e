// One table on a PostgreSQL server, through the program's shared connection to it. The
// table has the columns of its file twin plus "vilo_row", the row number that keeps the
// rows apart and in order (not shown); the generation of each table is kept in the table
// "vilo_generation"; a trigger on each table tells every listening program of a change
// (the tables that "vilo-tables copy" makes have all three). A write locks the table
// against other writers for its transaction, as a write to a file does.
#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <memory>

#include "data/tables/TServerAddress.h"
#include "data/tables/TTableStore.h"

class TPostgresConnection;

class TPostgresStore : public TTableStore {
    Q_OBJECT
public:
    // The column that numbers the rows.
    static constexpr const char* RowColumn = "vilo_row";

    // A table not yet open.
    explicit TPostgresStore(QObject* parent = nullptr);
    ~TPostgresStore() override;

    // Opens the table of file name TableName ("City.db": the table "City") on the server
    // at Address. Throws TDatabaseError naming the table and the server (never a password).
    void Open(const TServerAddress& Address, const QString& TableName);
    // Lets go of the connection.
    void Close();

    // Reads columns, rows and generation in one statement (one consistent state).
    TContents Read() override;
    QString Name() const override;
    // Empty: a server's table has no file.
    QByteArray NativePath() const override;
    // True unless the role may not insert, update and delete in the table.
    bool Writable() const override;
    // True when the table has its row number column.
    bool HasRowIds() const override;
    QString NoRowIdsReason() const override;
    // Listens for the table's change notifications.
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
    std::optional<QVector<QVariant>> UpdateIfUnchanged(qint64 RowId, qint64 Generation,
                                                       const QVector<QVariant>& Expected, const QVector<int>& Columns,
                                                       const QVector<QVariant>& Values, const QString& Action) override;
    bool DeleteIfUnchanged(qint64 RowId, qint64 Generation, const QVector<QVariant>& Expected,
                           const QString& Action) override;

private:
    std::optional<QString> UnchangedCondition(qint64 Generation, const QVector<QVariant>& Expected,
                                              QVector<QVariant>& Values);
    QSqlQuery& RunOnce(const QString& Sql, const QVector<QVariant>& Values, const QString& Action);
    void CheckTexts(const QVector<int>& Columns, const QVector<QVariant>& Values, const QString& Action) const;
    [[noreturn]] void Refuse(const QSqlError& Error, const QString& Action);
    QSqlQuery& Run(const QString& Sql, const QVector<QVariant>& Values, const QString& Action);
    void RunPlain(const QString& Sql, const QString& Action);
    void EnsureConnected(const QString& Action);
    QString ColumnList(const QString& Prefix = QString()) const;
    QString QuotedTable() const;
    QVector<QVariant> ValuesOf(const QSqlQuery& Query, int First) const;

    std::shared_ptr<TPostgresConnection> FConnection;
    QString FName;      // "City.db"
    QString FSqlTable;  // "City"
    QStringList FColumns;
    bool FWritable = false;
    bool FHasRowIds = false;
    bool FWatching = false;
    QHash<QString, std::shared_ptr<QSqlQuery>> FPrepared;  // statements prepared once on this connection
    int FEpoch = -1;                                       // the connection's opening they were prepared on
};
