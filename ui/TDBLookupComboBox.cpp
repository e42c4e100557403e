#include "ui/TDBLookupComboBox.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "data/tables/TDataSource.h"
#include "data/TErrorGuard.h"
#include "data/tables/TTable.h"
#include "ui/TLookupListModel.h"

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setFocusPolicy(Qt::StrongFocus);
    setMaxVisibleItems(12);
    connect(this, &QComboBox::highlighted, this, &TDBLookupComboBox::OnHighlighted);
    connect(this, &QComboBox::activated, this, &TDBLookupComboBox::OnActivated);
}

void TDBLookupComboBox::SetListSource(TDataSource* Source, const QString& ListField)
{
    if (TTable* old = Table())
        disconnect(old, nullptr, this, nullptr);
    FSource = Source;
    TTable* table = Table();
    if (!table)
        return;
    // The list is the table itself, not a copy: a move only changes which row the box
    // shows, and the list is never rebuilt.
    const QPointer<TLookupListModel> old = FModel;
    FModel = new TLookupListModel(table, ListField, this);
    setModel(FModel);
    delete old.data();
    connect(table, &TTable::CurrentRowChanged, this, &TDBLookupComboBox::FollowCurrentRow);
    connect(table, &TTable::RowsChanged, this, [this] { update(); });
    connect(table, &TTable::RowsRemoved, this, &TDBLookupComboBox::FollowCurrentRow);
    connect(table, &TTable::RowsInserted, this, &TDBLookupComboBox::FollowCurrentRow);
    connect(table, &TTable::LayoutChanged, this, [this] { update(); });
    connect(table, &TTable::Reset, this, &TDBLookupComboBox::FollowCurrentRow);
    FollowCurrentRow();
}

TTable* TDBLookupComboBox::Table() const
{
    return FSource ? FSource->DataSet() : nullptr;
}

int TDBLookupComboBox::ListPosition() const
{
    return Table() && FModel ? FModel->ListPosition() : -1;
}

QString TDBLookupComboBox::ListFieldName() const
{
    return Table() && FModel ? FModel->ListFieldName() : QString();
}

QString TDBLookupComboBox::ShownName() const
{
    const TTable* table = Table();
    return table ? table->CellText(table->RecNo(), ListPosition()) : QString();
}

void TDBLookupComboBox::FollowCurrentRow()
{
    // The combo's own index carries the shown name to screen readers.
    setCurrentIndex(Table() ? Table()->RecNo() : -1);
    update();
}

void TDBLookupComboBox::showPopup()
{
    TTable* table = Table();
    if (!table)
        return;
    // A pending row is ended first (a step of no rows), so that the rows cannot shift
    // under the list while it is open; a refused post keeps the list closed.
    if (!Guarded([&] { table->MoveBy(0); }))
        return;
    // The list's view is made on first use: ten boxes exist from start-up.
    if (!FViewWatched) {
        view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view()->installEventFilter(this);
        view()->viewport()->installEventFilter(this);
        if (QWidget* popup = view()->parentWidget())
            popup->installEventFilter(this);
        FViewWatched = true;
    }
    FSearch.clear();
    FOpening = true;
    FollowCurrentRow();
    FRowAtOpen = table->RecNo();
    // Other programs' changes wait while the list is open: the rows must not shift under it.
    if (!FHeldTable) {
        FHeldTable = table;
        table->HoldRefresh();
    }
    FitListToNames();
    QComboBox::showPopup();
    KeepListOnScreen();
    FOpening = false;
}

void TDBLookupComboBox::FitListToNames()
{
    // As wide as the longest name, so that each is read whole; the closed box keeps its
    // size, and the list never grows past the screen. Qt widens a list to its frame's
    // least width, not to its view's.
    QAbstractItemView* list = view();
    QWidget* frame = list->parentWidget();
    if (!frame)
        return;
    // Each name's width with the room the list's items take around it: the delegate sizes an
    // item from the room it is given, so it is given the name's own width.
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    option.fontMetrics = list->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    int names = 0;
    for (int row = 0; row < count(); ++row) {
        const QModelIndex index = model()->index(row, modelColumn());
        option.rect =
            QRect(0, 0, list->fontMetrics().horizontalAdvance(index.data().toString()), list->fontMetrics().height());
        names = std::max(names, list->itemDelegate()->sizeHint(option, index).width());
    }
    const bool scrolls = count() > maxVisibleItems();
    const QMargins around =
        frame->contentsMargins() + (frame->layout() ? frame->layout()->contentsMargins() : QMargins());
    int wanted = names + 2 * list->frameWidth() + around.left() + around.right() +
                 (scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) : 0);
    if (const QScreen* shown = screen())
        wanted = std::min(wanted, shown->availableGeometry().width());
    frame->setMinimumWidth(std::max(wanted, 0));
}

