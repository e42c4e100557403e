// The design window's points as a table: selectable cells, and Ctrl+C (the platform's
// copy keys) copies the selection as tab-separated lines under a line of column titles,
// as spreadsheets paste it.
#pragma once

#include <QStringList>
#include <QTableView>

class TPointsModel;

class TPointsTable : public QTableView {
    Q_OBJECT
public:
    explicit TPointsTable(QWidget* parent = nullptr);

    // Shows Rows under Headers (each row as many cells as there are headers).
    void SetPoints(const QStringList& Headers, const QList<QStringList>& Rows);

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
