/*
 * Shows a bar of ten buttons that move through, insert, delete, edit, post, cancel and refresh the
 * table behind a data source. The buttons never take focus and draw their own glyphs. The bar
 * holds keyboard focus, marks one button, moves the mark with Left and Right, and presses it with
 * Space. After SetDataSource, the table's row, state, reset and row-count signals call
 * UpdateButtons, which enables each button from the table's activity, position and state. A click
 * reaches Act, which makes the matching table call inside Guarded. Until a source with a table is
 * bound, every button stays disabled.
 */
#include "ui/TDBNavigator.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "data/tables/TDataSource.h"
#include "data/TErrorGuard.h"
#include "data/tables/TTable.h"
#include "ui/ConfirmDelete.h"

namespace {

// The constructor uses index i both as TButton(i) and as ButtonNames[i], so these names must
// follow the TButton order.
const char* const ButtonNames[TDBNavigator::ButtonCount] = {"First",  "Prior", "Next", "Last",   "Insert",
                                                            "Delete", "Edit",  "Post", "Cancel", "Refresh"};

// One button of the bar: a raised panel with a glyph drawn in a 12 x 12 box.
class TNavigatorButton : public QAbstractButton {
public:
    // The kind picks the glyph. The bar is kept so painting can ask whether the bar has focus.
    TNavigatorButton(TDBNavigator::TButton Kind, TDBNavigator* Bar) : QAbstractButton(Bar), FKind(Kind), FBar(Bar)
    {
        // Tab stops once, at the bar, instead of at each button. The bar shows which button is
        // meant through FocusMark.
        setFocusPolicy(Qt::NoFocus);
    }
    // Set by the bar: this button carries the bar's keyboard focus mark.
    bool FocusMark = false;

protected:
    // Paints a sunken panel while pressed and a raised one otherwise. It adds a focus frame inset
    // by 3 pixels, then draws the glyph in a 12 x 12 box centred on the button.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        option.initFrom(this);
        option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        painter.drawPrimitive(QStyle::PE_PanelButtonCommand, option);
        // The mark alone is not enough: the frame shows only while the bar itself has focus, so it
        // disappears when focus leaves.
        if (FocusMark && FBar->hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(3, 3, -3, -3);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        // On a 24 x 22 button the glyph box starts at (6, 5), or at (7, 6) while pressed, so the
        // glyph seems to sink with the panel.
        const int shift = isDown() ? 1 : 0;
        painter.translate((width() - 12) / 2 + shift, (height() - 12) / 2 + shift);
        DrawGlyph(painter);
    }

private:
    // A disabled button greys every glyph with the palette's disabled text colour, including the
    // green Post and red Cancel marks.
    QColor GlyphColor(const QColor& enabledColor) const
    {
        return isEnabled() ? enabledColor : palette().color(QPalette::Disabled, QPalette::ButtonText);
    }

