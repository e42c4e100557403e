// The design window's points as a table: selectable cells, and Ctrl+C (the platform's
// copy keys) copies the selection as tab-separated lines under a line of column titles,
// as spreadsheets paste it.
#pragma once

#include <QStringList>
#include <QTableView>

#include <functional>

class TPointsModel;

class TPointsTable : public QTableView {
    Q_OBJECT
public:
    explicit TPointsTable(QWidget* parent = nullptr);

    // A cell's text, asked for only when the cell is shown or copied.
    using TCellText = std::function<QString(int Row, int Column)>;
    // Shows RowCount rows under Headers, their cells from Cell.
    void SetPoints(const QStringList& Headers, int RowCount, TCellText Cell);

    // The selected cells as text: the selected columns' titles, then one line per row that
    // holds a selected cell, cells separated by tabs (an unselected one empty). Empty when
    // nothing is selected.
    QString SelectionText() const;
    // Puts SelectionText on the clipboard.
    void CopySelection() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TPointsModel* FModel;
};
