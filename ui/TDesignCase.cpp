#include "ui/TDesignCase.h"

#include <QLineEdit>
#include <QRegularExpression>

#include "data/NumberText.h"
#include "data/TTable.h"
#include "data/TTableSet.h"
#include "ui/TCalcWindow.h"
#include "data/TDesignTexts.h"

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
    const TTable* floors = tables->Table(TTableKind::Floor);
    c.TableCriticalRH =
        ReadFloorCriticalRH(*floors, floors->RecNo(), c.Input.HasFloorCovering, LocaleDecimalSeparator());
    return c;
}
