// Request bodies as the service takes them: JSON within the limits (nesting, text
// length), then the members of a calculation case, each checked for its type. Nothing
// here reads a table, so every parser can be fuzzed alone.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>
#include <string>

#include "data/TLanguage.h"
#include "data/study/TBatchCalculator.h"

// The limits of the contract.
inline constexpr qsizetype MaximumBodyBytes = 1024 * 1024;
inline constexpr int MaximumJsonDepth = 64;
inline constexpr qsizetype MaximumTextCharacters = 1000;

// Body as one JSON object within the limits, read as strictly as a case file. Throws
// TApiError 400: not JSON (with the offset), not an object, nested deeper than
// MaximumJsonDepth, a member name given twice in one object, a raw control character or
// half a surrogate pair in a string, or a text (member name or value) longer than
// MaximumTextCharacters; each but the first three names its member.
QJsonObject ReadJsonBody(const QByteArray& Body);

// A calculation case as the calculation window holds it: typed texts, ticks and picks.
struct TCalculateRequest {
    TLanguage Language = TLanguage::English;
    char Separator = '.';
    // In the order of NumberColumnNames: indoor temperature, moisture supplement, length,
    // width, concrete thickness, insulation thickness.
    std::array<std::string, 6> Numbers;
    bool FloorStructure = false;
    bool VapourBarrier = false;
    // In the order of NameColumnNames: city, concrete, insulation, soil, floor ("" for null).
    std::array<std::string, 5> Names;
    std::string CriticalRH;  // "" for none: the floor row's
};

// The calculate body Object (named Path in messages, "" at the top). Throws TApiError 400
// naming the member that is missing, of the wrong type or not one of the allowed values.
TCalculateRequest ReadCalculateRequest(const QJsonObject& Object, const QString& Path = QString());

// Request's names, numbers and ticks as vilo-calc's batch reads a row (no critical RH).
TTypedCase TypedCaseOf(const TCalculateRequest& Request);

// The language of a query's "language" value: "en" (also when empty) or "sv". Throws
// TApiError 400 for anything else.
TLanguage ReadLanguage(const QString& Text);

// The JSON name of Language ("en", "sv").
QString LanguageCode(TLanguage Language);
