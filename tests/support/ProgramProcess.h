// The real program as a separate process over a private home, under the regional
// settings a user has (LC_ALL, not only Qt's locale), driven from inside by the test
// driver plugin, and waited for until it has really ended.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "support/ViloTestSupport.h"

namespace ViloTest {

class TProgramProcess {
public:
    // A process of the program over Home under Locale ("sv_SE.UTF-8"), not yet started.
    TProgramProcess(const TTestHome& Home, const QString& Locale)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LANG", "LANGUAGE", "LC_NUMERIC", "LC_TIME"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("LC_ALL"), Locale);
        environment.insert(QStringLiteral("LANG"), Locale);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.ConfigDir());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), Home.DataDir());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FScriptDir.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(VILO_TEST_PLUGIN_PATH));
        environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("vilodriver"));
        environment.insert(QStringLiteral("VILO_DRIVER_SCRIPT"), FScriptDir.filePath(QStringLiteral("script")));
        // The driver is loaded after the sanitizer's runtime, which is then not first.
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        if (!asan.isEmpty())
            environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":verify_asan_link_order=0"));
        FProcess.setProcessEnvironment(environment);
        FProcess.setProgram(QStringLiteral(VILO_EXECUTABLE));
    }
    ~TProgramProcess()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    TProgramProcess(const TProgramProcess&) = delete;
    TProgramProcess& operator=(const TProgramProcess&) = delete;

    // Starts the program with Arguments; the driver runs Script (one step per line).
    bool Start(const QStringList& Script, const QStringList& Arguments = {})
    {
        QFile file(FScriptDir.filePath(QStringLiteral("script")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(Script.join(u'\n').toUtf8());
        file.close();
        FProcess.setArguments(Arguments);
        FProcess.start();
        return FProcess.waitForStarted(10000);
    }
    // Waits until the program writes Line on standard output; false after TimeoutMs.
    bool WaitForLine(const QString& Line, int TimeoutMs = 30000)
    {
        QDeadlineTimer deadline(TimeoutMs);
        while (!Output().contains(Line)) {
            if (deadline.hasExpired() || FProcess.state() == QProcess::NotRunning)
                return false;
            FProcess.waitForReadyRead(50);
        }
        return true;
    }
    // Waits for the process to end by itself; false when it still runs after TimeoutMs.
    bool WaitForEnd(int TimeoutMs = 30000) { return FProcess.waitForFinished(TimeoutMs); }
    // Exit code and whether the process ended normally (not by a signal).
    int ExitCode() const { return FProcess.exitCode(); }
    bool EndedNormally() const { return FProcess.exitStatus() == QProcess::NormalExit; }
    // Standard output so far, one entry per line.
    QStringList Output()
    {
        FOut += FProcess.readAllStandardOutput();
        return QString::fromUtf8(FOut).split(u'\n', Qt::SkipEmptyParts);
    }
    // The "Name=text" lines printed so far, as Name -> text.
    QString Printed(const QString& Name)
    {
        QString last;
        for (const QString& line : Output())
            if (line.startsWith(Name + u'='))
                last = line.mid(Name.size() + 1);
        return last;
    }
    // Standard error so far.
    QString Errors()
    {
        FErr += FProcess.readAllStandardError();
        return QString::fromUtf8(FErr);
    }
    // The program's own lines on standard error ("vilo: ..."), without the toolkit's notes.
    QStringList Messages()
    {
        QStringList lines;
        for (const QString& line : Errors().split(u'\n', Qt::SkipEmptyParts))
            if (line.startsWith(QLatin1String("vilo: ")))
                lines << line;
        return lines;
    }
    QProcess& Process() { return FProcess; }

private:
    QTemporaryDir FScriptDir;
    QProcess FProcess;
    QByteArray FOut;
    QByteArray FErr;
};

}  // namespace ViloTest
