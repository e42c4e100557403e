#include "server/TDesignStudy.h"

#include <QJsonArray>

#include <algorithm>

#include "calc/design.h"
#include "calc/numtext.h"
#include "data/MessageText.h"
#include "data/TBatchCalculator.h"
#include "data/TDesignFindings.h"
#include "data/TDesignTexts.h"
#include "data/TErrorGuard.h"
#include "data/TFloorCriticalRH.h"
#include "data/TTable.h"
#include "data/TTableKind.h"
#include "data/TTableSet.h"
#include "data/UnitText.h"
#include "server/TApiError.h"
#include "server/TRequestBody.h"

namespace {

const char* const kVariables[] = {"insulation_thickness", "concrete_thickness", "width", "indoor_temp",
                                  "moisture_supplement"};

// The calculation window's floor structure tick, which a sentence names.
QString FloorCheckText(TLanguage language)
{
    return language == TLanguage::Swedish ? QString::fromUtf8("Golvt\u00e4ckning ovan betong")
                                          : QStringLiteral("Floor Structure above the Concrete");
}

QString Text(const QJsonObject& body, const char* name)
{
    const QJsonValue value = body.value(QLatin1String(name));
    if (!value.isString())
        throw TApiError(400, QStringLiteral("The member '%1' must be a text").arg(QLatin1String(name)),
                        QString::fromLatin1(name));
    return value.toString();
}

}  // namespace

QJsonObject StudyDesign(const QJsonObject& Body, const TNamedRows& Rows, const TTableSet& Tables)
{
    const TCalculateRequest request = ReadCalculateRequest(Body);
    const QString variableName = Text(Body, "variable");
    const auto found = std::find_if(std::begin(kVariables), std::end(kVariables),
                                    [&](const char* name) { return variableName == QLatin1String(name); });
    if (found == std::end(kVariables))
        throw TApiError(400, QStringLiteral("The member 'variable' must be one of the design window's variables"),
                        QStringLiteral("variable"));
    const auto index = static_cast<std::size_t>(found - std::begin(kVariables));
    const auto variable = static_cast<TSweepVariable>(index);
    const QString fromText = Text(Body, "from");
    const QString toText = Text(Body, "to");
    const char separator = request.Separator;
    const TDesignTexts& texts = request.Language == TLanguage::Swedish ? SwedishDesignTexts() : EnglishDesignTexts();

    // The case read as Calculate reads it; its own critical RH is the design's.
    TTypedCase typed;
    for (std::size_t i = 0; i < 5; ++i)
        typed.Names[i] = request.Names[i];
    for (std::size_t i = 0; i < 6; ++i)
        typed.Numbers[i] = request.Numbers[i];
    typed.Ticks = {request.FloorStructure ? "1" : "0", request.VapourBarrier ? "1" : "0"};
    TCaseOutcome outcome;
    TBatchCalculator(Rows, {separator, separator}).Calculate(typed, outcome);
    if (!outcome.Input)
        throw TApiError(422, QString::fromStdString(outcome.Error));
    const TSlabInput& input = *outcome.Input;
    const bool floor = input.HasFloorCovering;

    // The floor row's critical RH, read from the row the name picks (the first of that name).
    const TTable& floors = *Tables.Table(TTableKind::Floor);
    const int namePosition = floors.FieldIndex(NameFieldName(request.Language, TTableKind::Floor));
    int row = floor ? -1 : 0;
    for (int r = 0; floor && r < floors.RecordCount(); ++r)
        if (floors.CellText(r, namePosition) == QString::fromStdString(request.Names[4])) {
            row = r;
            break;
        }

    // Said in the design window's own words: the window and the service share them.
    TDesignQuestion question;
    question.Input = input;
    question.FloorName = QString::fromStdString(request.Names[4]);
    question.FloorCriticalRH = ReadFloorCriticalRH(floors, row, floor, separator);
    question.OwnCriticalRH = QString::fromStdString(request.CriticalRH);
    question.FloorCheckText = FloorCheckText(request.Language);
    question.Variable = variable;
    question.From = fromText;
    question.To = toText;
    question.Separator = separator;
    const TDesignFindings findings = FindDesign(texts, question);
    const std::optional<float> critical = findings.CriticalRH;

    QJsonArray points, tableRows;
    if (findings.Points) {
        const auto columns = static_cast<int>(findings.Headers.size());
        for (std::size_t r = 0; r < findings.Points->size(); ++r) {
            const TSweepPoint& p = (*findings.Points)[r];
            if (p.ConcreteTopRH)
                points.append(QJsonObject{{"x", p.X},
                                          {"concrete_top_rh", *p.ConcreteTopRH},
                                          {"july_rh", p.JulyRH ? QJsonValue(*p.JulyRH) : QJsonValue()}});
            else
                points.append(QJsonObject{{"x", p.X}, {"gap", QString::fromStdString(p.Fault)}});
            QJsonArray cells;
            for (int c = 0; c < columns; ++c)
                cells.append(PointCellText(findings, int(r), c, separator, texts));
            tableRows.append(cells);
        }
    }
    const QStringList& lines = findings.Lines;
    const QStringList& headers = findings.Headers;
    const QJsonValue least =
        findings.LeastLine.isEmpty() ? QJsonValue() : QJsonValue(KeepUnitsTogether(findings.LeastLine));
    QJsonArray verdictLines;
    for (const QString& line : lines)
        verdictLines.append(KeepUnitsTogether(line));
    return {{"variable", variableName},
            {"x_label", KeepUnitsTogether(texts.Variables[index])},
            {"y_label", KeepUnitsTogether(texts.YTitle)},
            {"points", points},
            {"critical_rh", critical ? QJsonValue(*critical) : QJsonValue()},
            {"verdict_lines", verdictLines},
            {"least_thickness", least},
            {"table", QJsonObject{{"columns", QJsonArray::fromStringList(headers)}, {"rows", tableRows}}}};
}
