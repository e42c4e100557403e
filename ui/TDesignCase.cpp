#include "ui/TDesignCase.h"

#include <QLineEdit>
#include <QRegularExpression>

#include "calc/numtext.h"
#include "data/NumberText.h"
#include "data/TTable.h"
#include "data/TTableSet.h"
#include "ui/TCalcWindow.h"
#include "ui/TDesignTexts.h"

const QStringList& CriticalRHColumnNames()
{
    static const QStringList names = {QStringLiteral("Critical RH (%)"), QStringLiteral("Kritisk RF (%)")};
    return names;
}

namespace {

// The caption as a line of the report: no colon, no line break.
QString Caption(const QString& text)
{
    // Plain spaces only: a caption's non-breaking space keeps its unit with it.
    static const QRegularExpression breaks(QStringLiteral("[ \\t\\n]+"));
    QString caption = QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption.trimmed();
}

TDesignRow ReadRow(const TTable* Table, const QString& Caption)
{
    TDesignRow row;
    row.Caption = Caption;
    row.Name = Table->FieldText(0);
    for (int i = 1; i < Table->FieldCount(); ++i)
        row.Values.emplace_back(Table->FieldName(i), Table->FieldText(i));
    return row;
}

void ReadCriticalRH(TDesignCase& Case, const TTable* Floors)
{
    using enum TDesignCase::TNoCritical;
    if (!Case.Input.HasFloorCovering) {
        Case.WhyNone = NoFloorStructure;
        return;
    }
    int position = -1;
    for (const QString& name : CriticalRHColumnNames())
        if (position < 0)
            position = Floors->FieldIndex(name);
    if (position < 0) {
        Case.WhyNone = NoColumn;
        return;
    }
    const QString text = Floors->FieldText(position);
    if (text.trimmed().isEmpty()) {
        Case.WhyNone = EmptyCell;
        return;
    }
    try {
        Case.TableCriticalRH = ReadNumber(text.toStdString(), LocaleDecimalSeparator());
    } catch (const std::exception& error) {
        Case.WhyNone = BadCell;
        Case.CellError = QString::fromStdString(error.what());
    }
}

}  // namespace

TDesignCase ReadDesignCase(const TCalcWindow& Window, const TDesignTexts& Texts)
{
    TDesignCase c;
    c.Input = Window.ReadSlabInput();
    const TCalcWindowTexts& t = Window.WindowTexts();
    c.Inputs = {{Caption(t.IndoorTemp), Window.Edit1->text()},
                {Caption(t.MoistureSupplement), Window.Edit16->text()},
                {Caption(t.Length), Window.Edit3->text()},
                {Caption(t.Width), Window.Edit2->text()},
                {Caption(t.ConcreteThickness), Window.Edit5->text()},
                {Caption(t.InsulationThickness), Window.Edit4->text()},
                {Caption(t.FloorCheck), c.Input.HasFloorCovering ? Texts.Yes : Texts.No},
                {Caption(t.BarrierCheck), c.Input.HasVapourBarrier ? Texts.Yes : Texts.No}};

    const TTableSet* tables = Window.Tables();
    c.Rows = {ReadRow(tables->Table(TTableKind::City), Caption(t.City)),
              ReadRow(tables->Table(TTableKind::Concrete), Caption(t.Concrete)),
              ReadRow(tables->Table(TTableKind::Insulation), Caption(t.Insulation)),
              ReadRow(tables->Table(TTableKind::Soil), Caption(t.Soil)),
              ReadRow(tables->Table(TTableKind::Floor), Caption(t.FloorConfig))};
    c.CityName = c.Rows[0].Name;
    c.FloorName = c.Rows[4].Name;
    ReadCriticalRH(c, tables->Table(TTableKind::Floor));
    return c;
}
