// Checks an answer against the service's OpenAPI document: the operation of its path and
// method, the response of its status, the media type and the body against the schema.
// The validator knows the part of JSON Schema the document uses: type, nullable,
// required, properties, additionalProperties: false, items, enum, oneOf and local $ref.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace OpenApi {

// Loads the OpenAPI document once, from the path the build gives as VILO_OPENAPI_FILE. The
// function-local static is filled on the first call, and every later Resolve and Check reads that
// same object.
inline const QJsonObject& Document()
{
    static const QJsonObject document = [] {
        QFile file(QStringLiteral(VILO_OPENAPI_FILE));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return document;
}

// Follows $ref until the schema has none. mid(2) drops the leading "#/" of a local reference, and
// each segment after it is looked up in turn from the document root, so
// "#/components/schemas/Error" walks components, then schemas, then Error. A segment that is not
// there gives an empty object, which has no $ref and so ends the loop.
inline QJsonObject Resolve(QJsonObject Schema)
{
    while (Schema.contains(QLatin1String("$ref"))) {
        const QStringList parts = Schema.value(QLatin1String("$ref")).toString().mid(2).split(QLatin1Char('/'));
        QJsonValue at = Document();
        for (const QString& part : parts)
            at = at.toObject().value(part);
        Schema = at.toObject();
    }
    return Schema;
}

// Empty when Value fits Schema, else where and why not.
inline QString Validate(const QJsonValue& Value, const QJsonObject& Given, const QString& At = QStringLiteral("$"))
{
    // Resolving first means nullable, oneOf and type are read from the schema a reference points
    // at, not from the wrapper that holds the $ref.
    const QJsonObject schema = Resolve(Given);
    // Null passes at once only where the schema says nullable: true; otherwise it goes through the
    // same checks as any other value.
    if (Value.isNull() && schema.value(QLatin1String("nullable")).toBool())
        return {};
    // Every option is tried, and exactly one must fit. Zero fits fail, and so do two. The message
    // gives the count and the problem of the last option only, so a value fitting options 1 and 3
    // of three reads "$ fits 2 of oneOf ()".
    if (schema.contains(QLatin1String("oneOf"))) {
        int fits = 0;
        QString last;
        for (const QJsonValue& option : schema.value(QLatin1String("oneOf")).toArray()) {
            const QString problem = Validate(Value, option.toObject(), At);
            fits += problem.isEmpty() ? 1 : 0;
            last = problem;
        }
        // A schema with oneOf returns here, so a type, properties or enum beside the oneOf is
        // never checked.
        return fits == 1 ? QString() : QStringLiteral("%1 fits %2 of oneOf (%3)").arg(At).arg(fits).arg(last);
    }
    // Without a type this is empty, no branch below matches, and only enum can refuse the value.
    const QString type = schema.value(QLatin1String("type")).toString();
    const auto wrong = [&] { return QStringLiteral("%1 is not of type %2").arg(At, type); };
    if (type == QLatin1String("object")) {
        if (!Value.isObject())
            return wrong();
        const QJsonObject object = Value.toObject();
        // Required members are checked before any member's own schema, so a missing member is
        // reported ahead of a wrong one.
        for (const QJsonValue& name : schema.value(QLatin1String("required")).toArray())
            if (!object.contains(name.toString()))
                return QStringLiteral("%1 lacks %2").arg(At, name.toString());
        const QJsonObject properties = schema.value(QLatin1String("properties")).toObject();
        // Members are walked in QJsonObject's sorted key order, and the first problem ends the
        // walk. The path grows with each level, e.g. "$.results.concrete_top_rh".
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (properties.contains(it.key())) {
                const QString problem =
                    Validate(it.value(), properties.value(it.key()).toObject(), At + '.' + it.key());
                if (!problem.isEmpty())
                    return problem;
            } else if (schema.value(QLatin1String("additionalProperties")) == QJsonValue(false)) {
                return QStringLiteral("%1 has %2, which the document does not name").arg(At, it.key());
            }
        }
    } else if (type == QLatin1String("array")) {
        if (!Value.isArray())
            return wrong();
        const QJsonArray array = Value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // Each element is named by its index, as in "$.points[3]". An empty array always
            // passes, and without items every element meets an empty schema that accepts it.
            const QString problem = Validate(array[i], schema.value(QLatin1String("items")).toObject(),
                                             QStringLiteral("%1[%2]").arg(At).arg(i));
            if (!problem.isEmpty())
                return problem;
        }
    } else if (type == QLatin1String("string")) {
        if (!Value.isString())
            return wrong();
    } else if (type == QLatin1String("number")) {
        // Qt holds every JSON number as a double, so isDouble is the whole number check.
        if (!Value.isDouble())
            return wrong();
    } else if (type == QLatin1String("integer")) {
        // An integer is a number that survives a round trip through qint64: 3.0 passes, while 3.5
        // becomes 3 and then 3.0 ≠ 3.5, so it fails.
        if (!Value.isDouble() || Value.toDouble() != double(qint64(Value.toDouble())))
            return wrong();
    } else if (type == QLatin1String("boolean")) {
        if (!Value.isBool())
            return wrong();
    }
    // The enum match is exact JSON equality, so the text "85" does not match the number 85.
    if (schema.contains(QLatin1String("enum")) && !schema.value(QLatin1String("enum")).toArray().contains(Value))
        return QStringLiteral("%1 is none of the enum's values").arg(At);
    return {};
}

