// Drives the real program from inside its own process, as a user would: loaded by Qt as
// a generic input plugin (QT_QPA_GENERIC_PLUGINS=vilodriver), it reads a script of
// steps from the file named by VILO_DRIVER_SCRIPT and runs them once the event loop
// runs. Tests start the program with it and read what it prints on standard output.
//
// Steps, one per line ("Window/Control" names objects; a bare "Window" the window):
//   wait Window              until that top-level window is shown
//   click Window/Control     a left click in the middle of the control
//   trigger Window/Action    a menu entry chosen
//   key Window/Control Key   a key press (a Qt::Key name without "Key_", e.g. Return)
//   type Window/Control Text replaces a text box's text by typing Text
//   keys Window/Control Text types Text into the control's focused child (a grid's cell)
//   print Window/Control     writes "Control=<text>" (a text box, a check box's state)
//   print Window             writes "Window=<its title>"
//   windows                  writes "windows=<the shown windows' names, sorted, comma-separated>"
//   answer Button            the next message box is answered with that standard button
//                            (Ok, Save, Discard, Cancel, Yes, No) after writing
//                            "box=<title>|<text>"; the script waits while a box is open
//   file Path                the next file dialog (open or save) is answered with Path after
//                            writing "file=<title>"
//   close Window             the window's close button (the platform's close request)
//   say Text                 writes Text, for a test that waits for a point in the script
//   sleep Milliseconds
// Any failure, and any modal box the script did not expect (no answer step before it),
// ends the process with 99 after writing "driver: ..." on standard error.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaEnum>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <utility>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& why)
{
    std::fprintf(stderr, "driver: %s\n", qUtf8Printable(why));
    std::fflush(stderr);
    ::_exit(99);
}

void Say(const QString& line)
{
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

// A window by its object name, or by its class name where it has none (the preview).
QWidget* TopLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName().isEmpty() && QLatin1String(w->metaObject()->className()) == name)
            return w;
    return nullptr;
}

QWidget* Find(const QString& path)
{
    const QString windowName = path.section(u'/', 0, 0);
    const QString controlName = path.section(u'/', 1);
    QWidget* window = TopLevel(windowName);
    if (!window)
        Fail(QStringLiteral("no window %1").arg(windowName));
    if (controlName.isEmpty())
        return window;
    auto* control = window->findChild<QWidget*>(controlName);
    if (!control)
        Fail(QStringLiteral("no control %1").arg(path));
    return control;
}

