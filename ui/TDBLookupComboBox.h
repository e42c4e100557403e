// A lookup box over one table's name column. It keeps no name of its own: it always
// shows the name of the table's current row, and every pick, search or step moves that
// shared row, so the box never names a row other than the one the calculation reads.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class TDataSource;
class TTable;
class TLookupListModel;

class TDBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    // An unbound, empty box.
    explicit TDBLookupComboBox(QWidget* parent = nullptr);

    // Binds the box to Source's table; ListField is both its key and its list column.
    // When the table has no column of that name, the column at position 0 serves.
    void SetListSource(TDataSource* Source, const QString& ListField);
    // The bound table, or null before binding.
    TTable* Table() const;
    // Position of the column the box lists and shows (the list field, else 0); -1 unbound.
    int ListPosition() const;
    // The name the box shows: the current row's cell in the list column; empty when
    // unbound or the table is empty.
    QString ShownName() const;
    // The text the closed box paints: the shown name, elided to fit its field.
    QString PaintedText() const;

    // Opens the list on the current row, highlighted, as wide as its longest name (within
    // the screen); a pending edit is ended first.
    void showPopup() override;
    // Closing without a pick returns the current row to where it was when the list opened.
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListClosed();
    void FitListToNames();
    void KeepListOnScreen();
    void PickRow(int Row);
    void StepRow(bool Down);
    void SearchTyped(const QString& Text);
    void OnHighlighted(int Row);
    void OnActivated(int Row);
    void FollowCurrentRow();
    QString ListFieldName() const;

    QPointer<TDataSource> FSource;
    TLookupListModel* FModel = nullptr;
    QString FSearch;             // letters typed so far in the closed box
    QElapsedTimer FSearchClock;  // a pause starts a new search
    int FRowAtOpen = -1;         // the current row when the list opened; -1 while closed
    bool FOpening = false;       // the list is being positioned, highlights are not moves
    bool FHoverOnly = false;     // the highlight follows a pointer with no button held
    bool FViewWatched = false;
    QPointer<TTable> FHeldTable;  // the table whose refresh the open list holds
};
