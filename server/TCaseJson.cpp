/*
 * Converts a case's inputs, details and design settings into the JSON members the page uses, and
 * reads details and design settings back from JSON. The writers format each float with a point
 * through FormatFloatText. The readers go through Text, which treats an absent member (and, where
 * allowed, null) as an empty text and throws a 400 TApiError naming the dotted member path for any
 * other non-string. Numbers are parsed by ReadNumber in the caller's separator, and its exceptions
 * become 422 errors on the same path. The design variable is written and read by its position in
 * kVariables, so that array must keep TSweepVariable order.
 */
#include "server/TCaseJson.h"

#include <QJsonArray>

#include "calc/numtext.h"
#include "data/NumberText.h"
#include "data/study/TBatchCalculator.h"
#include "server/TApiError.h"

namespace {

// The design window's variables, in TSweepVariable order.
const char* const kVariables[] = {"insulation_thickness", "concrete_thickness", "width", "indoor_temp",
                                  "moisture_supplement"};

// Builds the dotted path used in error messages: path "design" and name "from" give "design.from".
QString Member(const QString& path, const char* name)
{
    return path + QLatin1Char('.') + QLatin1String(name);
}

// Every type mismatch ends here as a 400 whose text and member both carry the full path. It does
// not return.
[[noreturn]] void Wrong(const QString& member, const char* what)
{
    throw TApiError(400, QStringLiteral("The member '%1' must be %2").arg(member, QLatin1String(what)), member);
}

// An absent member and an empty text look alike to callers. Null is an empty text only when
// nullable; otherwise it is a wrong type.
QString Text(const QJsonObject& object, const QString& path, const char* name, bool nullable = false)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined() || (nullable && value.isNull()))
        return {};
    if (!value.isString())
        Wrong(Member(path, name), nullable ? "a text or null" : "a text");
    return value.toString();
}

// ReadNumber's message is passed on unchanged, with only the status and member added. The 422
// keeps a well-typed but unreadable text apart from the 400s of Wrong.
float Number(const QString& text, const QString& member, char separator)
{
    try {
        return ReadNumber(text.toStdString(), separator);
    } catch (const std::exception& e) {
        throw TApiError(422, QString::fromUtf8(e.what()), member);
    }
}

}  // namespace

QJsonObject CalculateBodyOf(const TCase& Case)
{
    // Same order as NumberColumnNames, because the loop pairs numbers[i] with
    // NumberColumnNames[i].
    const float numbers[] = {Case.IndoorTemp, Case.MoistureSupplement, Case.Length,
                             Case.Width,      Case.ConcreteThickness,  Case.InsulationThickness};
    QJsonObject inputs;
    for (std::size_t i = 0; i < NumberColumnNames.size(); ++i)
        inputs.insert(QLatin1String(NumberColumnNames[i]), FormatFloatText(numbers[i], '.'));
    // The body's own critical_rh is null, and its separator is fixed to a point to match the
    // formatted inputs.
    QJsonObject body{{QStringLiteral("language"), Case.Language == TLanguage::Swedish ? "sv" : "en"},
                     {QStringLiteral("decimal_separator"), "."},
                     {QStringLiteral("inputs"), inputs},
                     {QStringLiteral("floor_structure"), Case.HasFloorCovering},
                     {QStringLiteral("vapour_barrier"), Case.HasVapourBarrier},
                     {QStringLiteral("critical_rh"), QJsonValue()}};
    // TableNumber counts from one, hence the minus one. A missing floor pick is written as null,
    // while any other missing pick becomes an empty text.
    for (TTableKind kind : AllTableKinds) {
        const std::optional<TCasePick>& pick = Case.Pick(kind);
        const char* name = NameColumnNames[static_cast<std::size_t>(TableNumber(kind) - 1)];
        if (kind == TTableKind::Floor && !pick)
            body.insert(QLatin1String(name), QJsonValue());
        else
            body.insert(QLatin1String(name), pick ? pick->Name : QString());
    }
    return body;
}

QJsonObject DetailsJsonOf(const TCaseDetails& Details)
{
    return {{QStringLiteral("name"), Details.Name},
            {QStringLiteral("project"), Details.Project},
            {QStringLiteral("contact_lines"), QJsonArray::fromStringList(Details.ContactLines)}};
}

QJsonObject DesignJsonOf(const TCaseDesign& Design)
{
    // Design.Sweep indexes kVariables directly, which is why the array's order matters.
    return {{QStringLiteral("variable"), QLatin1String(kVariables[static_cast<std::size_t>(Design.Sweep)])},
            {QStringLiteral("from"), FormatFloatText(Design.From, '.')},
            {QStringLiteral("to"), FormatFloatText(Design.To, '.')},
            {QStringLiteral("critical_rh"),
             Design.CriticalRH ? QJsonValue(FormatFloatText(*Design.CriticalRH, '.')) : QJsonValue()},
            {QStringLiteral("include_in_report"), Design.IncludeInReport}};
}

TCaseDetails ReadDetails(const QJsonObject& Object, const QString& Path)
{
    TCaseDetails details;
    details.Name = Text(Object, Path, "name");
    details.Project = Text(Object, Path, "project");
    const QJsonValue lines = Object.value(QLatin1String("contact_lines"));
    // An absent or null contact_lines gives no lines. The first non-string element stops the read
    // with the whole member's path and no index.
    if (!lines.isUndefined() && !lines.isNull()) {
        if (!lines.isArray())
            Wrong(Member(Path, "contact_lines"), "a list of texts");
        for (const QJsonValue& line : lines.toArray()) {
            if (!line.isString())
                Wrong(Member(Path, "contact_lines"), "a list of texts");
            details.ContactLines << line.toString();
        }
    }
    return details;
}

TCaseDesign ReadDesign(const QJsonObject& Object, const QString& Path, char Separator)
{
    TCaseDesign design;
    const QString variable = Text(Object, Path, "variable");
    bool known = false;
    // Entries are distinct, so at most one matches. An absent variable reads as empty text and
    // fails as unknown.
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
        if (variable == QLatin1String(kVariables[i])) {
            design.Sweep = static_cast<TSweepVariable>(i);
            known = true;
        }
    }
    if (!known)
        Wrong(Member(Path, "variable"), "one of the design window's variables");
    design.From = Number(Text(Object, Path, "from"), Member(Path, "from"), Separator);
    design.To = Number(Text(Object, Path, "to"), Member(Path, "to"), Separator);
    // An empty box is no value of its own, as the window takes it.
    if (const QString critical = Text(Object, Path, "critical_rh", true); !critical.trimmed().isEmpty())
        design.CriticalRH = Number(critical, Member(Path, "critical_rh"), Separator);
    const QJsonValue include = Object.value(QLatin1String("include_in_report"));
    // Null is refused too, since it is neither undefined nor a bool.
    if (!include.isUndefined() && !include.isBool())
        Wrong(Member(Path, "include_in_report"), "true or false");
    // toBool(true) yields the default only when the member is absent, so a missing flag means the
    // design is included.
    design.IncludeInReport = include.toBool(true);
    return design;
}
