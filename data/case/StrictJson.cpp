#include "data/case/StrictJson.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Deeper than Qt's reader goes (1024); a deeper text was never accepted by it.
constexpr int MaximumDepth = 1100;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text of a string's bytes between its quotes, escapes and all, already checked.
QString DecodedText(const char* from, const char* to)
{
    QString text;
    const char* run = from;
    for (const char* at = from; at < to;) {
        if (*at != '\\') {
            ++at;
            continue;
        }
        text += QString::fromUtf8(run, at - run);
        const char escape = at[1];
        at += 2;
        if (escape == 'u' && to - at >= 4) {
            text += QChar(char16_t(QByteArray(at, 4).toUShort(nullptr, 16)));
            at += 4;
        } else {
            switch (escape) {
                case 'b':
                    text += u'\b';
                    break;
                case 'f':
                    text += u'\f';
                    break;
                case 'n':
                    text += u'\n';
                    break;
                case 'r':
                    text += u'\r';
                    break;
                case 't':
                    text += u'\t';
                    break;
                default:
                    text += QLatin1Char(escape);
                    break;
            }
        }
        run = at;
    }
    return text + QString::fromUtf8(run, to - run);
}

class TScanner {
public:
    explicit TScanner(const QByteArray& json) : FBegin(json.constData()), FAt(FBegin), FEnd(FBegin + json.size()) {}

    std::optional<TJsonFault> Scan()
    {
        Value(0);
        return FFault;
    }

private:
    void SkipSpace()
    {
        while (FAt < FEnd && IsSpace(*FAt))
            ++FAt;
    }

    // A step of the way, as the bytes say it: the name is decoded only for a fault.
    struct TRawStep {
        const char* Name = nullptr;  // between the quotes; none for an element
        const char* NameEnd = nullptr;
        qsizetype Index = -1;
    };

    void Fail(TJsonFault::TKind kind, const char* at, bool inName, char32_t character = 0)
    {
        std::vector<TJsonStep> path;
        path.reserve(FPath.size());
        for (const TRawStep& step : FPath)
            path.push_back({step.Name ? DecodedText(step.Name, step.NameEnd) : QString(), step.Index});
        FFault = TJsonFault{kind, at - FBegin, std::move(path), inName, character};
    }

