#include "data/tables/TServerAddress.h"

#include "data/MessageText.h"
#include "data/tables/TDatabaseError.h"

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <vector>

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

// A part of a text by its positions, [From, To).
struct TSpan {
    qsizetype From = 0;
    qsizetype To = 0;
};

// Name with its %XX escapes undone, again while that changes it (%2577 is %77 once undone);
// a '%' that starts no escape stays as it is.
QString UndoneEscapes(QString Name)
{
    for (int round = 0; round < 4 && Name.contains(u'%'); ++round) {
        const QByteArray bytes = Name.toUtf8();
        QByteArray decoded;
        decoded.reserve(bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '%' && i + 2 < bytes.size() && std::isxdigit(uchar(bytes[i + 1])) &&
                std::isxdigit(uchar(bytes[i + 2]))) {
                decoded += char(QByteArray(bytes.constData() + i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else {
                decoded += bytes[i];
            }
        }
        if (decoded == bytes)
            break;
        Name = QString::fromUtf8(decoded);
    }
    return Name;
}

// The client library's password and sslpassword, and any other name that says it holds one.
bool IsSecretName(const QString& Name)
{
    return UndoneEscapes(Name).contains(QLatin1String("password"), Qt::CaseInsensitive);
}

bool IsHostCharacter(QChar c)
{
    return c.isLetterOrNumber() || QStringView(u".-_~%:[],").contains(c);
}

// The secrets of the address whose authority starts at From and which ends at End at the
// latest: its user information, and the value of each parameter named as a password.
std::vector<TSpan> AddressSecrets(const QString& Text, qsizetype From, qsizetype End)
{
    std::vector<TSpan> secrets;
    // The user information runs to the last '@' that a host part (or nothing of one, then
    // the path, the query, the end or a closing quote) follows: a password may hold '@', '/', '?', spaces
    // and quotes. Already shown as *** it is left, so that a later '@' takes nothing more.
    qsizetype hostStart = From;
    if (QStringView(Text).mid(From, 4) == u"***@") {
        hostStart = From + 4;
    } else {
        for (qsizetype at = End - 1; at >= From; --at) {
            if (Text[at] != u'@')
                continue;
            const QChar next = at + 1 < End ? Text[at + 1] : QChar(u'/');
            if (IsHostCharacter(next) || QStringView(u"/?#'\"").contains(next)) {
                if (at > From)
                    secrets.push_back({From, at});
                hostStart = at + 1;
                break;
            }
        }
    }
    const qsizetype mark = Text.indexOf(u'?', hostStart);
    if (mark < 0 || mark >= End)
        return secrets;
    for (qsizetype pair = mark + 1; pair < End;) {
        qsizetype next = Text.indexOf(u'&', pair);
        if (next < 0 || next > End)
            next = End;
        const qsizetype equals = Text.indexOf(u'=', pair);
        if (equals >= 0 && equals < next && IsSecretName(Text.mid(pair, equals - pair))) {
            // *** followed by what ends a value in a message: hidden already.
            const qsizetype value = equals + 1;
            const bool hidden =
                QStringView(Text).mid(value, 3) == u"***" &&
                (value + 3 == next || Text[value + 3].isSpace() || Text[value + 3] == u'\'' || Text[value + 3] == u'"');
            if (!hidden)
                secrets.push_back({value, next});
        }
        pair = next + 1;
    }
    return secrets;
}

// Text with each of Secrets (in order, apart) replaced by ***; Shift gets the change of length.
void Hide(QString& Text, const std::vector<TSpan>& Secrets, qsizetype* Shift = nullptr)
{
    for (auto secret = Secrets.rbegin(); secret != Secrets.rend(); ++secret) {
        Text.replace(secret->From, secret->To - secret->From, QStringLiteral("***"));
        if (Shift)
            *Shift += 3 - (secret->To - secret->From);
    }
}

// Where an address starts in a message: a scheme and ":/", a postgresql: or postgres:
// without one (the forms a refusal quotes), or a bare "://".
const QRegularExpression kAddressStart(
    QStringLiteral("(?<![A-Za-z0-9+.-])(?:[A-Za-z][A-Za-z0-9+.-]*:/|postgres(?:ql)?:)|://"),
    QRegularExpression::CaseInsensitiveOption);

// Where the address whose authority starts at From ends in a message: at the line's end,
// or where another address starts after a space, a quote or a bracket. Not at a space of
// its own: a password may hold one.
qsizetype AddressEnd(const QString& Text, qsizetype From)
{
    qsizetype end = From;
    while (end < Text.size() && Text[end] != u'\n' && Text[end] != u'\r')
        ++end;
    for (QRegularExpressionMatch next = kAddressStart.match(Text, From); next.hasMatch() && next.capturedStart() < end;
         next = kAddressStart.match(Text, next.capturedEnd())) {
        const qsizetype start = next.capturedStart();
        if (start == From)
            continue;
        const QChar before = Text[start - 1];
        if (before.isSpace() || before == u'\'' || before == u'"' || before == u'(' || before == u'<')
            return start;
    }
    return end;
}

// Past the slashes after the scheme's colon at Colon: where the authority starts.
qsizetype AuthorityStart(const QString& Text, qsizetype Colon)
{
    qsizetype from = Colon + 1;
    while (from < Text.size() && Text[from] == u'/')
        ++from;
    return from;
}

// Value, an address as a whole, with its secrets hidden: also with one slash or none.
QString AddressWithoutSecrets(const QString& Value)
{
    QString text = Value;
    const qsizetype colon = text.indexOf(u':');
    if (colon > 0)
        Hide(text, AddressSecrets(text, AuthorityStart(text, colon), text.size()));
    return text;
}

// A part of an address as a refusal quotes it: *** when any of it is hidden in Text().
class TQuoter {
public:
    TQuoter(const QString& Uri, std::vector<TSpan> Secrets) : FUri(Uri), FSecrets(std::move(Secrets)) {}
    QString operator()(qsizetype From, qsizetype Length, qsizetype Limit = 40) const
    {
        for (const TSpan& secret : FSecrets)
            if (From < secret.To && secret.From < From + Length)
                return QStringLiteral("***");
        return EscapedText(FUri.mid(From, std::min(Length, Limit)));
    }

private:
    const QString& FUri;
    std::vector<TSpan> FSecrets;
};

void Add(QList<QPair<QString, QString>>& Parameters, const QString& Key, const QString& ShownKey, const QString& Value)
{
    // Qt's driver turns every ';' of its options into a space, and a NUL would end them.
    if (Value.contains(u';'))
        Refuse(QStringLiteral("the value of '%1' holds a ';', which the connection cannot pass on").arg(ShownKey));
    if (Value.contains(QChar(0)))
        Refuse(QStringLiteral("the value of '%1' holds a NUL character").arg(ShownKey));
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

// user:password@ in a text that names no scheme (a driver's "anna:pw@nowhere").
const QRegularExpression kUserPassword(QStringLiteral("([^\\s:/?&=@'\"]+):[^\\s/@'\"]*@"));
// name=, the name perhaps with %-escapes; its value is looked at when the name is a password's.
const QRegularExpression kParameterName(QStringLiteral("(?<![\\w%])([\\w%]+)\\s*=\\s*"));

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
    // What a refusal quotes is never a part that Text hides.
    const TQuoter quoted(Uri, AddressSecrets(Uri, AuthorityStart(Uri, colon), Uri.size()));
    TServerAddress address;
    const qsizetype restStart = colon + 3;
    qsizetype restEnd = Uri.indexOf(u'?', restStart);
    if (restEnd < 0)
        restEnd = Uri.size();
    // A password holding a '/' would otherwise be read as a host, a port and a path; one
    // holding a '?' is what the client library reads as user information too.
    if (const qsizetype at = Uri.lastIndexOf(u'@', restEnd - 1);
        at >= restStart && QStringView(Uri).mid(restStart, at - restStart).contains(u':'))
        Refuse(kPasswordRefusal);
    if (const qsizetype at = Uri.indexOf(u'@', restStart); at >= 0) {
        const QStringView before = QStringView(Uri).mid(restStart, at - restStart);
        if (!before.contains(u'/') && before.contains(u':'))
            Refuse(kPasswordRefusal);
    }
    qsizetype authorityEnd = Uri.indexOf(u'/', restStart);
    if (authorityEnd < 0 || authorityEnd > restEnd)
        authorityEnd = restEnd;
    qsizetype authorityStart = restStart;
    if (const qsizetype at = Uri.lastIndexOf(u'@', authorityEnd - 1); at >= restStart) {
        if (at > restStart)
            Add(address.FParameters, QStringLiteral("user"), QStringLiteral("user"),
                Decoded(Uri.mid(restStart, at - restStart), QStringLiteral("user name")));
        authorityStart = at + 1;
    }
    // host[:port] or several of them, separated by commas; [..] around an IPv6 address.
    QStringList hosts;
    QStringList ports;
    for (qsizetype partStart = authorityStart; partStart < authorityEnd;) {
        qsizetype partEnd = Uri.indexOf(u',', partStart);
        if (partEnd < 0 || partEnd > authorityEnd)
            partEnd = authorityEnd;
        qsizetype hostStart = partStart;
        qsizetype hostEnd = partEnd;
        qsizetype portStart = partEnd;
        if (partEnd == partStart) {
            partStart = partEnd + 1;
            continue;
        }
        if (Uri[partStart] == u'[') {
            const qsizetype close = Uri.indexOf(u']', partStart);
            if (close < 0 || close >= partEnd)
                Refuse(QStringLiteral("an address in [ ] is not closed"));
            hostStart = partStart + 1;
            hostEnd = close;
            if (close + 1 < partEnd && Uri[close + 1] != u':')
                Refuse(QStringLiteral("an address in [ ] is followed by something other than a port"));
            portStart = std::min(close + 2, partEnd);
        } else if (const qsizetype portColon = Uri.indexOf(u':', partStart); portColon >= 0 && portColon < partEnd) {
            hostEnd = portColon;
            portStart = portColon + 1;
        }
        const QString port = Uri.mid(portStart, partEnd - portStart);
        bool isNumber = port.isEmpty();
        if (!port.isEmpty())
            port.toUShort(&isNumber);
        if (!isNumber)
            Refuse(QStringLiteral("the port '%1' is not a number from 1 to 65535")
                       .arg(quoted(portStart, partEnd - portStart, Uri.size())));
        hosts << Decoded(Uri.mid(hostStart, hostEnd - hostStart), QStringLiteral("host"));
        ports << port;
        partStart = partEnd + 1;
    }
    if (!hosts.isEmpty() && !hosts.join(QString()).isEmpty())
        Add(address.FParameters, QStringLiteral("host"), QStringLiteral("host"), hosts.join(u','));
    if (!ports.join(QString()).isEmpty())
        Add(address.FParameters, QStringLiteral("port"), QStringLiteral("port"), ports.join(u','));
    if (authorityEnd + 1 < restEnd)
        Add(address.FParameters, QStringLiteral("dbname"), QStringLiteral("dbname"),
            Decoded(Uri.mid(authorityEnd + 1, restEnd - authorityEnd - 1), QStringLiteral("database name")));
    for (qsizetype pair = restEnd + 1; pair < Uri.size();) {
        qsizetype next = Uri.indexOf(u'&', pair);
        if (next < 0)
            next = Uri.size();
        if (next == pair) {
            pair = next + 1;
            continue;
        }
        const qsizetype equals = Uri.indexOf(u'=', pair);
        if (equals < 0 || equals >= next || equals == pair)
            Refuse(QStringLiteral("the parameter '%1' has no value").arg(quoted(pair, next - pair)));
        const QString key = Decoded(Uri.mid(pair, equals - pair), QStringLiteral("parameter name"));
        if (IsSecretName(key))
            Refuse(kPasswordRefusal);
        static const QRegularExpression plainName(QStringLiteral("^[a-z_]+$"));
        const bool keyHidden = quoted(pair, equals - pair, Uri.size()) == QLatin1String("***");
        if (!plainName.match(key).hasMatch())
            Refuse(QStringLiteral("'%1' is not a connection parameter")
                       .arg(keyHidden ? QStringLiteral("***") : EscapedText(key.left(40))));
        const QString shownKey = keyHidden ? QStringLiteral("***") : key;
        Add(address.FParameters, key, shownKey,
            Decoded(Uri.mid(equals + 1, next - equals - 1), QStringLiteral("value of '%1'").arg(shownKey)));
        pair = next + 1;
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
    QString text = LooksLikeAddress(Text) ? AddressWithoutSecrets(Text) : Text;
    for (QRegularExpressionMatch address = kAddressStart.match(text); address.hasMatch();) {
        const qsizetype from = AuthorityStart(text, text.indexOf(u':', address.capturedStart()));
        Hide(text, AddressSecrets(text, from, AddressEnd(text, from)));
        address = kAddressStart.match(text, from);
    }
    text.replace(kUserPassword, QStringLiteral("\\1:***@"));
    // name=value and name='value' of connection strings and of whatever quotes one.
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch match = kParameterName.match(text, from);
        if (!match.hasMatch())
            break;
        from = match.capturedEnd();
        if (!IsSecretName(match.captured(1)))
            continue;
        qsizetype end = from;
        if (end < text.size() && text[end] == u'\'') {
            for (++end; end < text.size() && text[end] != u'\''; ++end)
                if (text[end] == u'\\')
                    ++end;
            end = std::min(end + 1, text.size());
        } else if (end < text.size() && text[end] == u'"') {
            end = text.indexOf(u'"', end + 1);
            end = end < 0 ? text.size() : end + 1;
        } else {
            while (end < text.size() && !text[end].isSpace() && text[end] != u'&' && text[end] != u'\'' &&
                   text[end] != u'"')
                ++end;
        }
        text.replace(from, end - from, QStringLiteral("***"));
        from += 3;
    }
    return text;
}

QString TServerAddress::Shown(const QString& Value)
{
    return EscapedText(WithoutSecrets(Value));
}
