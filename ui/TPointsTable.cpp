#include "ui/TPointsTable.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <map>
#include <set>

class TPointsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void Set(const QStringList& Headers, const QList<QStringList>& Rows)
    {
        beginResetModel();
        FHeaders = Headers;
        FRows = Rows;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(FRows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(FHeaders.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        return FRows.value(index.row()).value(index.column());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return FHeaders.value(section);
        return section + 1;
    }

    const QStringList& Headers() const { return FHeaders; }

private:
    QStringList FHeaders;
    QList<QStringList> FRows;
};

TPointsTable::TPointsTable(QWidget* parent) : QTableView(parent), FModel(new TPointsModel(this))
{
    setModel(FModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void TPointsTable::SetPoints(const QStringList& Headers, const QList<QStringList>& Rows)
{
    FModel->Set(Headers, Rows);
}

QString TPointsTable::SelectionText() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return QString();
    std::set<int> columns;
    std::map<int, std::set<int>> rows;  // row -> its selected columns, both in order
    for (const QModelIndex& index : selected) {
        columns.insert(index.column());
        rows[index.row()].insert(index.column());
    }
    QStringList lines;
    QStringList titles;
    for (int column : columns)
        titles << FModel->Headers().value(column);
    lines << titles.join(QLatin1Char('\t'));
    for (const auto& [row, picked] : rows) {
        QStringList cells;
        for (int column : columns)
            cells << (picked.count(column) ? FModel->index(row, column).data().toString() : QString());
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TPointsTable::CopySelection() const
{
    const QString text = SelectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TPointsTable::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        CopySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
