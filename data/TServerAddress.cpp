#include "data/TServerAddress.h"

#include "data/MessageText.h"
#include "data/TDatabaseError.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cctype>

namespace {

[[noreturn]] void Refuse(const QString& Why)
{
    throw TDatabaseError(Why);
}

// %XX escapes undone; a '%' that starts no escape is refused.
QString Decoded(const QString& Part, const QString& What)
{
    // Checks the UTF-8 bytes, so that i+2 counts bytes. For example, "a%4" has its '%' at index 1,
    // and 1+2 = 3 is not below the size 3, so it is refused.
    const QByteArray bytes = Part.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%')
            continue;
        if (i + 2 >= bytes.size() || !std::isxdigit(uchar(bytes[i + 1])) || !std::isxdigit(uchar(bytes[i + 2])))
            Refuse(QStringLiteral("the %1 holds a '%' that starts no %XX escape").arg(What));
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// A repeated key overwrites the value in place. For example, "host:5433" followed by "?port=6000"
// leaves one port='6000' where the first port stood.
void Add(QList<QPair<QString, QString>>& Parameters, const QString& Key, const QString& Value)
{
    // Qt's driver turns every ';' of its options into a space.
    if (Value.contains(u';'))
        Refuse(
            QStringLiteral("the value of '%1' holds a ';', which the connection cannot pass on").arg(EscapedText(Key)));
    for (auto& parameter : Parameters) {
        if (parameter.first == Key) {
            parameter.second = Value;
            return;
        }
    }
    Parameters.append({Key, Value});
}

// Shared by the user-part check and the password query parameter, so both give the same reason.
const QString kPasswordRefusal = QStringLiteral(
    "it holds a password; passwords are read only from the client library's password file "
    "(~/.pgpass) or service file, never from the alias");

}  // namespace

bool TServerAddress::IsServerUri(const QString& Value)
{
    return Value.startsWith(QLatin1String("postgresql://")) || Value.startsWith(QLatin1String("postgres://"));
}

TServerAddress TServerAddress::Parse(const QString& Uri)
{
    if (!IsServerUri(Uri))
        Refuse(QStringLiteral("it does not start with postgresql://"));
    TServerAddress address;
    // IsServerUri guaranteed a "://" prefix, so indexOf finds it at the scheme's end.
    QString rest = Uri.mid(Uri.indexOf(QLatin1String("://")) + 3);
    QString query;
    // The query is cut off first, so a '/' or '@' inside a query value cannot shift the path or
    // user split.
    if (const qsizetype mark = rest.indexOf(u'?'); mark >= 0) {
        query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    QString authority = rest;
    QString path;
    if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0) {
        authority = rest.left(slash);
        path = rest.mid(slash + 1);
    }
    // The last '@' ends the user part, so an unescaped '@' before it stays inside the user name.
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        const QString user = authority.left(at);
        authority = authority.mid(at + 1);
        // Any ':' in the user part marks a password, even an empty one, and is refused.
        if (user.contains(u':'))
            Refuse(kPasswordRefusal);
        if (!user.isEmpty())
            Add(address.FParameters, QStringLiteral("user"), Decoded(user, QStringLiteral("user name")));
    }
    // host[:port] or several of them, separated by commas; [..] around an IPv6 address.
    QStringList hosts;
    QStringList ports;
    // SkipEmptyParts drops empty entries, so "a,,b" gives two hosts.
    for (const QString& part : authority.split(u',', Qt::SkipEmptyParts)) {
        QString host = part;
        QString port;
        if (host.startsWith(u'[')) {
            const qsizetype close = host.indexOf(u']');
            if (close < 0)
                Refuse(QStringLiteral("an address in [ ] is not closed"));
            port = host.mid(close + 1);
            // For example, "[::1]:5433" gives host "::1" and, after the ':' is dropped below, port
            // "5433".
            host = host.mid(1, close - 1);
            if (!port.isEmpty() && !port.startsWith(u':'))
                Refuse(QStringLiteral("an address in [ ] is followed by something other than a port"));
            port = port.mid(1);
        } else if (const qsizetype colon = host.indexOf(u':'); colon >= 0) {
            // Without brackets the first ':' splits host from port.
            port = host.mid(colon + 1);
            host = host.left(colon);
        }
        // An empty port is accepted; any other port must parse as an unsigned 16-bit number.
        bool isNumber = port.isEmpty();
        if (!port.isEmpty())
            port.toUShort(&isNumber);
        if (!isNumber)
            Refuse(QStringLiteral("the port '%1' is not a number from 1 to 65535").arg(EscapedText(port)));
        hosts << Decoded(host, QStringLiteral("host"));
        // Ports stay aligned with hosts, empty ones included. For example, "a:1,b" gives host
        // 'a,b' and port '1,'.
        ports << port;
    }
    if (!hosts.isEmpty() && !hosts.join(QString()).isEmpty())
        Add(address.FParameters, QStringLiteral("host"), hosts.join(u','));
    if (!ports.join(QString()).isEmpty())
        Add(address.FParameters, QStringLiteral("port"), ports.join(u','));
    if (!path.isEmpty())
        Add(address.FParameters, QStringLiteral("dbname"), Decoded(path, QStringLiteral("database name")));
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        // Refuses both a pair with no '=' and one with an empty name, such as "=x".
        if (equals <= 0)
            Refuse(QStringLiteral("the parameter '%1' has no value").arg(EscapedText(pair.left(40))));
        const QString key = Decoded(pair.left(equals), QStringLiteral("parameter name"));
        if (key == QLatin1String("password"))
            Refuse(kPasswordRefusal);
        static const QRegularExpression plainName(QStringLiteral("^[a-z_]+$"));
        if (!plainName.match(key).hasMatch())
            Refuse(QStringLiteral("'%1' is not a connection parameter").arg(EscapedText(key.left(40))));
        Add(address.FParameters, key, Decoded(pair.mid(equals + 1), QStringLiteral("value of '%1'").arg(key)));
    }
    // A server that does not answer must not hold the start for minutes.
    const auto given = [&](const char* key) {
        for (const auto& parameter : address.FParameters)
            if (parameter.first == QLatin1String(key))
                return true;
        return false;
    };
    if (!given("connect_timeout"))
        address.FParameters.append({QStringLiteral("connect_timeout"), QStringLiteral("10")});
    if (!given("application_name"))
        address.FParameters.append({QStringLiteral("application_name"), QStringLiteral("vilo")});
    // Parse refuses passwords, so this escaped URI cannot carry one into messages.
    address.FText = EscapedText(Uri);
    return address;
}

QString TServerAddress::Text() const
{
    return FText;
}

QList<QPair<QString, QString>> TServerAddress::Parameters() const
{
    return FParameters;
}

// Backslashes are doubled before quotes are escaped; in the other order, the backslash added
// before a quote would be doubled again. For example, a'b becomes key='a\'b'.
QString TServerAddress::ConnectionString() const
{
    QStringList parts;
    for (const auto& [key, value] : FParameters) {
        QString quoted = value;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        parts << key + QStringLiteral("='") + quoted + u'\'';
    }
    return parts.join(u' ');
}
