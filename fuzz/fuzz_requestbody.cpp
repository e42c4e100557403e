// The service's request bodies from any bytes: JSON within the limits and a calculation
// case, its details and design settings read from it, or a refusal with a 4xx status and
// one line of text, never anything else; what is taken is within the limits.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "calc/messagetext.h"
#include "fuzz/FuzzCheck.h"
#include "server/TApiError.h"
#include "server/TCaseJson.h"
#include "server/TRequestBody.h"

namespace {

using vilo::fuzz::Require;

void RequireRefusal(const TApiError& error)
{
    Require(error.Status() >= 400 && error.Status() < 500, "a refusal is the client's error");
    const QString message = QString::fromUtf8(error.what());
    Require(!message.isEmpty(), "a refusal says why");
    for (const uint c : message.toUcs4())
        Require(c != '\n' && c != '\r', "a refusal is one line");
}

int Depth(const QJsonValue& value)
{
    int deepest = 0;
    if (value.isObject())
        for (const QJsonValue& member : value.toObject())
            deepest = qMax(deepest, Depth(member));
    else if (value.isArray())
        for (const QJsonValue& item : value.toArray())
            deepest = qMax(deepest, Depth(item));
    else
        return 0;
    return deepest + 1;
}

template <typename Read>
void Refused(const Read& read)
{
    try {
        read();
    } catch (const TApiError& error) {
        RequireRefusal(error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QJsonObject body;
    try {
        body = ReadJsonBody(bytes);
    } catch (const TApiError& error) {
        RequireRefusal(error);
        return 0;
    }
    Require(Depth(body) <= MaximumJsonDepth, "nothing nested deeper than the limit is taken");
    Refused([&] {
        const TCalculateRequest request = ReadCalculateRequest(body);
        for (const std::string& text : request.Numbers)
            Require(QString::fromStdString(text).size() <= 2 * MaximumTextCharacters, "no text beyond the limit");
    });
    Refused([&] { ReadCalculateRequest(body.value(QLatin1String("case")).toObject(), QStringLiteral("case")); });
    Refused([&] { ReadDetails(body.value(QLatin1String("details")).toObject(), QStringLiteral("details")); });
    Refused([&] {
        try {
            ReadDesign(body.value(QLatin1String("design")).toObject(), QStringLiteral("design"), '.');
        } catch (const TApiError& error) {
            // A number the rule cannot read is the case's error, as the window's.
            if (error.Status() == 422)
                return;
            throw;
        }
    });
    return 0;
}