void TDBLookupComboBox::KeepListOnScreen()
{
    // Qt keeps a list that is wider than its box on the screen only as far as the box goes.
    QWidget* list = view()->parentWidget();
    if (!list || !screen())
        return;
    const QRect room = screen()->availableGeometry();
    QRect at = list->geometry();
    if (at.right() > room.right())
        at.moveRight(room.right());
    if (at.left() < room.left())
        at.moveLeft(room.left());
    if (at.topLeft() != list->pos())
        list->move(at.topLeft());
}

void TDBLookupComboBox::hidePopup()
{
    QComboBox::hidePopup();
    ListClosed();
}

void TDBLookupComboBox::ListClosed()
{
    const int back = std::exchange(FRowAtOpen, -1);
    FHoverOnly = false;
    // A pick, if this closing is one, follows at once and makes its own row current.
    if (back >= 0 && Table() && Table()->RecNo() != back)
        Guarded([&] { Table()->MoveTo(back); });
    // Released after the pick's move, which is queued: a change waiting is read in after it.
    if (const QPointer<TTable> held = std::exchange(FHeldTable, nullptr))
        QTimer::singleShot(0, held, [held] { held->ReleaseRefresh(); });
}

void TDBLookupComboBox::OnHighlighted(int Row)
{
    if (FOpening || FHoverOnly || FRowAtOpen < 0 || !Table())
        return;
    Guarded([&] { Table()->MoveTo(Row); });
}

void TDBLookupComboBox::OnActivated(int Row)
{
    TTable* table = Table();
    if (!table || Row < 0 || Row >= table->RecordCount())
        return;
    PickRow(Row);
}

void TDBLookupComboBox::PickRow(int Row)
{
    TTable* table = Table();
    const QString name = table->CellText(Row, ListPosition());
    // The first row with the picked name, whichever of equal names was chosen. Locate
    // ends a pending edit first; a refused post leaves the current row where it was.
    Guarded([&] { table->Locate(ListFieldName(), name); });
    FollowCurrentRow();
}

void TDBLookupComboBox::StepRow(bool Down)
{
    TTable* table = Table();
    if (table->IsEmpty())
        return;
    if (Down)
        table->Next();
    else
        table->Prior();
}

void TDBLookupComboBox::SearchTyped(const QString& Text)
{
    if (!FSearchClock.isValid() || FSearchClock.elapsed() > QApplication::keyboardInputInterval())
        FSearch.clear();
    FSearchClock.restart();
    if (ListPosition() < 0)
        return;
    const QString wanted = FSearch + Text;
    // A key that finds nothing is dropped; the letters before it still count.
    if (Table()->Locate(ListFieldName(), wanted, TLocateOption::CaseInsensitive | TLocateOption::PartialKey))
        FSearch = wanted;
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    if (!Table()) {
        event->ignore();
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::AltModifier) {
        showPopup();
        return;
    }
    if (key == Qt::Key_F4 && mods == Qt::NoModifier) {
        showPopup();
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::NoModifier) {
        FSearch.clear();
        Guarded([&] { StepRow(key == Qt::Key_Down); });
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        Guarded([&] { SearchTyped(text); });
        return;
    }
    // Enter, Tab and the rest belong to the window (Enter may press its default button).
    event->ignore();
}

void TDBLookupComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = PaintedText();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QString TDBLookupComboBox::PaintedText() const
{
    // A name longer than the field ends in an ellipsis rather than being cut mid-letter.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(ShownName(), Qt::ElideRight, field.width() - 2);
}

void TDBLookupComboBox::wheelEvent(QWheelEvent* event)
{
    // Scrolling over a closed box would silently change the calculation's row.
    event->ignore();
}

void TDBLookupComboBox::focusOutEvent(QFocusEvent* event)
{
    FSearch.clear();
    QComboBox::focusOutEvent(event);
}

bool TDBLookupComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (!FViewWatched)
        return QComboBox::eventFilter(watched, event);
    if (watched == view() && event->type() == QEvent::KeyPress) {
        FHoverOnly = false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Alt with an arrow, and F4, close the list as they opened it: no pick, no step.
        if (((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && mods == Qt::AltModifier) ||
            (key->key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
            hidePopup();
            return true;
        }
    }
    if (watched == view()->viewport()) {
        // The list follows the pointer only while a button is held, as a drag does.
        if (event->type() == QEvent::MouseMove)
            FHoverOnly = static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
        else if (event->type() == QEvent::MouseButtonPress)
            FHoverOnly = false;
    }
    // The list can also close without passing hidePopup (Escape closes the popup itself).
    if (watched == view()->parentWidget() && event->type() == QEvent::Hide)
        ListClosed();
    return QComboBox::eventFilter(watched, event);
}
