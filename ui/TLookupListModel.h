// The list of a lookup box: one column over a table's name column, read from the
// table itself, so that a move never rebuilds it and an edit anywhere shows at once.
#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QString>

class TTable;

class TLookupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The names of Table (not owned) in column ListField, or at position 0 when the
    // table has no column of that name.
    TLookupListModel(TTable* Table, const QString& ListField, QObject* parent = nullptr);

    // Position of the listed column in the table's current order; -1 without columns.
    int ListPosition() const;
    // Name of the listed column, as Locate takes it; empty without columns.
    QString ListFieldName() const;

    // Rows as the table shows them (a pending new row included).
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole and EditRole: the row's name.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Chosen, never edited.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QPointer<TTable> FTable;  // the editor owns it and may go first when the program ends
    QString FListField;
};
