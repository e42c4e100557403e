// No secret of the address the alias names in vilo's start-up error, whichever way it
// was typed: the real program over a home whose engine settings point the alias there.
#include <QTest>

#include "support/ProgramProcess.h"
#include "support/SecretAddresses.h"
#include "support/TestHome.h"

using namespace ViloTest;

class TSecretsTest : public QObject {
    Q_OBJECT

private slots:
    void theStartUpErrorShowsNoSecret_data()
    {
        QTest::addColumn<QString>("uri");
        for (const TSecretAddress& address : SecretAddresses())
            QTest::newRow(address.Name) << address.Uri;
    }
    void theStartUpErrorShowsNoSecret()
    {
        QFETCH(QString, uri);
        TTestHome home(TTestHome::Empty);
        home.PointAlias(uri);
        TProgramProcess program(home, QStringLiteral("en_GB.UTF-8"));
        QVERIFY(program.Start({QStringLiteral("answer Ok")}));
        QVERIFY2(program.WaitForEnd(), qPrintable(program.Errors()));
        QVERIFY2(program.EndedNormally() && program.ExitCode() == 1, qPrintable(program.Errors()));
        const QString box = program.Printed(QStringLiteral("box"));
        QVERIFY2(box.startsWith(QLatin1String("Application Error|")), qPrintable(box + program.Errors()));
        QVERIFY2(box.contains(QLatin1String("database server")), qPrintable(box));
        QVERIFY2(!ShowsSecret(box) && !ShowsSecret(program.Errors()), qPrintable(box + program.Errors()));
    }
};

QTEST_MAIN(TSecretsTest)
#include "secrets_test.moc"