class TDriver : public QObject {
public:
    explicit TDriver(QStringList steps) : FSteps(std::move(steps))
    {
        // A box nobody asked for would hang the script: name it and stop.
        connect(&FWatch, &QTimer::timeout, this, [this] { WatchModal(); });
        FWatch.start(50);
        QTimer::singleShot(0, this, [this] { Step(); });
    }

private:
    void WatchModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->property("viloDriverAnswered").toBool())
            return;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !FFile.isEmpty()) {
            modal->setProperty("viloDriverAnswered", true);
            Say(QStringLiteral("file=%1").arg(dialog->windowTitle()));
            // The whole path typed into the name box, as a user may, and the dialog's own
            // Save or Open: its checks run (a missing file, a replaced one).
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name)
                Fail(QStringLiteral("the file dialog '%1' has no name box").arg(dialog->windowTitle()));
            name->setText(std::exchange(FFile, QString()));
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || FAnswer.isEmpty())
            Fail(QStringLiteral("unexpected modal window '%1': %2")
                     .arg(modal->windowTitle(), box ? box->text() : QString()));
        bool ok = false;
        const int value = QMetaEnum::fromType<QMessageBox::StandardButtons>().keyToValue(qPrintable(FAnswer), &ok);
        QAbstractButton* button = ok ? box->button(QMessageBox::StandardButton(value)) : nullptr;
        if (!button)
            Fail(QStringLiteral("the box '%1' has no button %2").arg(box->text(), FAnswer));
        FAnswer.clear();
        modal->setProperty("viloDriverAnswered", true);
        Say(QStringLiteral("box=%1|%2").arg(box->windowTitle(), QString(box->text()).replace(u'\n', u' ')));
        QTimer::singleShot(0, button, [button] { button->click(); });
    }

    // One step per turn of the event loop. The next step is queued before this one acts,
    // so a step that enters a nested loop (the preview's) does not stop the script.
    void Step()
    {
        while (FNext < FSteps.size() && (FSteps[FNext].isEmpty() || FSteps[FNext].startsWith(u'#')))
            ++FNext;
        if (FNext == FSteps.size()) {
            if (!FDone)
                Say(QStringLiteral("driver: done"));
            FDone = true;
            return;
        }
        // Nothing happens behind an open box: it is answered (or fails the script) first.
        // An answer is taken all the same: a box shown before the event loop runs (a
        // start-up error) is answered by the step that names it.
        if (QApplication::activeModalWidget() && !FSteps[FNext].startsWith(QLatin1String("answer "))) {
            QTimer::singleShot(10, this, [this] { Step(); });
            return;
        }
        const QString line = FSteps[FNext];
        const QString verb = line.section(u' ', 0, 0);
        const QString target = line.section(u' ', 1, 1);
        const QString rest = line.section(u' ', 2);
        if (verb == QLatin1String("wait")) {
            QWidget* w = TopLevel(target);
            if (!w || !w->isVisible()) {
                if (++FWaited > 3000)
                    Fail(QStringLiteral("timed out waiting for %1").arg(target));
                QTimer::singleShot(10, this, [this] { Step(); });
                return;
            }
        }
        FWaited = 0;
        ++FNext;
        QTimer::singleShot(verb == QLatin1String("sleep") ? target.toInt() : 0, this, [this] { Step(); });
        Act(verb, target, rest, line);
    }

    void Act(const QString& verb, const QString& target, const QString& rest, const QString& line)
    {
        if (verb == QLatin1String("wait") || verb == QLatin1String("sleep")) {
            return;
        } else if (verb == QLatin1String("click")) {
            QWidget* w = Find(target);
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        } else if (verb == QLatin1String("trigger")) {
            auto* action = Find(target.section(u'/', 0, 0))->findChild<QAction*>(target.section(u'/', 1));
            if (!action)
                Fail(QStringLiteral("no menu entry %1").arg(target));
            action->trigger();
        } else if (verb == QLatin1String("key")) {
            bool ok = false;
            const int key = QMetaEnum::fromType<Qt::Key>().keyToValue(qPrintable(QStringLiteral("Key_") + rest), &ok);
            if (!ok)
                Fail(QStringLiteral("no key %1").arg(rest));
            QWidget* w = Find(target);
            w->setFocus();
            QTest::keyClick(w, Qt::Key(key));
        } else if (verb == QLatin1String("keys")) {
            QWidget* w = Find(target);
            QTest::keyClicks(w->focusWidget() ? w->focusWidget() : w, rest);
        } else if (verb == QLatin1String("type")) {
            QWidget* w = Find(target);
            w->setFocus();
            QTest::keySequence(w, QKeySequence::SelectAll);
            QTest::keyClick(w, Qt::Key_Delete);
            QTest::keyClicks(w, rest);
        } else if (verb == QLatin1String("print")) {
            QWidget* w = Find(target);
            const QString name = target.section(u'/', -1);
            if (!target.contains(u'/'))
                Say(name + u'=' + w->windowTitle());
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                Say(name + u'=' + edit->text());
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                Say(name + u'=' + (button->isChecked() ? QStringLiteral("ticked") : QStringLiteral("clear")));
            else
                Fail(QStringLiteral("%1 has no text").arg(target));
        } else if (verb == QLatin1String("close")) {
            QWidget* w = Find(target);
            if (!w->windowHandle())
                Fail(QStringLiteral("%1 is not shown").arg(target));
            w->windowHandle()->close();
        } else if (verb == QLatin1String("windows")) {
            QStringList names;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !w->objectName().isEmpty())
                    names << w->objectName();
            names.sort();
            Say(QStringLiteral("windows=") + names.join(u','));
        } else if (verb == QLatin1String("answer")) {
            FAnswer = target;
        } else if (verb == QLatin1String("file")) {
            FFile = line.section(u' ', 1);
        } else if (verb == QLatin1String("say")) {
            Say(line.section(u' ', 1));
        } else {
            Fail(QStringLiteral("unknown step '%1'").arg(line));
        }
    }

    QStringList FSteps;
    QString FAnswer;  // the button for the next message box
    QString FFile;    // the path for the next file dialog
    int FNext = 0;
    int FWaited = 0;
    bool FDone = false;
    QTimer FWatch;
};

class TViloDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "driver.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        if (key.compare(QLatin1String("vilodriver"), Qt::CaseInsensitive) != 0)
            return nullptr;
        QFile script(qEnvironmentVariable("VILO_DRIVER_SCRIPT"));
        if (!script.open(QIODevice::ReadOnly | QIODevice::Text))
            Fail(QStringLiteral("cannot read the script '%1'").arg(script.fileName()));
        return new TDriver(QString::fromUtf8(script.readAll()).split(u'\n'));
    }
};

}  // namespace

#include "ViloDriverPlugin.moc"
