/*
 * Shows a message in a modal critical box with only OK; the startup version has no parent and a
 * generic title.
 */
#include "ui/TErrorBox.h"

#include <QMessageBox>

#include "data/TErrorGuard.h"

void ShowErrorBox(const QString& Message, QWidget* parent)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vilo"), ErrorBoxText(Message), QMessageBox::Ok, parent);
    box.exec();
}

void ShowStartupErrorBox(const QString& Message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), ErrorBoxText(Message), QMessageBox::Ok);
    box.exec();
}
