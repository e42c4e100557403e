/*
 * Answers a design-study request. StudyDesign checks the body's text members, then
 * FindServerDesign reads the case through the batch calculator, finds the floor row's critical RH
 * in the floor table and hands a TDesignQuestion to FindDesign, which sweeps the chosen variable.
 * StudyDesign then turns the findings into JSON: a chart point per sweep step (values or a gap
 * with its fault), a row of table cells per point, and the verdict and least-thickness lines with
 * their units kept together. A variable's position in kVariables is cast straight to
 * TSweepVariable, so the two orders must agree.
 */
#include "server/TDesignStudy.h"

#include <QJsonArray>

#include <algorithm>

#include "calc/design.h"
#include "calc/numtext.h"
#include "data/MessageText.h"
#include "data/case/TCaseCaptions.h"
#include "data/study/TBatchCalculator.h"
#include "data/study/TDesignFindings.h"
#include "data/study/TDesignTexts.h"
#include "data/TErrorGuard.h"
#include "data/study/TFloorCriticalRH.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableKind.h"
#include "data/tables/TTableSet.h"
#include "data/UnitText.h"
#include "server/TApiError.h"
#include "server/TRequestBody.h"

namespace {

// API names of the sweep variables; a name's position here is its TSweepVariable value, so
// "insulation_thickness" is 0 and "moisture_supplement" is 4.
const char* const kVariables[] = {"insulation_thickness", "concrete_thickness", "width", "indoor_temp",
                                  "moisture_supplement"};

// Returns the named member as text. A missing member or one of another JSON type throws TApiError
// 400 naming that member, so an absent "from" is refused rather than read as empty.
QString Text(const QJsonObject& body, const char* name)
{
    const QJsonValue value = body.value(QLatin1String(name));
    if (!value.isString())
        throw TApiError(400, QStringLiteral("The member '%1' must be a text").arg(QLatin1String(name)),
                        QString::fromLatin1(name));
    return value.toString();
}

// The index of a variable's API name; throws TApiError 400 for another name.
std::size_t DesignVariable(const QString& Name)
{
    const auto found = std::find_if(std::begin(kVariables), std::end(kVariables),
                                    [&](const char* name) { return Name == QLatin1String(name); });
    if (found == std::end(kVariables))
        throw TApiError(400, QStringLiteral("The member 'variable' must be one of the design window's variables"),
                        QStringLiteral("variable"));
    // The distance from the array's start is the index; e.g. "width" gives 2.
    return static_cast<std::size_t>(found - std::begin(kVariables));
}

}  // namespace

TServerDesign FindServerDesign(const TCalculateRequest& Request, const QString& Variable, const QString& From,
                               const QString& To, const QString& CriticalRH, const TNamedRows& Rows,
                               const TTableSet& Tables)
{
    TServerDesign design;
    // An unknown name throws here, before any calculation is run.
    design.Variable = DesignVariable(Variable);
    const char separator = Request.Separator;
    // Swedish gets the Swedish texts; any other language gets the English ones.
    design.Texts = Request.Language == TLanguage::Swedish ? &SwedishDesignTexts() : &EnglishDesignTexts();

    // The case read as Calculate reads it.
    TTypedCase typed = TypedCaseOf(Request);
    TCaseOutcome outcome;
    // A case the calculator cannot read leaves outcome.Input empty, and its error text becomes the
    // 422 message.
    TBatchCalculator(Rows, {separator, separator}).Calculate(typed, outcome);
    if (!outcome.Input)
        throw TApiError(422, QString::fromStdString(outcome.Error));
    design.Input = *outcome.Input;
    const bool floor = design.Input.HasFloorCovering;

    // The floor row's critical RH, read from the row the name picks (the first of that name).
    const TTable& floors = *Tables.Table(TTableKind::Floor);
    const int namePosition = floors.FieldIndex(NameFieldName(Request.Language, TTableKind::Floor));
    // Without a floor covering, no record is searched and row 0 is passed. With one, row stays -1
    // when no record carries the case's floor name, and that -1 goes on to ReadFloorCriticalRH.
    int row = floor ? -1 : 0;
    // The loop stops at the first match, so a name found in two records picks the earlier one.
    for (int r = 0; floor && r < floors.RecordCount(); ++r)
        if (floors.CellText(r, namePosition) == QString::fromStdString(Request.Names[4])) {
            row = r;
            break;
        }

    // Said in the design window's own words: the window and the service share them.
    TDesignQuestion question;
    question.Input = design.Input;
    question.FloorName = QString::fromStdString(Request.Names[4]);
    // The cell as the tables write it, whatever separator the request types with.
    question.FloorCriticalRH = ReadFloorCriticalRH(floors, row, floor, floors.NumberStyle().DecimalSeparator);
    question.OwnCriticalRH = CriticalRH;
    question.FloorCheckText = CaseCaptions(Request.Language).FloorCheck;
    // The index DesignVariable found becomes the enum value, which relies on kVariables being in
    // TSweepVariable order.
    question.Variable = static_cast<TSweepVariable>(design.Variable);
    question.From = From;
    question.To = To;
    question.Separator = separator;
    design.Findings = FindDesign(*design.Texts, question);
    return design;
}

