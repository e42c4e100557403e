// vilo-tables copy --replace killed at each of its steps, each time followed by a start of
// one of the programs that open the table folder (vilo-tables, vilo, vilo-calc): the folder
// then holds the old tables or the new ones, byte for byte, and nothing beside them.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "app/TViloApplication.h"
#include "support/TestProgram.h"
#include "support/ViloTestSupport.h"

using namespace ViloTest;

namespace {

// Every entry under Folder, hidden ones and those in subfolders too, a file with a hash of
// its bytes, so that anything left beside the tables shows.
QMap<QString, QByteArray> Contents(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        contents.insert(QDir(folder).relativeFilePath(path),
                        file.open(QIODevice::ReadOnly)
                            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                            : QByteArray("not a file"));
    }
    return contents;
}

// Makes Folder hold exactly the files of From.
void FillFrom(const QString& folder, const QString& from)
{
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QVERIFY(QFile::copy(QDir(from).filePath(name), QDir(folder).filePath(name)));
}

// Runs Program with Arguments and Input; the exit code, or -1 when it did not end by itself.
// StopAfter > 0 kills a copy after that step: then the signal's number.
int Run(const QString& program, const QStringList& arguments, int stopAfter = 0, const QByteArray& input = {},
        QString* errors = nullptr)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (stopAfter > 0)
        environment.insert(QStringLiteral("VILO_COPY_STOP_AFTER"), QString::number(stopAfter));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::CrashExit ? -process.exitCode() : process.exitCode();
}

enum class TOpener { Tables, Vilo, Calc };

}  // namespace

class TableCopyTest : public QObject {
    Q_OBJECT

private slots:
    void aKillAtEachStepOfAReplacementIsFollowedByOneWholeFolder()
    {
        // The old tables: the defaults as a first start writes them. The new ones: the same
        // rows under other row numbers, so every file differs.
        TTestHome old;
        const QString work = old.Root();
        const QString fresh = work + QStringLiteral("/new");
        QCOMPARE(Run(QStringLiteral(VILO_TABLES), {QStringLiteral("copy"), QStringLiteral("--defaults"), fresh}), 0);
        for (const QString& name : QDir(fresh).entryList(QDir::Files)) {
            TPlainConnection db(QDir(fresh).filePath(name));
            QVERIFY(db.Exec(QStringLiteral("UPDATE \"%1\" SET rowid = rowid + 1").arg(name.section(u'.', 0, 0))));
        }
        const QMap<QString, QByteArray> before = Contents(old.TablesDir());
        const QString whole = work + QStringLiteral("/whole");
        FillFrom(whole, old.TablesDir());
        QCOMPARE(Run(QStringLiteral(VILO_TABLES), {QStringLiteral("copy"), QStringLiteral("--replace"), fresh, whole}),
                 0);
        const QMap<QString, QByteArray> after = Contents(whole);
        QCOMPARE(after.keys(), before.keys());
        QCOMPARE(after.size(), 10);
        for (const QString& name : after.keys())
            QVERIFY2(after[name] != before[name], qPrintable(name));

        const QString csv = work + QStringLiteral("/case.csv");
        QFile input(csv);
        QVERIFY(input.open(QIODevice::WriteOnly));
        input.write(
            "city,concrete,insulation,soil,floor,indoor_temp,moisture_supplement,length,width,concrete_thickness,"
            "insulation_thickness,floor_structure,vapour_barrier\n"
            "Stockholm,Concrete w/c 0.40,EPS 80 (expanded polystyrene),Clay or silt,,20,4,15,10,0.1,0.1,0,0\n");
        input.close();

        int killed = 0;
        for (int step = 1;; ++step) {
            bool finished = false;
            for (const TOpener opener : {TOpener::Tables, TOpener::Vilo, TOpener::Calc}) {
                TTestProgram p(QLocale::c(), false);
                const QString folder = p.Home.TablesDir();
                FillFrom(folder, old.TablesDir());
                const int status = Run(QStringLiteral(VILO_TABLES),
                                       {QStringLiteral("copy"), QStringLiteral("--replace"), fresh, folder}, step);
                if (status == 0) {
                    // Past the last step the copy runs to its end.
                    QCOMPARE(Contents(folder), after);
                    finished = true;
                    break;
                }
                QCOMPARE(status, -int(SIGKILL));
                if (opener == TOpener::Tables)
                    ++killed;

                const QString where = QStringLiteral("step %1, opened by %2").arg(step).arg(int(opener));
                QString errors;
                switch (opener) {
                    case TOpener::Tables:
                        QVERIFY2(Run(QStringLiteral(VILO_TABLES),
                                     {QStringLiteral("copy"), folder, p.Home.Root() + QStringLiteral("/out")}, 0, {},
                                     &errors) == 0,
                                 qPrintable(where + u' ' + errors));
                        break;
                    case TOpener::Vilo: {
                        TBoxAnswerer boxes;
                        p.Start();
                        const QList<TBoxSeen> seen = boxes.Take();
                        QVERIFY2(seen.isEmpty(), qPrintable(where + u' ' + seen.value(0).Text));
                        p.App->EndProgram();
                        break;
                    }
                    case TOpener::Calc:
                        QVERIFY2(Run(QStringLiteral(VILO_CALC),
                                     {QStringLiteral("--tables"), folder, QStringLiteral("--language"),
                                      QStringLiteral("en"), csv},
                                     0, {}, &errors) == 0,
                                 qPrintable(where + u' ' + errors));
                        break;
                }
                const QMap<QString, QByteArray> found = Contents(folder);
                QVERIFY2(found == before || found == after, qPrintable(where + u' ' + found.keys().join(u',')));
            }
            if (finished)
                break;
        }
        // The journal, the temporary and the backup folder, ten tables written, the journal
        // marked complete, ten old tables moved aside, ten new ones put in place, the two
        // folders and the journal removed.
        QCOMPARE(killed, 3 + 10 + 1 + 10 + 10 + 3);
    }
};

int main(int argc, char** argv)
{
    DropFileModeOverride();
    QApplication app(argc, argv);
    TableCopyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tablecopy_test.moc"
