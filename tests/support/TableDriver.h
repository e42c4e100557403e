// Another program on the tables: the table driver (tests/data/table_driver.cpp) in its
// own process, driven a command at a time.
#pragma once

#include <QProcess>
#include <QString>

namespace ViloTest {

class TTableDriver {
public:
    // Starts the driver at Program.
    explicit TTableDriver(const QString& Program)
    {
        FProcess.start(Program, {});
        if (!FProcess.waitForStarted(10000))
            qFatal("the driver did not start: %s", qPrintable(FProcess.errorString()));
    }
    ~TTableDriver()
    {
        FProcess.write("quit\n");
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }
    TTableDriver(const TTableDriver&) = delete;
    TTableDriver& operator=(const TTableDriver&) = delete;

    // The answer line, without its end.
    QString Send(const QString& Command)
    {
        Start(Command);
        return Answer();
    }
    // Starts a command without waiting for its answer.
    void Start(const QString& Command) { FProcess.write(Command.toUtf8() + '\n'); }
    // The next answer line.
    QString Answer()
    {
        while (!FProcess.canReadLine())
            if (!FProcess.waitForReadyRead(30000))
                return QStringLiteral("no answer");
        return QString::fromUtf8(FProcess.readLine()).chopped(1);
    }

private:
    QProcess FProcess;
};

}  // namespace ViloTest
