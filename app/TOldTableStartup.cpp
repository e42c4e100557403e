/*
 * Runs the old-table conversion at start-up for a folder alias. It first lets TOldTableConversion
 * finish or roll back an interrupted run, then asks it for a plan, and converts only after the
 * user agrees in a box in both languages. A refusal throws TDatabaseError with the plan's message.
 * AskPassword is handed to Convert as the callback for protected files.
 */
#include "app/TOldTableStartup.h"

#include "data/MessageText.h"
#include "data/tables/TAlias.h"
#include "data/tables/TDatabaseError.h"
#include "data/oldformat/TOldTableConversion.h"

#include <QApplication>
#include <QDate>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

void TOldTableStartup::ConvertIfAsked()
{
    const TAliasTarget target = TAlias::Target();
    // A target with Server set is left alone; only a Directory is converted.
    if (target.Server)
        return;
    // Recover comes before Plan, so the plan sees the folder after an interrupted conversion has
    // been settled.
    TOldTableConversion::Recover(target.Directory);
    const std::optional<TConversionPlan> plan = TOldTableConversion::Plan(target.Directory, QDate::currentDate());
    // When there is no plan, start-up goes on without a box.
    if (!plan)
        return;
    if (!AskToConvert(*plan))
        throw TDatabaseError(plan->NotConvertedMessage());
    TOldTableConversion::Convert(*plan, &TOldTableStartup::AskPassword);
}

bool TOldTableStartup::AskToConvert(const TConversionPlan& Plan)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Vilo"),
                    QStringLiteral("These table files are in an old format and will be converted to the current "
                                   "one: %1.\nThe original files will be kept in the folder %2.\n\n"
                                   "De här tabellfilerna har ett gammalt format och konverteras till det nya: %1.\n"
                                   "Originalfilerna sparas i mappen %2.")
                        .arg(Plan.FileList(), Plan.BackupText()),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setObjectName(QStringLiteral("OldTablesBox"));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("Convert / Konvertera"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel / Avbryt"));
    // Enter picks Convert; Escape gives Cancel, which makes the function return false.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> TOldTableStartup::AskPassword(const QString& FileName, bool Again)
{
    QInputDialog dialog;
    dialog.setObjectName(QStringLiteral("PasswordDialog"));
    dialog.setWindowTitle(QStringLiteral("Enter password"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    // After a wrong password, a line saying so comes above the same table prompt.
    const QString wrong =
        Again ? QStringLiteral("That password is not right. / Lösenordet stämmer inte.\n") : QString();
    dialog.setLabelText(wrong + QStringLiteral("Table '%1' is protected by a password.\n"
                                               "Tabellen '%1' är skyddad med ett lösenord.")
                                    .arg(EscapedText(FileName)));
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancel / Avbryt"));
    // Cancel or closing the dialog gives no value; OK returns the typed text, which may be empty.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}
