#include "data/tables/TServerAddress.h"

#include "data/MessageText.h"
#include "data/tables/TDatabaseError.h"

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
    const QByteArray bytes = Part.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%')
            continue;
        if (i + 2 >= bytes.size() || !std::isxdigit(uchar(bytes[i + 1])) || !std::isxdigit(uchar(bytes[i + 2])))
            Refuse(QStringLiteral("the %1 holds a '%' that starts no %XX escape").arg(What));
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

void Add(QList<QPair<QString, QString>>& Parameters, const QString& Key, const QString& Value)
{
    // Qt's driver turns every ';' of its options into a space, and a NUL would end them.
    if (Value.contains(u';'))
        Refuse(
            QStringLiteral("the value of '%1' holds a ';', which the connection cannot pass on").arg(EscapedText(Key)));
    if (Value.contains(QChar(0)))
        Refuse(QStringLiteral("the value of '%1' holds a NUL character").arg(EscapedText(Key)));
    for (auto& parameter : Parameters) {
        if (parameter.first == Key) {
            parameter.second = Value;
            return;
        }
    }
    Parameters.append({Key, Value});
}

const QString kPasswordRefusal = QStringLiteral(
    "it holds a password; passwords are read only from the client library's password file "
    "(~/.pgpass) or service file, never from the alias");

// user:password@ inside an address, and name=value where the name holds "password".
const QRegularExpression kUserPassword(QStringLiteral("([^\\s:/?&=@'\"]+):[^\\s/@'\"]*@"));
const QRegularExpression kSecretParameter(
    QStringLiteral("(\\b\\w*password\\w*\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|\"[^\"]*\"?|[^\\s&'\"]*)"),
    QRegularExpression::CaseInsensitiveOption);

}  // namespace

bool TServerAddress::LooksLikeAddress(const QString& Value)
{
    qsizetype start = 0;
    while (start < Value.size() && Value[start].isSpace())
        ++start;
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):(/?)"));
    const QRegularExpressionMatch match = scheme.match(QStringView(Value).mid(start));
    if (!match.hasMatch())
        return false;
    const QString name = match.captured(1).toLower();
    return name == QLatin1String("postgresql") || name == QLatin1String("postgres") || !match.captured(2).isEmpty();
}

TServerAddress TServerAddress::Parse(const QString& Uri)
{
    if (!LooksLikeAddress(Uri))
        Refuse(QStringLiteral("it does not start with postgresql://"));
    if (Uri.front().isSpace())
        Refuse(QStringLiteral("it starts with white space; an address starts with postgresql://"));
    const qsizetype colon = Uri.indexOf(u':');
    const QString scheme = Uri.left(colon).toLower();
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres"))
        Refuse(QStringLiteral("only postgresql:// addresses name a database server, not %1: ones (a folder whose "
                              "name starts like an address is named with ./ before it)")
                   .arg(EscapedText(scheme)));
    if (Uri.mid(colon + 1, 2) != QLatin1String("//"))
        Refuse(QStringLiteral("%1: is not followed by two slashes, as in postgresql://host/dbname").arg(scheme));
    TServerAddress address;
    QString rest = Uri.mid(colon + 3);
    QString query;
    if (const qsizetype mark = rest.indexOf(u'?'); mark >= 0) {
        query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    // A password holding a '/' would otherwise be read as a host, a port and a path.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0 && rest.left(at).contains(u':'))
        Refuse(kPasswordRefusal);
    QString authority = rest;
    QString path;
    if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0) {
        authority = rest.left(slash);
        path = rest.mid(slash + 1);
    }
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        const QString user = authority.left(at);
        authority = authority.mid(at + 1);
        if (!user.isEmpty())
            Add(address.FParameters, QStringLiteral("user"), Decoded(user, QStringLiteral("user name")));
    }
    // host[:port] or several of them, separated by commas; [..] around an IPv6 address.
    QStringList hosts;
    QStringList ports;
    for (const QString& part : authority.split(u',', Qt::SkipEmptyParts)) {
        QString host = part;
        QString port;
        if (host.startsWith(u'[')) {
            const qsizetype close = host.indexOf(u']');
            if (close < 0)
                Refuse(QStringLiteral("an address in [ ] is not closed"));
            port = host.mid(close + 1);
            host = host.mid(1, close - 1);
            if (!port.isEmpty() && !port.startsWith(u':'))
                Refuse(QStringLiteral("an address in [ ] is followed by something other than a port"));
            port = port.mid(1);
        } else if (const qsizetype colon = host.indexOf(u':'); colon >= 0) {
            port = host.mid(colon + 1);
            host = host.left(colon);
        }
        bool isNumber = port.isEmpty();
        if (!port.isEmpty())
            port.toUShort(&isNumber);
        if (!isNumber)
            Refuse(QStringLiteral("the port '%1' is not a number from 1 to 65535").arg(EscapedText(port)));
        hosts << Decoded(host, QStringLiteral("host"));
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
        if (equals <= 0)
            Refuse(QStringLiteral("the parameter '%1' has no value").arg(EscapedText(pair.left(40))));
        const QString key = Decoded(pair.left(equals), QStringLiteral("parameter name"));
        if (key.contains(QLatin1String("password")))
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
    // A server that vanished from the network is noticed on an idle connection too,
    // within a minute; a socket on this machine ignores these.
    static const char* const keepAlives[][2] = {
        {"keepalives", "1"}, {"keepalives_idle", "30"}, {"keepalives_interval", "10"}, {"keepalives_count", "3"}};
    for (const auto& [key, value] : keepAlives)
        if (!given(key))
            address.FParameters.append({QLatin1String(key), QLatin1String(value)});
    address.FText = Shown(Uri);
    return address;
}

TServerAddress TServerAddress::ParseGiven(const QString& Uri)
{
    try {
        return Parse(Uri);
    } catch (const TDatabaseError& error) {
        Refuse(QStringLiteral("The database address '%1' cannot be used: %2").arg(Shown(Uri), error.Message()));
    }
}

QString TServerAddress::Text() const
{
    return FText;
}

QList<QPair<QString, QString>> TServerAddress::Parameters() const
{
    return FParameters;
}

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

QString TServerAddress::WithoutSecrets(const QString& Text)
{
    QString text = Text;
    // The user information of each scheme://: up to the last '@' before the query, so
    // that a password holding a '/' goes whole.
    for (qsizetype from = text.indexOf(QLatin1String("://")); from >= 0;
         from = text.indexOf(QLatin1String("://"), from + 3)) {
        const qsizetype start = from + 3;
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace() && text[end] != u'?' && text[end] != u'#' &&
               text[end] != u'\'' && text[end] != u'"')
            ++end;
        const qsizetype at = text.lastIndexOf(u'@', end - 1);
        if (at < start)
            continue;
        const qsizetype colon = text.indexOf(u':', start);
        if (colon >= 0 && colon < at)
            text.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
    }
    text.replace(kUserPassword, QStringLiteral("\\1:***@"));
    text.replace(kSecretParameter, QStringLiteral("\\1***"));
    return text;
}

QString TServerAddress::Shown(const QString& Value)
{
    return EscapedText(WithoutSecrets(Value));
}
