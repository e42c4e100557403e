// A PostgreSQL database named by a connection URI (postgresql://host/dbname,
// postgresql:///dbname?host=/run/x, postgresql://?service=vilo), taken apart into the
// client library's connection parameters. A password is never taken from it: passwords
// come only from the client library's password and service files.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class TServerAddress {
public:
    // True when Value is meant as a server's URI (it starts with postgresql:// or postgres://).
    static bool IsServerUri(const QString& Value);

    // Parses Uri. Throws TDatabaseError with a reason that never quotes the URI's
    // password: a URI that holds a password, one that is malformed (a bad %-escape, a
    // port that is no number) or whose values hold a ';'.
    static TServerAddress Parse(const QString& Uri);

    // The URI as messages name the server (it holds no password: Parse refuses those).
    QString Text() const;
    // The parameters for the client library, in the order given: key and value.
    QList<QPair<QString, QString>> Parameters() const;
    // The same as one connection string, each value quoted.
    QString ConnectionString() const;

private:
    QString FText;
    QList<QPair<QString, QString>> FParameters;
};
