/*
 * Gives TDatabaseEditor the English layout: its captions, a resizable frame, the positions and
 * sizes of five grids, five navigators and a button, their tab numbers, and the question asked
 * about an unsaved change.
 */
#include "ui/Unit5.h"

TForm5::TForm5(TTableSet& Tables, QWidget* parent) : TDatabaseEditor(Tables, Layout(), parent)
{
    setObjectName(QStringLiteral("Form5"));
}

TDatabaseEditorLayout TForm5::Layout()
{
    TDatabaseEditorLayout l;
    l.Caption = QStringLiteral("Database Editor Eng");
    l.ButtonCaption = QStringLiteral("Close Databases");
    // Resizable, unlike the Swedish editor, which has a fixed size.
    l.Sizeable = true;
    l.Position = QPoint(17, 34);
    // Outer 701 x 434 with a sizeable frame leaves this client area.
    l.ClientSize = QSize(693, 407);
    // One entry per table, matched by position with the Navigators, GridTabs and NavigatorTabs
    // lists.
    l.Grids = {QRect(8, 24, 328, 97), QRect(352, 24, 329, 97), QRect(0, 160, 337, 97), QRect(351, 160, 321, 97),
               QRect(8, 296, 329, 97)};
    l.Navigators = {QRect(64, 0, 240, 25), QRect(392, 0, 240, 25), QRect(64, 136, 240, 25), QRect(392, 136, 240, 25),
                    QRect(64, 272, 240, 25)};
    l.Button = QRect(464, 328, 105, 25);
    // Here the grids (0 to 4) and the navigators (5 to 9) are numbered in list order.
    l.GridTabs = {0, 1, 2, 3, 4};
    l.NavigatorTabs = {5, 6, 7, 8, 9};
    // %1 and %2 are left for the editor to fill in.
    l.UnsavedQuestion = QStringLiteral(
        "%1\n\nThe change to %2 has not been saved. Go back to correct it, or discard "
        "the change?");
    l.GoBackCaption = QStringLiteral("Go Back");
    l.DiscardCaption = QStringLiteral("Discard Change");
    return l;
}
