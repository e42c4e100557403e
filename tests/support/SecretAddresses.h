// Database addresses that carry a secret in each way a user may type one, and how a
// message shows each. The unit test of the address and the tests of every program's
// messages run the same table. Each secret is a spelling of "hunter2"; nothing else
// in a message holds "hun" or "ter2".
#pragma once

#include <QList>
#include <QString>

namespace ViloTest {

struct TSecretAddress {
    const char* Name;
    QString Uri;
    QString Shown;  // as every message names it
};

// Port 1 on the loopback address: an address that is taken is refused at once when used.
inline const QList<TSecretAddress>& SecretAddresses()
{
    static const QList<TSecretAddress> addresses = {
        {"password as user information", "postgresql://u:hunter2@127.0.0.1:1/vilo",
         "postgresql://***@127.0.0.1:1/vilo"},
        {"a space in it", "postgresql://u:hun ter2@127.0.0.1:1/vilo", "postgresql://***@127.0.0.1:1/vilo"},
        {"a double quote in it", "postgresql://u:\"hunter2@127.0.0.1:1/vilo", "postgresql://***@127.0.0.1:1/vilo"},
        {"a single quote in it", "postgresql://u:hun'ter2@127.0.0.1:1/vilo", "postgresql://***@127.0.0.1:1/vilo"},
        {"at signs and slashes in it", "postgresql://u:hun@/ter2@127.0.0.1:1/vilo",
         "postgresql://***@127.0.0.1:1/vilo"},
        {"a question mark in it", "postgresql://u:hun?ter2=x@127.0.0.1:1/vilo", "postgresql://***@127.0.0.1:1/vilo"},
        {"a user name only", "postgresql://hunter2@127.0.0.1:1/vilo", "postgresql://***@127.0.0.1:1/vilo"},
        {"one slash", "POSTGRESQL:/u:hun ter2@127.0.0.1:1/vilo", "POSTGRESQL:/***@127.0.0.1:1/vilo"},
        {"a port that hides one", "postgresql://h:hunter2/vilo?x=1@127.0.0.1:1", "postgresql://***@127.0.0.1:1"},
        {"password parameter", "postgresql://127.0.0.1:1/vilo?password=hunter2",
         "postgresql://127.0.0.1:1/vilo?password=***"},
        {"name escaped", "postgresql://127.0.0.1:1/vilo?pass%77ord=hunter2",
         "postgresql://127.0.0.1:1/vilo?pass%77ord=***"},
        {"first letter escaped", "postgresql://127.0.0.1:1/vilo?%70assword=hunter2",
         "postgresql://127.0.0.1:1/vilo?%70assword=***"},
        {"key's password escaped", "postgresql://127.0.0.1:1/vilo?sslmode=require&ssl%70assword=hunter2",
         "postgresql://127.0.0.1:1/vilo?sslmode=require&ssl%70assword=***"},
        {"a NUL after the name", "postgresql://127.0.0.1:1/vilo?password%00=hunter2",
         "postgresql://127.0.0.1:1/vilo?password%00=***"},
        {"escaped twice", "postgresql://127.0.0.1:1/vilo?pass%2577ord=hunter2",
         "postgresql://127.0.0.1:1/vilo?pass%2577ord=***"},
        {"capitals, a space and a quote in the value",
         "postgresql://127.0.0.1:1/vilo?PassWord=hun ter'2&application_name=x",
         "postgresql://127.0.0.1:1/vilo?PassWord=***&application_name=x"},
    };
    return addresses;
}

// True when Text shows any piece of a secret of the table.
inline bool ShowsSecret(const QString& Text)
{
    return Text.contains(QLatin1String("hun"), Qt::CaseInsensitive) ||
           Text.contains(QLatin1String("ter2"), Qt::CaseInsensitive) ||
           Text.contains(QLatin1String("ter'2"), Qt::CaseInsensitive);
}

}  // namespace ViloTest
