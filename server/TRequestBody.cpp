/*
 * Turns a request body into a QJsonObject and then into a calculate request, refusing each fault
 * with a TApiError 400 whose message and field name the member by its API path. ReadJsonBody
 * checks in a fixed order: nesting on the raw bytes, then Qt's parse, then that the top level is
 * an object, then the strict faults, then over-long texts only when a long enough string was seen.
 * ReadCalculateRequest takes the members from that object through Required, Text and Flag.
 * TypedCaseOf copies the result into a TTypedCase.
 */
#include "server/TRequestBody.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include "calc/messagetext.h"
#include "data/MessageText.h"
#include "data/case/StrictJson.h"
#include "data/study/TBatchCalculator.h"
#include "server/TApiError.h"

namespace {

QString Member(const QString& path, const QString& name)
{
    // An empty path gives the bare name, so top-level members read "inputs" and nested ones read
    // "inputs.width".
    return path.isEmpty() ? name : path + QLatin1Char('.') + name;
}

// Nesting is counted on the bytes, before a parser recurses into them. Returns the most bytes
// any string takes as written: no string has more characters than that.
qsizetype CheckDepth(const QByteArray& body)
{
    int depth = 0;
    bool inString = false;
    qsizetype stringStart = 0, longest = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            // A backslash skips the byte after it, so an escaped quote does not end the string.
            // Brackets inside strings never reach the depth count.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                // The length is the number of bytes between the quotes as written, escapes
                // included, so it can only be too high. In {"ab":1} the string starts at byte 2
                // and closes at byte 4, giving 2.
                longest = qMax(longest, i - stringStart);
            }
        } else if (c == '"') {
            inString = true;
            stringStart = i + 1;
        } else if (c == '{' || c == '[') {
            // Throws on the first opening bracket that takes the depth past MaximumJsonDepth,
            // before Qt's parser ever recurses that deep.
            if (++depth > MaximumJsonDepth)
                throw TApiError(400, QStringLiteral("The JSON is nested deeper than %1 levels").arg(MaximumJsonDepth));
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    // When a string never closes, the whole body's size is returned, so the text walk in
    // ReadJsonBody still runs.
    return inString ? body.size() : longest;
}

qsizetype Characters(const QString& text)
{
    qsizetype count = 0;
    // Counts code points and not UTF-16 units: a surrogate pair counts once because its low half
    // is skipped, so "a" followed by an emoji is 3 units but 2 characters.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text[i].isLowSurrogate())
            ++count;
    return count;
}

void CheckTexts(const QJsonValue& value, const QString& path)
{
    const auto tooLong = [](const QString& member) {
        return TApiError(
            // A member's name is the client's text: escaped, so that the refusal stays one line.
            400,
            QStringLiteral("The member '%1' is longer than %2 characters")
                .arg(EscapedText(member))
                .arg(MaximumTextCharacters),
            member);
    };
    if (value.isString()) {
        if (Characters(value.toString()) > MaximumTextCharacters)
            throw tooLong(path);
    } else if (value.isArray()) {
        // Array elements get paths such as details.contact_lines[2].
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            CheckTexts(array[i], QStringLiteral("%1[%2]").arg(path).arg(i));
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString member = Member(path, it.key());
            // A name is checked before its value is walked. An over-long name is reported by its
            // first 40 characters plus "...", so that the message stays short.
            if (Characters(it.key()) > MaximumTextCharacters)
                throw tooLong(Member(path, it.key().left(40) + QStringLiteral("...")));
            CheckTexts(it.value(), member);
        }
    }
}

QJsonValue Required(const QJsonObject& object, const QString& path, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    // Only an absent member counts as missing. A null member passes here, and its type is left to
    // the caller.
    if (value.isUndefined())
        throw TApiError(400, QStringLiteral("The member '%1' is missing").arg(Member(path, QLatin1String(name))),
                        Member(path, QLatin1String(name)));
    return value;
}

[[noreturn]] void WrongType(const QString& member, const char* what)
{
    throw TApiError(400, QStringLiteral("The member '%1' must be %2").arg(member, QLatin1String(what)), member);
}

std::string Text(const QJsonObject& object, const QString& path, const char* name, bool nullable = false)
{
    const QJsonValue value = Required(object, path, name);
    // A null is accepted only where nullable is set, and it comes back as an empty string, the
    // same as an empty text.
    if (nullable && value.isNull())
        return {};
    if (!value.isString())
        WrongType(Member(path, QLatin1String(name)), nullable ? "a text or null" : "a text");
    return value.toString().toStdString();
}

bool Flag(const QJsonObject& object, const QString& path, const char* name)
{
    const QJsonValue value = Required(object, path, name);
    if (!value.isBool())
        WrongType(Member(path, QLatin1String(name)), "true or false");
    return value.toBool();
}

// The member a fault's steps lead to, as the API names members: inputs.width,
// details.contact_lines[2].
QString ApiPath(const std::vector<TJsonStep>& Steps)
{
    QString path;
    for (const TJsonStep& step : Steps)
        path = step.Index < 0 ? Member(path, step.Name) : QStringLiteral("%1[%2]").arg(path).arg(step.Index);
    return path;
}

