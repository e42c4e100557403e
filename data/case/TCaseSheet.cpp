/*
 * Builds the sheet a case prints as. CaseSheetOf pairs cleaned-up captions with the typed texts
 * and the tick answers, and adds the current row of each of the five tables. DesignSheet takes
 * such a sheet by value and replaces its verdict lines. It then appends the design window's own
 * settings and runs KeepUnitsTogether over the input captions and the row and column names. Call
 * CaseSheetOf first, then DesignSheet on its result.
 */
#include "data/case/TCaseSheet.h"

#include <QRegularExpression>

#include "data/case/TCaseCaptions.h"
#include "data/case/TCaseInputs.h"
#include "data/study/TDesignTexts.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableKind.h"
#include "data/tables/TTableSet.h"
#include "data/UnitText.h"

namespace {

// The caption as a line of a sheet: no colon, no line break.
QString Caption(const QString& text)
{
    // Plain spaces only: a caption's non-breaking space keeps its unit with it.
    static const QRegularExpression breaks(QStringLiteral("[ \\t\\n]+"));
    // Runs of space, tab or newline become one space, while U+00A0 is not in the class and
    // survives. For example, "Indoor\n temperature:" becomes "Indoor temperature:" and, after the
    // chop, "Indoor temperature".
    QString caption = QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    // Trimming again after the chop drops a space left before the colon, so "Width :" ends as
    // "Width".
    return caption.trimmed();
}

}  // namespace

TCaseSheetRow CurrentSheetRow(const TTable& Table, const QString& Caption)
{
    TCaseSheetRow row;
    row.Caption = Caption;
    // Field 0 is taken as the row's name; fields from 1 on become the name/text pairs in table
    // order.
    row.Name = Table.FieldText(0);
    for (int i = 1; i < Table.FieldCount(); ++i)
        row.Values.emplace_back(Table.FieldName(i), Table.FieldText(i));
    return row;
}

TCaseSheet CaseSheetOf(const TCaseCaptions& Captions, const TCaseInputs& Typed, const QString& Yes, const QString& No,
                       const TTableSet& Tables)
{
    TCaseSheet sheet;
    const TCaseCaptions& t = Captions;
    sheet.Inputs = {{Caption(t.IndoorTemp), Typed.IndoorTemp},
                    {Caption(t.MoistureSupplement), Typed.MoistureSupplement},
                    {Caption(t.Length), Typed.Length},
                    {Caption(t.Width), Typed.Width},
                    {Caption(t.ConcreteThickness), Typed.ConcreteThickness},
                    {Caption(t.InsulationThickness), Typed.InsulationThickness},
                    {Caption(t.FloorCheck), Typed.HasFloorCovering ? Yes : No},
                    {Caption(t.BarrierCheck), Typed.HasVapourBarrier ? Yes : No}};
    // Fixed order city, concrete, insulation, soil, floor, as the Rows member promises.
    sheet.Rows = {CurrentSheetRow(*Tables.Table(TTableKind::City), Caption(t.City)),
                  CurrentSheetRow(*Tables.Table(TTableKind::Concrete), Caption(t.Concrete)),
                  CurrentSheetRow(*Tables.Table(TTableKind::Insulation), Caption(t.Insulation)),
                  CurrentSheetRow(*Tables.Table(TTableKind::Soil), Caption(t.Soil)),
                  CurrentSheetRow(*Tables.Table(TTableKind::Floor), Caption(t.FloorConfig))};
    return sheet;
}

TCaseSheet DesignSheet(TCaseSheet Sheet, const TDesignTexts& Texts, const QStringList& Lines, int Variable,
                       const QString& From, const QString& To, const QString& CriticalRH)
{
    // Clears the lines so that they are replaced by Lines rather than appended after any already
    // in Sheet.
    Sheet.VerdictLines.clear();
    for (const QString& line : Lines)
        Sheet.VerdictLines << KeepUnitsTogether(line);
    // Unlike Caption above, this drops only one trailing colon and leaves whitespace and line
    // breaks alone.
    const auto caption = [](const QString& text) { return text.endsWith(QLatin1Char(':')) ? text.chopped(1) : text; };
    Sheet.Inputs.emplace_back(caption(Texts.VariableLabel), Texts.Variables.at(static_cast<std::size_t>(Variable)));
    // The range is shown as typed, joined by a spaced en dash, for example "0.05 – 0.30".
    Sheet.Inputs.emplace_back(Texts.RangeCaption, From + QString::fromUtf8(" \u2013 ") + To);
    // A blank or all-whitespace CriticalRH means there is no own value, and its line is left out.
    if (!CriticalRH.trimmed().isEmpty())
        Sheet.Inputs.emplace_back(caption(Texts.CriticalLabel), CriticalRH);
    // Table texts too ("Parkett 14 mm"): the page parts no number from its unit either.
    for (auto& [name, value] : Sheet.Inputs)
        name = KeepUnitsTogether(name);
    // Only names change here: row names and column names; the column texts in Values keep their
    // breaks as they are.
    for (TCaseSheetRow& row : Sheet.Rows) {
        row.Name = KeepUnitsTogether(row.Name);
        for (auto& [name, value] : row.Values)
            name = KeepUnitsTogether(name);
    }
    return Sheet;
}
