// No secret of a database address on the standard error of vilo-calc or vilo-tables,
// whichever way it was typed and wherever the address is named: as the tables, as an
// option the program does not know, as a case file.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "CliTestSupport.h"
#include "support/SecretAddresses.h"

namespace {

const QByteArray Header = CliTest::InputColumns.join(QLatin1Char(',')).toUtf8() + '\n';

}  // namespace

class TSecretsTest : public QObject {
    Q_OBJECT

    QTemporaryDir FHome;  // no alias of the user's is read

private slots:
    void noProgramShowsASecret_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("shown");
        for (const ViloTest::TSecretAddress& address : ViloTest::SecretAddresses())
            QTest::newRow(address.Name) << address.Uri << address.Shown;
    }
    void noProgramShowsASecret()
    {
        QFETCH(QString, uri);
        QFETCH(QString, shown);
        const QList<QStringList> calcRuns = {
            {"--tables", uri}, {"--tables=" + uri}, {uri + QStringLiteral(".vilo")}, {uri}};
        for (const QStringList& arguments : calcRuns) {
            const CliTest::TRun run = CliTest::RunViloCalc(arguments, Header, FHome.path(), FHome.path());
            const QString what = arguments.join(u' ') + QStringLiteral(": ") + run.Err;
            QVERIFY2(run.ExitCode == 1, qPrintable(what));
            QVERIFY2(run.Err.startsWith(QLatin1String("vilo-calc: ")), qPrintable(what));
            QVERIFY2(!ViloTest::ShowsSecret(run.Err), qPrintable(what));
        }
        QVERIFY2(CliTest::RunViloCalc({"--tables", uri}, Header, FHome.path()).Err.contains(shown), qPrintable(shown));

        for (const QStringList& arguments :
             QList<QStringList>{{"copy", "--defaults", uri}, {"copy", uri, FHome.filePath("copy")}}) {
            QProcess tables;
            tables.setWorkingDirectory(FHome.path());
            tables.start(QStringLiteral(VILO_TABLES), arguments);
            QVERIFY(tables.waitForFinished(60000));
            const QString err = QString::fromUtf8(tables.readAllStandardError());
            const QString what = arguments.join(u' ') + QStringLiteral(": ") + err;
            QVERIFY2(tables.exitStatus() == QProcess::NormalExit && tables.exitCode() == 1, qPrintable(what));
            QVERIFY2(err.contains(shown), qPrintable(what));
            QVERIFY2(!ViloTest::ShowsSecret(err + QString::fromUtf8(tables.readAllStandardOutput())), qPrintable(what));
        }
    }
};

QTEST_GUILESS_MAIN(TSecretsTest)
#include "secrets_test.moc"
