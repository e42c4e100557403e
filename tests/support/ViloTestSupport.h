// Shared by the window tests: a private home for the tables, and an answerer that
// records and answers every modal box so that no test can hang on one.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <utility>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "data/tables/TAlias.h"
#include "support/TestHome.h"
#include "support/PlainConnection.h"
#include "ui/ProgramFont.h"
#include "chart/TChartModule.h"

namespace ViloTest {

#ifdef VILO_CHART_MODULE_FILE
// A test program runs from its own folder of the build tree: the chart module is taken from
// the build tree, set before anything can ask for it.
inline const bool ChartModuleFromBuildTree = (TChartModule::SetFilePath(QStringLiteral(VILO_CHART_MODULE_FILE)), true);
#endif

struct TBoxSeen {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;       // the buttons' texts, left to right as laid out
    bool HiddenInput = false;  // an input box whose typing is not shown (a password)
    QStringList Labels = {};   // a file dialog's labels ("Look in:"), without mnemonics
};

// The texts of Widgets as shown, left to right, without their mnemonics' ampersands.
template <typename TWidget>
QStringList ShownTexts(QList<TWidget*> Widgets)
{
    std::sort(Widgets.begin(), Widgets.end(), [](TWidget* a, TWidget* b) { return a->x() < b->x(); });
    QStringList texts;
    for (TWidget* widget : Widgets)
        if (!widget->isHidden() && !widget->text().isEmpty())
            texts << widget->text().remove(QLatin1Char('&'));
    return texts;
}

// Answers each modal box as it opens: message boxes with the queued button (OK or the
// box's default when nothing is queued), a file dialog with the queued file name (seen as
// "<file dialog>"), input boxes with the queued text, other modal windows by closing them.
class TBoxAnswerer : public QObject {
public:
    TBoxAnswerer()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    // The next boxes are answered with these buttons, in order.
    void Queue(QMessageBox::StandardButton button) { FAnswers << button; }
    // The next file dialogs are answered with these file names, in order; an empty name
    // cancels the dialog.
    void QueueFile(const QString& path) { FFiles << path; }
    // The next input boxes get these texts typed and OK pressed, in order; a null text
    // presses Cancel.
    void QueueText(const QString& text) { FTexts << text; }
    // Boxes seen since the last Take(), and forgets them.
    QList<TBoxSeen> Take() { return std::exchange(FSeen, {}); }
    QStringList TakeTexts()
    {
        QStringList texts;
        for (const TBoxSeen& box : Take())
            texts << box.Text;
        return texts;
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A box is answered once; a later box may reuse the same address.
        if (!modal || modal->property("viloAnswered").toBool())
            return;
        modal->setProperty("viloAnswered", true);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QList<QAbstractButton*> buttons = box->buttons();
            std::sort(buttons.begin(), buttons.end(),
                      [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
            QStringList texts;
            for (QAbstractButton* button : buttons)
                texts << button->text();
            FSeen << TBoxSeen{box->windowTitle(), box->text(), box->icon(), texts};
            QMessageBox::StandardButton answer = FAnswers.isEmpty() ? QMessageBox::Ok : FAnswers.takeFirst();
            QAbstractButton* button = box->button(answer);
            if (!button)
                button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
            QTimer::singleShot(0, button, [button] { button->click(); });
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !FFiles.isEmpty()) {
            FSeen << TBoxSeen{dialog->windowTitle(),
                              QStringLiteral("<file dialog>"),
                              QMessageBox::NoIcon,
                              ShownTexts(dialog->findChildren<QPushButton*>()),
                              false,
                              ShownTexts(dialog->findChildren<QLabel*>())};
            const QString file = FFiles.takeFirst();
            QTimer::singleShot(0, dialog, [dialog, file] {
                if (file.isEmpty()) {
                    dialog->reject();
                    return;
                }
                // Typed into the file name box, as a user does.
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(file);
                else
                    dialog->selectFile(file);
                static_cast<QDialog*>(dialog)->accept();  // as its Open or Save button does
            });
        } else if (auto* input = qobject_cast<QInputDialog*>(modal); input && !FTexts.isEmpty()) {
            FSeen << TBoxSeen{input->windowTitle(),
                              input->labelText(),
                              QMessageBox::NoIcon,
                              {},
                              input->textEchoMode() == QLineEdit::Password};
            const QString text = FTexts.takeFirst();
            QTimer::singleShot(0, input, [input, text] {
                if (text.isNull()) {
                    input->reject();
                } else {
                    input->setTextValue(text);
                    input->accept();
                }
            });
        } else {
            FSeen << TBoxSeen{
                modal->windowTitle(), QStringLiteral("<unexpected modal window>"), QMessageBox::NoIcon, {}};
            QTimer::singleShot(0, modal, [modal] { modal->close(); });
        }
    }

    QTimer FTimer;
    QList<QMessageBox::StandardButton> FAnswers;
    QStringList FFiles;
    QStringList FTexts;
    QList<TBoxSeen> FSeen;
};

// As root, file modes would not hold: the capabilities that override them go for the
// whole of the calling test program (call it first in main).
inline void DropFileModeOverride()
{
    if (::geteuid() != 0)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        qFatal("capget failed");
    const unsigned drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    data[0].effective &= ~drop;
    data[0].permitted &= ~drop;
    data[0].inheritable &= ~drop;
    if (::syscall(SYS_capset, &header, data) != 0)
        qFatal("capset failed");
}

// The program's font, so that layouts are checked as the user sees them.
inline void UseProgramFont()
{
    QApplication::setFont(ProgramFont());
}

}  // namespace ViloTest
