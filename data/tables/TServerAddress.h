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
    // True when Value is meant as an address rather than a folder: it starts with
    // postgresql: or postgres: in any letter case, or with another scheme and a slash
    // (https:/...), perhaps after white space. Such a value never names a folder.
    static bool LooksLikeAddress(const QString& Value);

    // Parses Uri. Throws TDatabaseError with a reason that never quotes what Text hides: a URI
    // that is no well-formed postgresql:// or postgres:// address (white space before
    // it, one slash, another scheme), that holds a password (as user information,
    // ?password= or ?sslpassword=), that is malformed (a bad %-escape, a port that is
    // no number) or whose values hold a ';' or a NUL.
    static TServerAddress Parse(const QString& Uri);
    // Parse for an address the user typed: the refusal is the whole message, "The
    // database address <Shown> cannot be used: <why>".
    static TServerAddress ParseGiven(const QString& Uri);

    // The URI as messages name the server: Shown, so its user information is *** too.
    QString Text() const;
    // The parameters for the client library, in the order given: key and value.
    QList<QPair<QString, QString>> Parameters() const;
    // The same as one connection string, each value quoted.
    QString ConnectionString() const;

    // Any text that may be or hold an address, as a message quotes it: WithoutSecrets,
    // then escaped as EscapedText escapes.
    static QString Shown(const QString& Value);
    // Text with every secret an address or a connection string can carry replaced by
    // ***: the whole user information of each address (up to the last '@' that a host
    // part follows; user:***@host would keep a user name that was a password typed in the
    // wrong place), and the value of every parameter whose name, %-escapes undone, holds
    // "password" in any letter case (?pass%77ord=***, sslpassword='***'). Inside an
    // address such a value runs to the next '&' or the end of the line, so a space or a
    // quote in it leaves nothing behind. A Text that is an address as a whole is taken as
    // one to its end, also with one slash or none after its scheme.
    static QString WithoutSecrets(const QString& Text);

private:
    QString FText;
    QList<QPair<QString, QString>> FParameters;
};