    // The four hex digits at At as a number; -1 when they are not there.
    int Unit(const char* At) const
    {
        if (FEnd - At < 4)
            return -1;
        int unit = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = HexValue(At[k]);
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    // The string at FAt (its opening quote), decoded into Decoded when given. False when
    // it holds a control character or half a surrogate pair (a fault) or is not a string.
    bool String(QString* decoded, bool inName)
    {
        if (FAt >= FEnd || *FAt != '"')
            return false;
        ++FAt;
        const char* run = FAt;  // raw bytes not yet decoded
        const auto flush = [&] {
            if (decoded && FAt > run)
                *decoded += QString::fromUtf8(run, FAt - run);
        };
        while (FAt < FEnd) {
            const auto c = static_cast<unsigned char>(*FAt);
            if (c == '"') {
                flush();
                ++FAt;
                return true;
            }
            if (c < 0x20) {
                Fail(TJsonFault::TKind::ControlCharacter, FAt, inName, c);
                return false;
            }
            if (c != '\\') {
                ++FAt;
                continue;
            }
            flush();
            if (FEnd - FAt < 2)
                return false;
            const char escape = FAt[1];
            FAt += 2;
            if (escape == 'u') {
                const int unit = Unit(FAt);
                if (unit < 0)
                    return false;
                const char* at = FAt - 2;
                FAt += 4;
                // Half a pair is a fault unless its other half is escaped right after it.
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    Fail(TJsonFault::TKind::LoneSurrogate, at, inName, char32_t(unit));
                    return false;
                }
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    const int low = FEnd - FAt >= 6 && FAt[0] == '\\' && FAt[1] == 'u' ? Unit(FAt + 2) : -1;
                    if (low < 0xDC00 || low > 0xDFFF) {
                        Fail(TJsonFault::TKind::LoneSurrogate, at, inName, char32_t(unit));
                        return false;
                    }
                    FAt += 6;
                    if (decoded) {
                        *decoded += QChar(char16_t(unit));
                        *decoded += QChar(char16_t(low));
                    }
                } else if (decoded) {
                    *decoded += QChar(char16_t(unit));
                }
            } else if (decoded) {
                switch (escape) {
                    case 'b':
                        *decoded += u'\b';
                        break;
                    case 'f':
                        *decoded += u'\f';
                        break;
                    case 'n':
                        *decoded += u'\n';
                        break;
                    case 'r':
                        *decoded += u'\r';
                        break;
                    case 't':
                        *decoded += u'\t';
                        break;
                    default:
                        *decoded += QLatin1Char(escape);
                        break;
                }
            }
            run = FAt;
        }
        return false;
    }

    // The value at FAt and everything in it; false once a fault is found or the text is
    // not what Qt's reader accepted.
    bool Value(int depth)
    {
        SkipSpace();
        if (FAt >= FEnd || depth > MaximumDepth)
            return false;
        if (*FAt == '"')
            return String(nullptr, false);
        if (*FAt == '{')
            return Object(depth);
        if (*FAt == '[')
            return Array(depth);
        const char* start = FAt;
        while (FAt < FEnd && !IsSpace(*FAt) && *FAt != ',' && *FAt != ']' && *FAt != '}')
            ++FAt;
        return FAt > start;
    }

    enum class TNext { More, Closed, Fault };

    // Past the character at FAt when it is Wanted.
    bool Take(char Wanted)
    {
        SkipSpace();
        if (FAt >= FEnd || *FAt != Wanted)
            return false;
        ++FAt;
        return true;
    }

    // What follows a member or an element: a comma, the container's closer, or a fault.
    TNext Next(char Closer)
    {
        if (Take(','))
            return TNext::More;
        return Take(Closer) ? TNext::Closed : TNext::Fault;
    }

    bool Object(int depth)
    {
        ++FAt;
        if (Take('}'))
            return true;
        // The names seen, as UTF-8: most as written, a name with escapes decoded. A hash set
        // only for an object with many members.
        std::vector<std::string_view> names;
        names.reserve(16);
        std::deque<std::string> decodedNames;
        std::unordered_set<std::string_view> many;
        for (;;) {
            SkipSpace();
            const char* at = FAt;
            if (!String(nullptr, true))
                return false;
            const char* nameEnd = FAt - 1;
            std::string_view name(at + 1, std::size_t(nameEnd - at - 1));
            if (name.find('\\') != std::string_view::npos)
                name = decodedNames.emplace_back(DecodedText(at + 1, nameEnd).toStdString());
            FPath.push_back({at + 1, nameEnd, -1});
            bool seen = false;
            if (names.size() < 32) {
                for (std::string_view other : names)
                    seen = seen || other == name;
                names.push_back(name);
                if (names.size() == 32)
                    many.insert(names.begin(), names.end());
            } else {
                seen = !many.insert(name).second;
            }
            if (seen) {
                Fail(TJsonFault::TKind::DuplicateName, at, true);
                return false;
            }
            if (!Take(':'))
                return false;
            if (!Value(depth + 1))
                return false;
            FPath.pop_back();
            const TNext next = Next('}');
            if (next != TNext::More)
                return next == TNext::Closed;
        }
    }

    bool Array(int depth)
    {
        ++FAt;
        if (Take(']'))
            return true;
        for (qsizetype index = 0;; ++index) {
            FPath.push_back({nullptr, nullptr, index});
            if (!Value(depth + 1))
                return false;
            FPath.pop_back();
            const TNext next = Next(']');
            if (next != TNext::More)
                return next == TNext::Closed;
        }
    }

    const char* FBegin;
    const char* FAt;
    const char* FEnd;
    std::vector<TRawStep> FPath;
    std::optional<TJsonFault> FFault;
};

}  // namespace

std::optional<TJsonFault> FindStrictJsonFault(const QByteArray& Json)
{
    return TScanner(Json).Scan();
}
