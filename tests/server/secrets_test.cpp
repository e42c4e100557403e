// No secret of a database address on vilo-server's standard error, whichever way it was
// typed: as the tables, or inside an option the program does not know.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/SecretAddresses.h"

class TServerSecretsTest : public QObject {
    Q_OBJECT

private slots:
    // One row per secret address: Uri is what is typed, and Shown is the text the error must show
    // in its place.
    void theServerShowsNoSecret_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("shown");
        for (const ViloTest::TSecretAddress& address : ViloTest::SecretAddresses())
            QTest::newRow(address.Name) << address.Uri << address.Shown;
    }
    void theServerShowsNoSecret()
    {
        QFETCH(QString, uri);
        QFETCH(QString, shown);
        // The temporary folder serves as XDG config and data home, so the server's settings and
        // data stay inside it.
        QTemporaryDir home;
        // The address is given two ways: as a separate --tables value with --listen, and alone
        // inside "--tables=".
        for (const QStringList& arguments :
             QList<QStringList>{{"--tables", uri, "--listen", "127.0.0.1:0"}, {"--tables=" + uri}}) {
            QProcess server;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
            server.setProcessEnvironment(environment);
            server.start(QStringLiteral(VILO_SERVER), arguments);
            QVERIFY(server.waitForFinished(60000));
            const QString err = QString::fromUtf8(server.readAllStandardError());
            const QString what = arguments.join(u' ') + QStringLiteral(": ") + err;
            // The server must end by itself with exit code 1; a crash or a timeout fails the row.
            QVERIFY2(server.exitStatus() == QProcess::NormalExit && server.exitCode() == 1, qPrintable(what));
            QVERIFY2(err.contains(QLatin1String("vilo-server: ")), qPrintable(what));
            QVERIFY2(!ViloTest::ShowsSecret(err), qPrintable(what));
            // Only the first argument list must show the Shown form; for the other, hiding the
            // secret is enough.
            if (arguments.size() > 1)
                QVERIFY2(err.contains(shown), qPrintable(what));
        }
    }
};

QTEST_GUILESS_MAIN(TServerSecretsTest)
#include "secrets_test.moc"
