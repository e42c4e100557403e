#include "server/TDesignStudy.h"

#include <QJsonArray>

#include <algorithm>

#include "calc/design.h"
#include "calc/numtext.h"
#include "data/MessageText.h"
#include "data/TBatchCalculator.h"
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

// As the design window: at least 400 steps, each a step a person would pick.
constexpr int MinimumSweepSteps = 400;

const char* const kVariables[] = {"insulation_thickness", "concrete_thickness", "width", "indoor_temp",
                                  "moisture_supplement"};

// The calculation window's floor structure tick, which a sentence names.
QString FloorCheckText(TLanguage language)
{
    return language == TLanguage::Swedish ? QString::fromUtf8("Golvt\u00e4ckning ovan betong")
                                          : QStringLiteral("Floor Structure above the Concrete");
}

QString Decimals(float value, int decimals, char separator)
{
    return QString::fromStdString(FormatDecimals(value, decimals, separator));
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
    const QString floorName = EscapedText(QString::fromStdString(request.Names[4]));

    QStringList lines;
    std::optional<float> critical;
    QString source, noVerdict;
    if (!QString::fromStdString(request.CriticalRH).trimmed().isEmpty()) {
        try {
            const float own = ReadNumber(request.CriticalRH, separator);
            if (IsCriticalRHInRange(own))
                critical = own;
            else
                noVerdict = texts.OverrideRange;
        } catch (const std::exception& error) {
            noVerdict = texts.BadOverride.arg(ErrorBoxText(QString::fromUtf8(error.what())));
        }
        source = texts.OwnValue;
    } else {
        using enum TFloorCriticalRH::TNone;
        const TTable& floors = *Tables.Table(TTableKind::Floor);
        const int namePosition = floors.FieldIndex(NameFieldName(request.Language, TTableKind::Floor));
        int row = floor ? -1 : 0;
        for (int r = 0; floor && r < floors.RecordCount(); ++r)
            if (floors.CellText(r, namePosition) == QString::fromStdString(request.Names[4])) {
                row = r;
                break;
            }
        const TFloorCriticalRH table = ReadFloorCriticalRH(floors, row, floor, separator);
        source = texts.FromFloor.arg(floorName);
        if (table.Value && IsCriticalRHInRange(*table.Value))
            critical = table.Value;
        else if (table.Value)
            noVerdict = texts.BadCell.arg(floorName, texts.OverrideRange);
        else if (table.WhyNone == NoFloorStructure)
            noVerdict = texts.NoFloorTicked.arg(FloorCheckText(request.Language));
        else if (table.WhyNone == NoColumn)
            noVerdict = texts.NoColumn;
        else if (table.WhyNone == EmptyCell)
            noVerdict = texts.EmptyCell.arg(floorName);
        else
            noVerdict = texts.BadCell.arg(floorName, ErrorBoxText(table.CellError));
    }
    std::optional<TSlabResult> current;
    try {
        current = CalculateSlab(input);
    } catch (const FloatingPointError& fault) {
        lines << texts.CurrentFault.arg(ErrorBoxText(QString::fromUtf8(fault.what())));
    }
    if (!critical)
        lines << texts.NoVerdict.arg(noVerdict);
    else if (current)
        lines << VerdictSentence(texts, Judge(*current, *critical), source, separator) + QLatin1Char('.');

    QStringList headers{texts.Variables[index], texts.ConcreteTopColumn};
    if (floor)
        headers << texts.JulyColumn;
    if (critical)
        headers << texts.VerdictColumn;
    headers << texts.NoteColumn;

    QJsonArray points, tableRows;
    QJsonValue least;
    long double from = 0, to = 0;
    bool rangeRead = false;
    try {
        ReadNumber(fromText.toStdString(), separator);
        ReadNumber(toText.toStdString(), separator);
        from = ParseNumberText(fromText.toStdString(), separator).value_or(0);
        to = ParseNumberText(toText.toStdString(), separator).value_or(0);
        rangeRead = from < to;
        if (!rangeRead)
            lines << texts.EmptyRange;
    } catch (const std::exception& error) {
        lines << texts.BadRange.arg(ErrorBoxText(QString::fromUtf8(error.what())));
    }
    if (rangeRead) {
        const TSweepStep step = RoundSweepStep(from, to, MinimumSweepSteps);
        const std::vector<TSweepPoint> sweep = Sweep(input, variable, SweepValues(from, to, step));
        int gaps = 0;
        QString firstFault;
        for (const TSweepPoint& p : sweep) {
            QJsonArray cells{ShortNumberText(p.X, separator)};
            if (!p.ConcreteTopRH) {
                if (gaps++ == 0)
                    firstFault = QString::fromStdString(p.Fault);
                points.append(QJsonObject{{"x", p.X}, {"gap", QString::fromStdString(p.Fault)}});
                for (qsizetype c = 1; c + 1 < headers.size(); ++c)
                    cells.append(QString());
                cells.append(QString::fromStdString(p.Fault));
                tableRows.append(cells);
                continue;
            }
            points.append(QJsonObject{{"x", p.X},
                                      {"concrete_top_rh", *p.ConcreteTopRH},
                                      {"july_rh", p.JulyRH ? QJsonValue(*p.JulyRH) : QJsonValue()}});
            TSlabResult result;
            result.ConcreteTopRH = *p.ConcreteTopRH;
            result.JulyRH = p.JulyRH;
            const TVerdict verdict = Judge(result, critical.value_or(CondensationRH));
            cells.append(Decimals(*p.ConcreteTopRH, 4, separator));
            if (floor)
                cells.append(p.JulyRH ? Decimals(*p.JulyRH, 4, separator) : QString());
            if (critical)
                cells.append(verdict.Ok ? texts.OkWord : texts.NotOkWord);
            cells.append(verdict.Condensation ? texts.CondensationWord : QString());
            tableRows.append(cells);
        }
        if (gaps > 0)
            lines << texts.Gaps.arg(gaps).arg(ErrorBoxText(firstFault));
        if (variable == TSweepVariable::InsulationThickness && critical) {
            const TLeastThickness found = LeastInsulationThickness(input, *critical, sweep.front().X, sweep.back().X);
            const QString sentence =
                KeepUnitsTogether(LeastThicknessSentence(texts, found, ShortNumberText(sweep.front().X, separator),
                                                         ShortNumberText(sweep.back().X, separator), separator));
            lines << sentence;
            least = sentence;
        }
    }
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