// What JSON forbids or leaves open and Qt's reader lets through, refused as the case files
// refuse it: a duplicate would be taken silently, half a surrogate pair answered as '?'.
[[noreturn]] void RefuseStrictFault(const TJsonFault& Fault)
{
    const QString path = ApiPath(Fault.Path);
    const QString character = QString::fromStdString(MessageEscape(Fault.Character));
    std::optional<QString> field;
    // The field is left unset for a fault at the top level, where the path is empty.
    if (!path.isEmpty())
        field = path;
    if (Fault.Kind == TJsonFault::TKind::DuplicateName)
        throw TApiError(400, QStringLiteral("The member '%1' is given twice").arg(EscapedText(path)), field);
    const QString wrong = Fault.Kind == TJsonFault::TKind::LoneSurrogate
                              ? QStringLiteral("half of a surrogate pair (%1) without the other half").arg(character)
                              : QStringLiteral("a control character that is not escaped (%1)").arg(character);
    // InName tells a bad character in a member's value apart from one in a member's name. A name
    // at the top level has no path to report.
    if (!Fault.InName)
        throw TApiError(400, QStringLiteral("The member '%1' holds %2").arg(EscapedText(path), wrong), field);
    if (path.isEmpty())
        throw TApiError(400, QStringLiteral("A member name at the top level holds %1").arg(wrong));
    throw TApiError(400, QStringLiteral("A member name in '%1' holds %2").arg(EscapedText(path), wrong), field);
}

}  // namespace

QJsonObject ReadJsonBody(const QByteArray& Body)
{
    // Measured on the bytes before parsing, so that deep nesting is refused before Qt's reader
    // sees it.
    const qsizetype longestString = CheckDepth(Body);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Body, &error);
    if (error.error != QJsonParseError::NoError)
        throw TApiError(
            400, QStringLiteral("The body is not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        throw TApiError(400, QStringLiteral("The body is not a JSON object"));
    // Runs only after Qt has accepted the body as an object, so the strict faults are looked for
    // in well-formed JSON only.
    if (const std::optional<TJsonFault> fault = FindStrictJsonFault(Body))
        RefuseStrictFault(*fault);
    const QJsonObject object = document.object();
    // Only a string written that long can hold that many characters: the walk is for those.
    if (longestString > MaximumTextCharacters)
        CheckTexts(object, QString());
    return object;
}

TLanguage ReadLanguage(const QString& Text)
{
    // Unlike the language member of ReadCalculateRequest, an empty text is taken here and means
    // English.
    if (Text.isEmpty() || Text == QLatin1String("en"))
        return TLanguage::English;
    if (Text == QLatin1String("sv"))
        return TLanguage::Swedish;
    throw TApiError(400, QStringLiteral("The language must be \"en\" or \"sv\""), QStringLiteral("language"));
}

QString LanguageCode(TLanguage Language)
{
    return Language == TLanguage::Swedish ? QStringLiteral("sv") : QStringLiteral("en");
}

TCalculateRequest ReadCalculateRequest(const QJsonObject& Object, const QString& Path)
{
    TCalculateRequest request;
    const std::string language = Text(Object, Path, "language");
    // The match is exact: "EN", "en-GB" and an empty text are all refused.
    if (language != "en" && language != "sv")
        throw TApiError(
            400,
            QStringLiteral("The member '%1' must be \"en\" or \"sv\"").arg(Member(Path, QStringLiteral("language"))),
            Member(Path, QStringLiteral("language")));
    request.Language = language == "sv" ? TLanguage::Swedish : TLanguage::English;
    const std::string separator = Text(Object, Path, "decimal_separator");
    if (separator != "." && separator != ",")
        throw TApiError(400,
                        QStringLiteral("The member '%1' must be \".\" or \",\"")
                            .arg(Member(Path, QStringLiteral("decimal_separator"))),
                        Member(Path, QStringLiteral("decimal_separator")));
    // Safe to index, since the text was just checked to be exactly "." or ",".
    request.Separator = separator[0];

    const QString inputsPath = Member(Path, QStringLiteral("inputs"));
    const QJsonValue inputs = Required(Object, Path, "inputs");
    if (!inputs.isObject())
        WrongType(inputsPath, "an object");
    for (std::size_t i = 0; i < NumberColumnNames.size(); ++i)
        request.Numbers[i] = Text(inputs.toObject(), inputsPath, NumberColumnNames[i]);

    request.FloorStructure = Flag(Object, Path, "floor_structure");
    request.VapourBarrier = Flag(Object, Path, "vapour_barrier");
    for (std::size_t i = 0; i < NameColumnNames.size(); ++i)
        request.Names[i] = Text(Object, Path, NameColumnNames[i], i == 4);
    // The critical RH member is optional: it is read only when it is present, and it may then be
    // null.
    if (Object.contains(QLatin1String(CriticalRHColumnName)))
        request.CriticalRH = Text(Object, Path, CriticalRHColumnName, true);
    return request;
}

TTypedCase TypedCaseOf(const TCalculateRequest& Request)
{
    TTypedCase typed;
    // Copies the first five names and the first six numbers. The ticks become the texts "1" or
    // "0", floor structure first and vapour barrier second.
    for (std::size_t i = 0; i < 5; ++i)
        typed.Names[i] = Request.Names[i];
    for (std::size_t i = 0; i < 6; ++i)
        typed.Numbers[i] = Request.Numbers[i];
    typed.Ticks = {Request.FloorStructure ? "1" : "0", Request.VapourBarrier ? "1" : "0"};
    return typed;
}