QJsonObject StudyDesign(const QJsonObject& Body, const TNamedRows& Rows, const TTableSet& Tables)
{
    const TCalculateRequest request = ReadCalculateRequest(Body);
    const QString variableName = Text(Body, "variable");
    // Called only for its throw: an unknown variable is refused before "from" and "to" are
    // checked.
    DesignVariable(variableName);
    const QString fromText = Text(Body, "from");
    const QString toText = Text(Body, "to");
    // The case's own critical RH is the design's.
    const TServerDesign design = FindServerDesign(request, variableName, fromText, toText,
                                                  QString::fromStdString(request.CriticalRH), Rows, Tables);
    const std::size_t index = design.Variable;
    const TDesignTexts& texts = *design.Texts;
    const TDesignFindings& findings = design.Findings;
    const char separator = request.Separator;
    const std::optional<float> critical = findings.CriticalRH;

    QJsonArray points, tableRows;
    // Without sweep points, "points" and the table's rows both stay empty arrays.
    if (findings.Points) {
        const auto columns = static_cast<int>(findings.Headers.size());
        for (std::size_t r = 0; r < findings.Points->size(); ++r) {
            const TSweepPoint& p = (*findings.Points)[r];
            // A point with a concrete top RH gives x, concrete_top_rh and july_rh (null when
            // absent); a point without one gives x and its fault text as "gap".
            if (p.ConcreteTopRH)
                points.append(QJsonObject{{"x", p.X},
                                          {"concrete_top_rh", *p.ConcreteTopRH},
                                          {"july_rh", p.JulyRH ? QJsonValue(*p.JulyRH) : QJsonValue()}});
            else
                points.append(QJsonObject{{"x", p.X}, {"gap", QString::fromStdString(p.Fault)}});
            QJsonArray cells;
            // Each point gets one cell per header, so every table row has as many cells as there
            // are columns.
            for (int c = 0; c < columns; ++c)
                cells.append(PointCellText(findings, int(r), c, separator, texts));
            tableRows.append(cells);
        }
    }
    const QStringList& lines = findings.Lines;
    const QStringList& headers = findings.Headers;
    // An empty least-thickness line is sent as JSON null rather than as an empty string.
    const QJsonValue least =
        findings.LeastLine.isEmpty() ? QJsonValue() : QJsonValue(KeepUnitsTogether(findings.LeastLine));
    QJsonArray verdictLines;
    for (const QString& line : lines)
        verdictLines.append(KeepUnitsTogether(line));
    // x_label is taken from texts.Variables at the same index as the variable, so the label
    // matches the swept quantity.
    return {{"variable", variableName},
            {"x_label", KeepUnitsTogether(texts.Variables[index])},
            {"y_label", KeepUnitsTogether(texts.YTitle)},
            {"points", points},
            {"critical_rh", critical ? QJsonValue(*critical) : QJsonValue()},
            {"verdict_lines", verdictLines},
            {"least_thickness", least},
            {"table", QJsonObject{{"columns", QJsonArray::fromStringList(headers)}, {"rows", tableRows}}}};
}
