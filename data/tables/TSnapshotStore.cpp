/*
 * Serves table contents given once at construction as a store that reads but never writes. Read
 * and Rows hand back the held contents and Row searches them. Every method that would change rows,
 * row numbers or the generation throws TDatabaseError through ReadOnly, naming the table and the
 * action.
 */
#include "data/tables/TSnapshotStore.h"

#include "data/tables/TDatabaseError.h"

TSnapshotStore::TSnapshotStore(QString Name, TContents Contents, QObject* parent)
    : TTableStore(parent), FName(std::move(Name)), FContents(std::move(Contents))
{
}

TSnapshotStore::~TSnapshotStore() = default;

TTableStore::TContents TSnapshotStore::Read()
{
    return FContents;
}

QString TSnapshotStore::Name() const
{
    return FName;
}

QByteArray TSnapshotStore::NativePath() const
{
    // No file stands behind these rows, so the path is empty.
    return {};
}

bool TSnapshotStore::Writable() const
{
    return false;
}

bool TSnapshotStore::HasRowIds() const
{
    // The row numbers are the ones carried in Contents.Rows.
    return true;
}

QString TSnapshotStore::NoRowIdsReason() const
{
    return {};
}

void TSnapshotStore::WatchChanges() {}

void TSnapshotStore::ReadOnly(const QString& Action) const
{
    // With Name "City.db" and Action "delete a row", the message is "Table 'City.db' is a copy
    // that is only read: delete a row".
    throw TDatabaseError(QStringLiteral("Table '%1' is a copy that is only read: %2").arg(FName, Action));
}

TTableStore::TWriteStart TSnapshotStore::BeginWrite(std::optional<qint64>, const QString& Action)
{
    // ReadOnly never returns, so no TWriteStart is built.
    ReadOnly(Action);
}

void TSnapshotStore::Commit(const QString& Action)
{
    ReadOnly(Action);
}

// No write can begin, so there is nothing to undo.
void TSnapshotStore::Rollback() {}

QVector<RowProtocol::TStoredRow> TSnapshotStore::Rows(const QString&)
{
    return FContents.Rows;
}

std::optional<QVector<QVariant>> TSnapshotStore::Row(qint64 RowId, const QString&)
{
    // A linear scan where the first row with that RowId wins and no match gives nullopt.
    for (const RowProtocol::TStoredRow& row : FContents.Rows)
        if (row.RowId == RowId)
            return row.Values;
    return std::nullopt;
}

QVector<QVariant> TSnapshotStore::Update(qint64, const QVector<int>&, const QVector<QVariant>&, const QString& Action)
{
    ReadOnly(Action);
}

RowProtocol::TStoredRow TSnapshotStore::Insert(std::optional<qint64>, const QVector<QVariant>&, const QString& Action)
{
    ReadOnly(Action);
}

void TSnapshotStore::Delete(qint64, const QString& Action)
{
    ReadOnly(Action);
}

std::optional<qint64> TSnapshotStore::NextRowId(std::optional<qint64>, const QString& Action)
{
    ReadOnly(Action);
}

std::optional<qint64> TSnapshotStore::LastRowId(const QString& Action)
{
    ReadOnly(Action);
}

void TSnapshotStore::MoveRow(qint64, qint64, const QString& Action)
{
    ReadOnly(Action);
}

void TSnapshotStore::SetGeneration(qint64, const QString& Action)
{
    ReadOnly(Action);
}

std::optional<qint64> TSnapshotStore::RowIdOfKey(const QVariant&, const QString& Action)
{
    ReadOnly(Action);
}
