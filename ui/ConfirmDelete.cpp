/*
 * Holds the table's refresh while a modal OK/Cancel box is open, and returns whether OK was
 * chosen.
 */
#include "ui/ConfirmDelete.h"

#include <QMessageBox>
#include <QPointer>

#include "data/tables/TTable.h"

bool ConfirmDeleteRecord(QWidget* Parent, TTable* Table)
{
    const QPointer<TTable> held = Table;
    if (held)
        held->HoldRefresh();
    // Its destructor ends the hold on every exit, exceptions included, and skips it if the table
    // was destroyed meanwhile.
    struct TRelease {
        QPointer<TTable> Table;
        ~TRelease()
        {
            if (Table)
                Table->ReleaseRefresh();
        }
    } release{held};
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, Parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}
