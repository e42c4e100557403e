/*
 * Adapts a TTable to the item-model interface without storing any rows: counts, cell text, field
 * names and the current-row state are read from the table at each call. The constructor turns each
 * pair of the table's about-to and done signals into the matching begin and end model calls, so
 * the table must emit them in pairs and change its rows only between them. Edits and column drags
 * go back to the table through setData and moveColumns. An edit the table refuses comes out as
 * ErrorOccurred instead of an exception.
 */
#include "ui/TTableModel.h"

#include "data/tables/TTable.h"

#include <exception>

TTableModel::TTableModel(TTable* Table, QObject* parent) : QAbstractTableModel(parent), FTable(Table)
{
    connect(FTable, &TTable::RowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(FTable, &TTable::RowsInserted, this, [this](int, int) { endInsertRows(); });
    connect(FTable, &TTable::RowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(FTable, &TTable::RowsRemoved, this, [this](int, int) { endRemoveRows(); });
    connect(FTable, &TTable::RowsChanged, this, [this](int first, int last) {
        // With no fields, index(first, 0) would be invalid, so only the header is refreshed then.
        if (columnCount() > 0)
            emit dataChanged(index(first, 0), index(last, columnCount() - 1));
        // The vertical header is refreshed too, because the current-row mark may sit on one of
        // these rows.
        emit headerDataChanged(Qt::Vertical, first, last);
    });
    connect(FTable, &TTable::AboutToReset, this, [this] { beginResetModel(); });
    connect(FTable, &TTable::Reset, this, [this] { endResetModel(); });
    // For example, moving field 1 to 3 tells Qt destination 4, while moving field 3 to 1 tells it
    // destination 1.
    connect(FTable, &TTable::FieldAboutToMove, this, [this](int from, int to) {
        // Qt counts the destination before the move: one past the target when moving right.
        beginMoveColumns({}, from, from, {}, to > from ? to + 1 : to);
    });
    connect(FTable, &TTable::FieldMoved, this, [this](int, int) { endMoveColumns(); });
    connect(FTable, &TTable::CurrentRowChanged, this, [this](int previous, int current) {
        // The old current row loses its mark and the new one gains it, so both rows are repainted.
        // Rows outside the count, such as -1 for none, are skipped, and an unchanged row is
        // signalled once.
        const int rows = rowCount();
        if (previous >= 0 && previous < rows)
            emit headerDataChanged(Qt::Vertical, previous, previous);
        if (current >= 0 && current < rows && current != previous)
            emit headerDataChanged(Qt::Vertical, current, current);
    });
    connect(FTable, &TTable::StateChanged, this, [this](TDataSetState) {
        // A change of state only alters the current row's mark: browse, edit or insert.
        const int current = FTable->RecNo();
        if (current >= 0 && current < rowCount())
            emit headerDataChanged(Qt::Vertical, current, current);
    });
}

TTable* TTableModel::Table() const
{
    return FTable;
}

int TTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FTable->RecordCount();
}

int TTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FTable->FieldCount();
}

QVariant TTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return FTable->CellText(index.row(), index.column());
        case Qt::TextAlignmentRole:
            // Numeric fields are right-aligned and all others left-aligned, both centred
            // vertically.
            return FTable->FieldIsNumeric(index.column()) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                          : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
        default:
            return {};
    }
}

QVariant TTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole)
            return FTable->FieldName(section);
        return {};
    }
    TIndicator indicator = NoIndicator;
    // Only the current row gets a mark, and only while there is one (RecNo not negative). Every
    // other section keeps NoIndicator.
    if (section == FTable->RecNo() && section >= 0) {
        switch (FTable->State()) {
            case TDataSetState::Browse:
                indicator = BrowseIndicator;
                break;
            case TDataSetState::Edit:
                indicator = EditIndicator;
                break;
            case TDataSetState::Insert:
                indicator = InsertIndicator;
                break;
        }
    }
    // IndicatorRole gives the enum for any row, NoIndicator included, while DisplayRole gives a
    // one-character mark.
    if (role == IndicatorRole)
        return int(indicator);
    if (role == Qt::DisplayRole) {
        switch (indicator) {
            case BrowseIndicator:
                return QStringLiteral("\u25B6");
            case EditIndicator:
                return QStringLiteral("I");
            case InsertIndicator:
                return QStringLiteral("*");
            case NoIndicator:
                return QString();
        }
    }
    return {};
}

Qt::ItemFlags TTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Cells are editable only while the table allows changes; that is checked anew on each call.
    if (FTable->CanModify())
        result |= Qt::ItemIsEditable;
    return result;
}

bool TTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // Qt does not let exceptions through its calls: a refusal travels as a signal.
    try {
        // The table edits its current record, so the edited row is made current first. If RecNo
        // still differs after MoveTo, the move did not happen and nothing is written.
        if (index.row() != FTable->RecNo())
            FTable->MoveTo(index.row());
        if (index.row() != FTable->RecNo())
            return false;
        FTable->SetFieldText(index.column(), value.toString());
        return true;
    } catch (const std::exception& error) {
        // The exception's message is read as UTF-8 for the error box.
        emit ErrorOccurred(QString::fromUtf8(error.what()));
        return false;
    }
}

bool TTableModel::moveColumns(const QModelIndex& sourceParent, int sourceColumn, int count,
                              const QModelIndex& destinationParent, int destinationChild)
{
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1)
        return false;
    // Qt gives the destination as a position before the move, and for a rightward move that
    // position counts the moved column itself. For example, a drag from 1 to destination 4 gives
    // target 3, and a drag from 3 to destination 1 gives target 1.
    const int to = destinationChild > sourceColumn ? destinationChild - 1 : destinationChild;
    // A drop onto the column's own place, such as source 2 with destination 3 (target 2), is
    // refused like any out-of-range target.
    if (sourceColumn < 0 || sourceColumn >= columnCount() || to < 0 || to >= columnCount() || to == sourceColumn)
        return false;
    // The model's move notifications come from the FieldAboutToMove and FieldMoved connections
    // made in the constructor, not from this method.
    FTable->MoveField(sourceColumn, to);
    return true;
}
