/*
 * A table view whose model writes no cells of its own: SetPoints hands the model the headers, a
 * row count and a callback, and the model asks that callback for text only when a view draws a
 * cell or SelectionText copies one. The platform's copy keys reach keyPressEvent, which calls
 * CopySelection. CopySelection turns the selection into tab-separated lines and puts them on the
 * clipboard. With no callback the model reports zero rows, so no cell is ever asked for.
 */
#include "ui/TPointsTable.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <map>
#include <set>

// Cells are written when a view asks for them: a sweep's hundreds of rows cost nothing
// until they are shown.
class TPointsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void Set(const QStringList& Headers, int RowCount, TPointsTable::TCellText Cell)
    {
        // The reset makes attached views drop what they know of rows, columns and headers and ask
        // again after endResetModel.
        beginResetModel();
        FHeaders = Headers;
        // An empty callback forces zero rows, so data is never reached with nothing to call, while
        // the headers still show.
        FRowCount = Cell ? RowCount : 0;
        FCell = std::move(Cell);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FRowCount; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(FHeaders.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only display and accessible text come from the callback; other roles return nothing, and
        // cells take the view's defaults.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        return FCell(index.row(), index.column());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return FHeaders.value(section);
        // Rows are numbered from 1 in the vertical header, so section 0 shows 1.
        return section + 1;
    }

    const QStringList& Headers() const { return FHeaders; }

private:
    QStringList FHeaders;
    int FRowCount = 0;
    TPointsTable::TCellText FCell;
};

TPointsTable::TPointsTable(QWidget* parent) : QTableView(parent), FModel(new TPointsModel(this))
{
    setModel(FModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // Widths from the titles and the first rows; the rest are numbers of the same kind.
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Only 20 rows are measured per column, so a long sweep does not slow the sizing.
    horizontalHeader()->setResizeContentsPrecision(20);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void TPointsTable::SetPoints(const QStringList& Headers, int RowCount, TCellText Cell)
{
    FModel->Set(Headers, RowCount, std::move(Cell));
}

QString TPointsTable::SelectionText() const
{
    // Selected indexes come in no fixed order; the sets and map below sort them by row and column.
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return QString();
    // Columns are pooled over all rows, so each line has the same number of fields. For example,
    // selecting (0,1) and (2,3) gives the columns {1,3}, line "a\t" for row 0 and "\tb" for row 2.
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
    // The last line also ends with a newline.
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
    // Matching against QKeySequence::Copy follows the platform's copy keys. The return keeps the
    // base class from handling the same keys.
    if (event == QKeySequence::Copy) {
        CopySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