// Empty when the answer fits the document; Status 0 (no answer) is not checked.
inline QString Check(const QByteArray& Method, const QByteArray& Target, int Status, const QByteArray& ContentType,
                     const QByteArray& Body)
{
    if (Status == 0)
        return {};
    // Only the path counts, so "/api/tables?language=en" looks up "/api/tables".
    const QString path = QUrl(QString::fromLatin1(Target)).path();
    const QJsonObject paths = Document().value(QLatin1String("paths")).toObject();
    // A path the document does not name answers as its catch-all does.
    const QJsonObject item = paths.value(paths.contains(path) ? path : QStringLiteral("/{other}")).toObject();
    // HEAD answers as its GET does, without the body.
    const bool head = Method == "HEAD";
    // An answer to HEAD must carry no body whatever the operation says.
    if (head && !Body.isEmpty())
        return QStringLiteral("a body in the answer to HEAD");
    // HEAD is looked up as get; other methods go by their lower-case name, as the document's keys
    // are written, so "POST" becomes "post".
    QJsonObject operation = item.value(head ? QStringLiteral("get") : QString::fromLatin1(Method).toLower()).toObject();
    // Other methods on a path are refused alike everywhere (405).
    if (operation.isEmpty())
        operation =
            paths.value(QStringLiteral("/{other}")).toObject().value(QLatin1String("x-other-methods")).toObject();
    if (operation.isEmpty())
        return QStringLiteral("no operation in the document");
    const QJsonObject responses = operation.value(QLatin1String("responses")).toObject();
    // Responses are looked up by the exact status text, e.g. "404"; no default entry or range such
    // as "4XX" is tried.
    const QString status = QString::number(Status);
    if (!responses.contains(status))
        return QStringLiteral("status %1 is not in the document").arg(Status);
    // A response may itself be a $ref, e.g. into the document's shared responses.
    const QJsonObject response = Resolve(responses.value(status).toObject());
    const QJsonObject content = response.value(QLatin1String("content")).toObject();
    // A response without content allows only an empty body.
    if (content.isEmpty())
        return Body.isEmpty() ? QString() : QStringLiteral("a body where the document has none");
    if (head && ContentType.isEmpty())
        return {};
    // Parameters after ';' are dropped, so "text/event-stream; charset=utf-8" is looked up as
    // "text/event-stream".
    const QString type = QString::fromLatin1(ContentType.split(';').value(0).trimmed());
    if (!content.contains(type))
        return QStringLiteral("media type '%1' is not in the document").arg(type);
    const QJsonObject schema = content.value(type).toObject().value(QLatin1String("schema")).toObject();
    // Only JSON bodies are checked against the schema. PDFs, event streams and the like pass once
    // their media type is named, and HEAD has no body to read.
    if (type != QLatin1String("application/json") || head)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Body, &error);
    // An empty body fails here too, since it is not JSON.
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("the body is not JSON");
    return Validate(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()), schema);
}

}  // namespace OpenApi
