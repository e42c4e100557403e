/*
 * Shows tables 1 to 5 of a TTableSet as five grid-and-navigator pairs, placed, sized and
 * tab-ordered from a TDatabaseEditorLayout. Both Button1 and the close box only hide the window.
 * EndPendingEdits goes through the five tables in order. For each table it first ends an open cell
 * editor, then a row still being edited or inserted. Each step goes through EndStep, which either
 * records a refusal or asks whether to go back or discard. Going back stops the walk and brings
 * the window forward on that table's grid.
 */
#include "ui/TDatabaseEditor.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "data/TErrorGuard.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableSet.h"
#include "ui/TDBGrid.h"
#include "ui/TDBNavigator.h"

namespace {

// The sizeable frame adds minimise, maximise and close buttons.
Qt::WindowFlags EditorFlags(bool sizeable)
{
    if (sizeable)
        return Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
               Qt::WindowCloseButtonHint;
    // A fixed dialog frame with no close box and no system menu.
    return Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
}

}  // namespace

// Each control is put into tabOrder at its layout tab position, with 10 kept for Button1. The
// positions must lie in 0..9 for the grids and navigators. If two controls share a position, the
// later one replaces the earlier, which then drops out of the chain.
TDatabaseEditor::TDatabaseEditor(TTableSet& Tables, const TDatabaseEditorLayout& Layout, QWidget* parent)
    : QWidget(parent, EditorFlags(Layout.Sizeable)), FTables(&Tables), FLayout(Layout)
{
    setWindowTitle(Layout.Caption);
    if (Layout.Sizeable)
        resize(Layout.ClientSize);
    else
        setFixedSize(Layout.ClientSize);
    move(Layout.Position);

    std::array<QWidget*, 11> tabOrder{};
    for (int i = 0; i < 5; ++i) {
        auto* navigator = new TDBNavigator(this);
        navigator->setObjectName(QStringLiteral("DBNavigator%1").arg(i + 1));
        navigator->setGeometry(Layout.Navigators[i]);
        // Tables are numbered from 1, so control i is bound to table i + 1.
        navigator->SetDataSource(FTables->DataSource(i + 1));
        FNavigators[i] = navigator;
        tabOrder[Layout.NavigatorTabs[i]] = navigator;

        auto* grid = new TDBGrid(this);
        grid->setObjectName(QStringLiteral("DBGrid%1").arg(i + 1));
        grid->setGeometry(Layout.Grids[i]);
        grid->SetDataSource(FTables->DataSource(i + 1));
        // A grid has no label: it is known by its first title, the name column's.
        grid->setAccessibleName(FTables->Table(i + 1)->FieldName(0));
        FGrids[i] = grid;
        tabOrder[Layout.GridTabs[i]] = grid;
    }
    // Each navigator sits above its grid and overlaps the grid's top edge.
    for (TDBNavigator* navigator : FNavigators)
        navigator->raise();
    Button1 = new QPushButton(Layout.ButtonCaption, this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(Layout.Button);
    Button1->setAutoDefault(false);
    tabOrder[10] = Button1;
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // Empty slots are skipped in the chain: if slot 3 were empty, slot 2 would lead straight to
    // slot 4.
    QWidget* previous = nullptr;
    for (QWidget* w : tabOrder) {
        if (!w)
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

TDatabaseEditor::~TDatabaseEditor() = default;

TTableSet* TDatabaseEditor::Tables() const
{
    return FTables;
}

TDBGrid* TDatabaseEditor::Grid(int Number) const
{
    // Number counts from 1; at() throws std::out_of_range outside 1..5.
    return FGrids.at(Number - 1);
}

TDBNavigator* TDatabaseEditor::Navigator(int Number) const
{
    return FNavigators.at(Number - 1);
}

void TDatabaseEditor::Button1Click()
{
    Guarded([this] { hide(); });
}

void TDatabaseEditor::closeEvent(QCloseEvent* event)
{
    // The close box hides the window like its button; the Swedish editor has no close
    // box, so a close request from elsewhere (a window manager key) is refused there.
    event->ignore();
    if (FLayout.Sizeable)
        hide();
}

// Inactive tables are skipped. A refusal in non-interactive mode makes the result false, but the
// later tables are still tried. A GoBack answer returns false at once and leaves the later tables
// untouched.
bool TDatabaseEditor::EndPendingEdits(bool Interactive, QStringList* Refusals)
{
    bool allEnded = true;
    for (int number = 1; number <= 5; ++number) {
        TDBGrid* grid = Grid(number);
        TTable* table = FTables->Table(number);
        if (!table->Active())
            continue;
        // The default is Done so that the row step below also runs when no cell editor is open.
        TEndStep step = TEndStep::Done;
        if (grid->Editing()) {
            step = EndStep(
                table, Interactive, Refusals,
                [grid] {
                    grid->StoreEditorText();
                    grid->HideEditor();
                },
                [grid] { grid->HideEditor(); });
        }
        // The row step runs only after the cell step succeeded or was discarded. A cell whose text
        // was refused and kept pending leaves its row unposted.
        if (step == TEndStep::Done && table->State() != TDataSetState::Browse) {
            step = EndStep(
                table, Interactive, Refusals,
                [table] {
                    // An unchanged new row is dropped, as any move drops it.
                    if (table->State() == TDataSetState::Insert && !table->Modified())
                        table->Cancel();
                    else
                        table->Post();
                },
                [table] { table->Cancel(); });
        }
        if (step == TEndStep::GoBack) {
            GoBackTo(grid);
            return false;
        }
        allEnded = allEnded && step == TEndStep::Done;
    }
    return allEnded;
}

// Discard runs outside the try block, so an exception thrown by Discard leaves EndStep to the
// caller.
TDatabaseEditor::TEndStep TDatabaseEditor::EndStep(const TTable* Table, bool Interactive, QStringList* Refusals,
                                                   const std::function<void()>& Write,
                                                   const std::function<void()>& Discard)
{
    try {
        Write();
        return TEndStep::Done;
    } catch (...) {
        const QString message = CurrentExceptionMessage();
        if (!Interactive) {
            if (Refusals)
                *Refusals
                    << QStringLiteral("%1, %2: %3").arg(FLayout.Caption, Table->TableName(), ErrorBoxText(message));
            return TEndStep::Refused;
        }
        if (AskAboutRefusal(message, Table) == TRefusalAnswer::GoBack)
            return TEndStep::GoBack;
        Discard();
        return TEndStep::Done;
    }
}

TDatabaseEditor::TRefusalAnswer TDatabaseEditor::AskAboutRefusal(const QString& Message, const TTable* Table)
{
    // The question is parented to the window only while the window is visible; a hidden editor
    // gets an unparented box.
    QMessageBox box(QMessageBox::Warning, FLayout.Caption,
                    FLayout.UnsavedQuestion.arg(ErrorBoxText(Message), Table->TableName()),
                    QMessageBox::Cancel | QMessageBox::Discard, isVisible() ? this : nullptr);
    box.button(QMessageBox::Cancel)->setText(FLayout.GoBackCaption);
    box.button(QMessageBox::Discard)->setText(FLayout.DiscardCaption);
    // Going back loses nothing, so it is what Enter and Escape choose.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    // Any answer other than Discard, including closing the box, counts as going back.
    return box.exec() == QMessageBox::Discard ? TRefusalAnswer::Discard : TRefusalAnswer::GoBack;
}

// The window is shown, raised and activated first, so the focus call lands in a visible window.
// The open cell editor gets focus when there is one, otherwise the grid does.
void TDatabaseEditor::GoBackTo(TDBGrid* Grid)
{
    show();
    raise();
    activateWindow();
    if (QLineEdit* editor = Grid->CellEditor())
        editor->setFocus();
    else
        Grid->setFocus();
}