    // All shapes use the 12 x 12 box's coordinates. fill leaves no pen and a solid brush behind;
    // stroke leaves a pen and no brush. Later drawRect, drawLine and drawPath calls rely on
    // whichever was set last.
    void DrawGlyph(QPainter& p) const
    {
        const QColor ink = GlyphColor(palette().color(QPalette::Active, QPalette::ButtonText));
        auto fill = [&](const QPolygonF& shape, const QColor& color) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPolygon(shape);
        };
        auto stroke = [&](const QColor& color, qreal width) {
            QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
        };
        switch (FKind) {
            case TDBNavigator::First:
                fill(QPolygonF({QPointF(10, 1.5), QPointF(10, 10.5), QPointF(4.5, 6)}), ink);
                // No pen and fill's brush are still set, so the bar is a solid ink block with no
                // outline.
                p.drawRect(QRectF(2, 1.5, 1.8, 9));
                break;
            case TDBNavigator::Prior:
                fill(QPolygonF({QPointF(8.5, 1.5), QPointF(8.5, 10.5), QPointF(3, 6)}), ink);
                break;
            case TDBNavigator::Next:
                fill(QPolygonF({QPointF(3.5, 1.5), QPointF(3.5, 10.5), QPointF(9, 6)}), ink);
                break;
            case TDBNavigator::Last:
                fill(QPolygonF({QPointF(2, 1.5), QPointF(2, 10.5), QPointF(7.5, 6)}), ink);
                p.drawRect(QRectF(8.2, 1.5, 1.8, 9));
                break;
            case TDBNavigator::Insert:
                fill(QPolygonF(QRectF(1.5, 5, 9, 2)), ink);
                // This reuses fill's brush as well, so the vertical stroke matches the horizontal
                // one and forms the plus.
                p.drawRect(QRectF(5, 1.5, 2, 9));
                break;
            case TDBNavigator::Delete:
                fill(QPolygonF(QRectF(1.5, 5, 9, 2)), ink);
                break;
            case TDBNavigator::Edit: {
                // A pencil writing towards the lower left.
                fill(QPolygonF(
                         {QPointF(1.5, 10.5), QPointF(2.3, 7.4), QPointF(8, 1.7), QPointF(10.3, 4), QPointF(4.6, 9.7)}),
                     ink);
                // The line runs between the two points next to the tip, in the button's background
                // colour. It cuts the tip off from the pencil's body.
                stroke(palette().color(QPalette::Button), 0.8);
                p.drawLine(QPointF(2.3, 7.4), QPointF(4.6, 9.7));
                break;
            }
            case TDBNavigator::Post:
                // The colour passes through GlyphColor, so a disabled Post turns grey rather than
                // green.
                stroke(GlyphColor(QColor(0, 120, 0)), 2.0);
                p.drawPolyline(QPolygonF({QPointF(1.8, 6.2), QPointF(4.8, 9.3), QPointF(10.3, 2.5)}));
                break;
            case TDBNavigator::Cancel:
                stroke(GlyphColor(QColor(170, 0, 0)), 2.0);
                p.drawLine(QPointF(2.5, 2.5), QPointF(9.5, 9.5));
                p.drawLine(QPointF(9.5, 2.5), QPointF(2.5, 9.5));
                break;
            case TDBNavigator::Refresh: {
                stroke(ink, 1.6);
                QPainterPath arc;
                // The arc starts at 80 degrees on the circle and sweeps 290 degrees
                // counter-clockwise, ending at 10 degrees. The arrowhead below fills the 70-degree
                // gap near the top right.
                arc.arcMoveTo(QRectF(1.5, 1.5, 9, 9), 80);
                arc.arcTo(QRectF(1.5, 1.5, 9, 9), 80, 290);
                p.drawPath(arc);
                fill(QPolygonF({QPointF(5.2, -0.2), QPointF(9.2, 1.7), QPointF(5.6, 4.6)}), ink);
                break;
            }
        }
    }

    TDBNavigator::TButton FKind;
    TDBNavigator* FBar;
};

}  // namespace

// All buttons start disabled; the first UpdateButtons call, from SetDataSource, decides what is
// usable. Each button is filtered here so a press can move the bar's focus mark to it.
TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* button = new TNavigatorButton(TButton(i), this);
        button->setObjectName(QLatin1String(ButtonNames[i]));
        button->setToolTip(Hint(TButton(i)));
        button->setAccessibleName(Hint(TButton(i)));
        button->setEnabled(false);
        button->installEventFilter(this);
        connect(button, &QAbstractButton::clicked, this, [this, i] { Act(TButton(i)); });
        FButtons[i] = button;
    }
    // The mark starts on First.
    SetFocusedButton(0);
}

// Kind is used directly as an index, so it must be one of the ten TButton values.
QString TDBNavigator::Hint(TButton Kind)
{
    static const char* const hints[ButtonCount] = {"First record",  "Prior record",  "Next record", "Last record",
                                                   "Insert record", "Delete record", "Edit record", "Post edit",
                                                   "Cancel edit",   "Refresh data"};
    return QLatin1String(hints[Kind]);
}

// Every connection from the current table to this bar is cut before rebinding, so the earlier
// table no longer changes the buttons. The final UpdateButtons also disables everything when
// Source is null.
void TDBNavigator::SetDataSource(TDataSource* Source)
{
    if (TTable* old = Table())
        disconnect(old, nullptr, this, nullptr);
    FSource = Source;
    if (TTable* table = Table()) {
        connect(table, &TTable::CurrentRowChanged, this, &TDBNavigator::UpdateButtons);
        connect(table, &TTable::StateChanged, this, &TDBNavigator::UpdateButtons);
        connect(table, &TTable::Reset, this, &TDBNavigator::UpdateButtons);
        connect(table, &TTable::RowsInserted, this, &TDBNavigator::UpdateButtons);
        connect(table, &TTable::RowsRemoved, this, &TDBNavigator::UpdateButtons);
    }
    UpdateButtons();
}

// Null when no source is bound or the source has no data set.
TTable* TDBNavigator::Table() const
{
    return FSource ? FSource->DataSet() : nullptr;
}

QAbstractButton* TDBNavigator::Button(TButton Kind) const
{
    return FButtons.at(Kind);
}

