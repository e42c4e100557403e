// A table's rows as another table read them, held in memory: a read-only store for a
// program that reads one consistent state of the tables in several threads (each thread
// opens its own tables over the same rows). It has no file, is never changed and tells of
// no change.
#pragma once

#include "data/tables/TTableStore.h"

class TSnapshotStore : public TTableStore {
    Q_OBJECT
public:
    // The rows of Contents under the table name Name ("City.db").
    TSnapshotStore(QString Name, TContents Contents, QObject* parent = nullptr);
    ~TSnapshotStore() override;

    TContents Read() override;
    QString Name() const override;
    QByteArray NativePath() const override;
    bool Writable() const override;
    bool HasRowIds() const override;
    QString NoRowIdsReason() const override;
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
    [[noreturn]] void ReadOnly(const QString& Action) const;

    QString FName;
    TContents FContents;
};
