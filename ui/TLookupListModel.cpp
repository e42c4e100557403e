/*
 * Lists one column of a TTable by reading its cells on demand, so nothing is copied. The table's
 * insert, remove, change and reset signals are passed on as the matching model notifications, so
 * views stay in step. The listed column is looked up by name on each read and falls back to
 * position 0.
 */
#include "ui/TLookupListModel.h"

#include "data/tables/TTable.h"

TLookupListModel::TLookupListModel(TTable* Table, const QString& ListField, QObject* parent)
    : QAbstractListModel(parent), FTable(Table), FListField(ListField)
{
    // Each begin call is paired with the table's later signal, so views see the row range before
    // and after the table changes it.
    connect(FTable, &TTable::RowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(FTable, &TTable::RowsInserted, this, [this] { endInsertRows(); });
    connect(FTable, &TTable::RowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(FTable, &TTable::RowsRemoved, this, [this] { endRemoveRows(); });
    connect(FTable, &TTable::RowsChanged, this,
            [this](int first, int last) { emit dataChanged(index(first), index(last)); });
    connect(FTable, &TTable::AboutToReset, this, [this] { beginResetModel(); });
    connect(FTable, &TTable::Reset, this, [this] { endResetModel(); });
    // An empty reset makes views read the model again; with the table gone, FTable is null and
    // rowCount gives 0.
    connect(FTable, &QObject::destroyed, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // A moved column can change which column is listed (when it is taken by position).
    connect(FTable, &TTable::LayoutChanged, this, [this] {
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
    });
}

int TLookupListModel::ListPosition() const
{
    if (!FTable || FTable->FieldCount() == 0)
        return -1;
    // A name column renamed in the file is taken by position, as the calculation reads.
    const int position = FTable->FieldIndex(FListField);
    // A name not found gives a negative index, so the first column is listed instead.
    return position >= 0 ? position : 0;
}

QString TLookupListModel::ListFieldName() const
{
    return FTable ? FTable->FieldName(ListPosition()) : QString();
}

int TLookupListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() || !FTable ? 0 : FTable->RecordCount();
}

QVariant TLookupListModel::data(const QModelIndex& index, int role) const
{
    if (!FTable || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return FTable->CellText(index.row(), ListPosition());
}

Qt::ItemFlags TLookupListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