// Presses a button only when it is enabled. click() then emits clicked, which reaches Act just as
// a mouse click would.
void TDBNavigator::Click(TButton Kind)
{
    if (Button(Kind)->isEnabled())
        Button(Kind)->click();
}

// Example: a modifiable, browsing, active table on the first of three rows. First and Prior are
// off, Next and Last are on, Insert, Delete, Edit and Refresh are on, and Post and Cancel are off.
// With no active table everything is off, because atBeginning and atEnd are true and canModify is
// false.
void TDBNavigator::UpdateButtons()
{
    const TTable* table = Table();
    const bool active = table && table->Active();
    const bool canModify = active && table->CanModify();
    const bool browsing = active && table->State() == TDataSetState::Browse;
    const bool atBeginning = !active || table->Bof();
    const bool atEnd = !active || table->Eof();
    // table->IsEmpty() is reached only when canModify is true, which already implies a non-null
    // active table.
    const bool enabled[ButtonCount] = {
        !atBeginning,
        !atBeginning,
        !atEnd,
        !atEnd,
        canModify,                       // Insert
        canModify && !table->IsEmpty(),  // Delete
        canModify && browsing,           // Edit (inserts in an empty table)
        canModify && !browsing,          // Post
        canModify && !browsing,          // Cancel
        canModify,                       // Refresh
    };
    for (int i = 0; i < ButtonCount; ++i)
        FButtons[i]->setEnabled(enabled[i]);
}

// The table is looked up again at click time, so a source unbound since the buttons were enabled
// makes the click do nothing.
void TDBNavigator::Act(TButton Kind)
{
    Guarded([&] {
        TTable* table = Table();
        if (!table)
            return;
        switch (Kind) {
            case First:
                table->First();
                break;
            case Prior:
                table->Prior();
                break;
            case Next:
                table->Next();
                break;
            case Last:
                table->Last();
                break;
            case Insert:
                table->Insert();
                break;
            // The row is deleted only when ConfirmDeleteRecord returns true. The bar's window is
            // the parent for the question.
            case Delete:
                if (ConfirmDeleteRecord(window(), table))
                    table->Delete();
                break;
            case Edit:
                table->Edit();
                break;
            case Post:
                table->Post();
                break;
            case Cancel:
                table->Cancel();
                break;
            case Refresh:
                table->Refresh();
                break;
        }
    });
}

// Out-of-range indexes are clamped: Left on button 0 stays on 0 and Right on button 9 stays on 9.
// Every button repaints so the old mark is erased.
void TDBNavigator::SetFocusedButton(int Index)
{
    FFocusedButton = qBound(0, Index, ButtonCount - 1);
    for (int i = 0; i < ButtonCount; ++i) {
        static_cast<TNavigatorButton*>(FButtons[i])->FocusMark = i == FFocusedButton;
        FButtons[i]->update();
    }
}

void TDBNavigator::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Left:
            SetFocusedButton(FFocusedButton - 1);
            break;
        case Qt::Key_Right:
            SetFocusedButton(FFocusedButton + 1);
            break;
        case Qt::Key_Space:
            Click(TButton(FFocusedButton));
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TDBNavigator::focusInEvent(QFocusEvent* event)
{
    // The mark stays where it was; the repaint only shows or hides its frame as focus arrives.
    SetFocusedButton(FFocusedButton);
    QWidget::focusInEvent(event);
}

void TDBNavigator::focusOutEvent(QFocusEvent* event)
{
    // The repaint removes the frame, because painting draws it only while the bar has focus.
    SetFocusedButton(FFocusedButton);
    QWidget::focusOutEvent(event);
}

void TDBNavigator::resizeEvent(QResizeEvent*)
{
    // Ten equal buttons across the bar (24 pixels each on a 240-pixel bar).
    for (int i = 0; i < ButtonCount; ++i) {
        // Integer division spreads any remainder across the buttons. On a 245-pixel bar the left
        // edges are 0, 24, 49, 73 and so on, and the widths alternate between 24 and 25, ending
        // exactly at 245.
        const int left = i * width() / ButtonCount;
        const int right = (i + 1) * width() / ButtonCount;
        FButtons[i]->setGeometry(left, 0, right - left, height());
    }
}

// A press on a disabled button neither focuses the bar nor moves the mark. The event is never
// consumed, so the press still reaches the button.
bool TDBNavigator::eventFilter(QObject* watched, QEvent* event)
{
    // A click on a button focuses the bar, as a tab stop of its own.
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < ButtonCount; ++i) {
            if (watched == FButtons[i] && FButtons[i]->isEnabled()) {
                setFocus(Qt::MouseFocusReason);
                SetFocusedButton(i);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
