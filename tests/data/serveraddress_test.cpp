// A PostgreSQL address taken apart into the client library's parameters (never a
// password), and every secret an address can carry kept out of what messages show.
#include "data/tables/TDatabaseError.h"
#include "data/tables/TServerAddress.h"

#include <QTest>

#include "support/SecretAddresses.h"

// Each row goes through TServerAddress's static Parse, ParseGiven, Shown and WithoutSecrets, or
// through ConnectionString and Text of a parsed address, and is checked against an expected
// string; a TDatabaseError thrown on the way becomes part of the outcome that is checked.
class TServerAddressTest : public QObject {
    Q_OBJECT

private slots:
    void connectionUris_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("parameters");  // the connection string, or the start of the refusal
        // The parameters that follow those taken from the address when the address sets none of
        // them itself, so most rows expect the address's own parameters and then this tail.
        const QString tail = QStringLiteral(
            " connect_timeout='10' application_name='vilo' keepalives='1' keepalives_idle='30' "
            "keepalives_interval='10' keepalives_count='3'");
        QTest::newRow("host and database") << "postgresql://db.office/vilo"
                                           << "host='db.office' dbname='vilo'" + tail;
        QTest::newRow("socket folder") << "postgresql:///vilo?host=/run/x"
                                       << "dbname='vilo' host='/run/x'" + tail;
        QTest::newRow("service") << "postgresql://?service=vilo"
                                 << "service='vilo'" + tail;
        QTest::newRow("user, port, escapes") << "postgres://anna@h:5433/vi%20lo"
                                             << "user='anna' host='h' port='5433' dbname='vi lo'" + tail;
        // The address's own connect_timeout='3' stands in the place of the tail's
        // connect_timeout='10'. The prefix compare checks only up to keepalives='1', so the rest
        // of the tail is not pinned here.
        QTest::newRow("IPv6 and own timeout") << "postgresql://[::1]:5433/vilo?connect_timeout=3"
                                              << "host='::1' port='5433' dbname='vilo' connect_timeout='3' "
                                                 "application_name='vilo' keepalives='1'";
        QTest::newRow("scheme in capitals") << "POSTGRESQL://db.office/vilo"
                                            << "host='db.office' dbname='vilo'" + tail;
        // In the value, a single quote and a backslash each get a backslash before them: the
        // address text it's\x gives dbname='it\'s\\x'.
        QTest::newRow("quotes quoted") << "postgresql://h/it's\\x"
                                       << "host='h' dbname='it\\'s\\\\x'" + tail;
        QTest::newRow("password as user information") << "postgresql://anna:pw123@h/vilo"
                                                      << "refused: it holds a password";
        QTest::newRow("password as a parameter") << "postgresql://h/vilo?password=pw123"
                                                 << "refused: it holds a password";
        QTest::newRow("password of the key") << "postgresql://h/vilo?sslpassword=pw123"
                                             << "refused: it holds a password";
        // The slash inside "pw/pw123" does not end the user information early, so the address is
        // still refused for its password and is not read as a path.
        QTest::newRow("password with a slash") << "postgresql://anna:pw/pw123@h/vilo"
                                               << "refused: it holds a password";
        QTest::newRow("one slash") << "postgresql:/anna:pw123@h/vilo"
                                   << "refused: postgresql: is not followed by two slashes";
        QTest::newRow("white space before it") << " postgresql://h/vilo"
                                               << "refused: it starts with white space";
        QTest::newRow("another scheme") << "mysql://anna:pw123@h/vilo"
                                        << "refused: only postgresql:// addresses name a database server, not mysql:";
        QTest::newRow("a NUL by escape") << "postgresql://h/vi%00lo"
                                         << "refused: the value of 'dbname' holds a NUL";
        QTest::newRow("port not a number") << "postgresql://h:54x/vilo"
                                           << "refused: the port '54x' is not a number";
        // Only the start of this refusal is pinned, because the comparison in connectionUris is
        // startsWith.
        QTest::newRow("a ';' in a value") << "postgresql://h/vilo?sslmode=a;b"
                                          << "refused: the value of 'sslmode'";
        QTest::newRow("a broken escape") << "postgresql://h/vi%zzlo"
                                         << "refused: the database name holds a '%'";
        QTest::newRow("a parameter that is none") << "postgresql://h/vilo?host x=1"
                                                  << "refused: 'host x' is not a connection parameter";
    }
    // Each outcome is either the connection string or "refused: " and the error's message, so one
    // startsWith check covers both kinds of row.
    void connectionUris()
    {
        QFETCH(QString, uri);
        QFETCH(QString, parameters);
        QString outcome;
        try {
            const TServerAddress address = TServerAddress::Parse(uri);
            outcome = address.ConnectionString();
            // What a parsed address shows of itself must equal what Shown makes of the same text.
            QCOMPARE(address.Text(), TServerAddress::Shown(uri));
        } catch (const TDatabaseError& error) {
            outcome = QStringLiteral("refused: ") + error.Message();
        }
        QVERIFY2(outcome.startsWith(parameters), qPrintable(outcome));
        // Holds for refusals too: a message that quotes a refused address must not carry the
        // password value pw123.
        QVERIFY2(!outcome.contains(QLatin1String("pw123")), qPrintable(outcome));
    }

    // Whatever a message quotes of an address or of the driver's text, without its secrets.
    void secretsLeaveMessages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // User information is hidden whole, name and password both, even under a scheme other than
        // postgresql.
        QTest::newRow("another scheme") << "mysql://root:pw123@db/x"
                                        << "mysql://***@db/x";
        // Parameter names are matched without regard to case (PassWord) and include sslpassword;
        // only their values become ***, and user=anna stays.
        QTest::newRow("parameters") << "postgresql://h/vilo?sslpassword=pw123&user=anna&PassWord=pw123"
                                    << "postgresql://h/vilo?sslpassword=***&user=anna&PassWord=***";
        // A quoted value, escaped quote included, is replaced quotes and all, and so is an
        // unquoted one written with spaces around the '='.
        QTest::newRow("connection string") << "host='h' password='pw\\'123' sslpassword = pw123 user='anna'"
                                           << "host='h' password=*** sslpassword = *** user='anna'";
        // In free text from the driver only the part after the colon of name:secret@ is hidden, so
        // "anna:" stays.
        QTest::newRow("driver's text") << "could not translate host name \"anna:pw123@nowhere\" to address"
                                       << "could not translate host name \"anna:***@nowhere\" to address";
        // A colon and an @ that do not form name:secret@ leave the text unchanged.
        QTest::newRow("nothing secret") << "Table 'City.db' in '/srv/a:b/tables', 12:30 @ home"
                                        << "Table 'City.db' in '/srv/a:b/tables', 12:30 @ home";
        // A newline is shown as the two characters backslash and n.
        QTest::newRow("escaped as messages quote") << "postgresql://h/\nvilo"
                                                   << "postgresql://h/\\nvilo";
    }
    void secretsLeaveMessages()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(TServerAddress::Shown(text), shown);
    }

    // Each way of typing a secret, shown without it: the address alone, the address as
    // parsed, and a message that quotes it as given.
    void secretsOfEveryForm_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("shown");
        // Each row's name, address and expected shown text come from ViloTest::SecretAddresses.
        for (const ViloTest::TSecretAddress& address : ViloTest::SecretAddresses())
            QTest::newRow(address.Name) << address.Uri << address.Shown;
    }
    void secretsOfEveryForm()
    {
        QFETCH(QString, uri);
        QFETCH(QString, shown);
        QCOMPARE(TServerAddress::Shown(uri), shown);
        // WithoutSecrets applied to the address alone must agree with Shown.
        QCOMPARE(TServerAddress::WithoutSecrets(uri), shown);
        try {
            // ParseGiven may accept or refuse. Either way the address appears only in its shown
            // form: as Text, or quoted at the start of the refusal message.
            const TServerAddress address = TServerAddress::ParseGiven(uri);
            QCOMPARE(address.Text(), shown);
        } catch (const TDatabaseError& error) {
            QVERIFY2(
                error.Message().startsWith(QStringLiteral("The database address '%1' cannot be used: ").arg(shown)),
                qPrintable(error.Message()));
            QVERIFY2(!ViloTest::ShowsSecret(error.Message()), qPrintable(error.Message()));
        }
        // The last guard over whole messages, where the address's end is not known.
        for (const QString& message :
             {QStringLiteral("unknown option '--tables=%1'"), QStringLiteral("cannot open '%1': No such file"),
              QStringLiteral("copy from %1 to postgresql://***@h/x failed"), QStringLiteral("%1\nnext line")}) {
            // The address is embedded inside an option, inside quotes, beside an address already
            // hidden, and before a newline, so its end is not marked; the secret must still be
            // gone and *** present.
            const QString clean = TServerAddress::WithoutSecrets(message.arg(uri));
            QVERIFY2(!ViloTest::ShowsSecret(clean), qPrintable(clean));
            QVERIFY2(clean.contains(QLatin1String("***")), qPrintable(clean));
        }
    }

    // What is no secret stays in the message as it was.
    void plainTextsStay_data()
    {
        QTest::addColumn<QString>("text");
        // An address without user information, and one already hidden, both stay exactly as
        // written.
        QTest::newRow("two addresses") << "from postgresql://h1/x to postgresql://***@h2/y: refused";
        // Values that are already *** are not hidden again, and anna@corp, with no colon before
        // its @, is no secret.
        QTest::newRow("hidden already") << "The database address 'postgresql://***@h/vilo?password=***' cannot be "
                                           "used: it holds a password (~/.pgpass) anna@corp";
        QTest::newRow("prose after a scheme")
            << "postgresql: is not followed by two slashes, as in postgresql://host/dbname";
        // The word password with no '=' and no value after it stays.
        QTest::newRow("a password named, no value") << "it holds a password; passwords are read only from a file";
    }
    void plainTextsStay()
    {
        QFETCH(QString, text);
        QCOMPARE(TServerAddress::WithoutSecrets(text), text);
    }
};

// Runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TServerAddressTest)
#include "serveraddress_test.moc"
