#include "ui/TDesignCase.h"

#include <QRegularExpression>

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

}  // namespace

TDesignCase ReadDesignCase(const TCalcWindow& Window, const TDesignTexts& Texts)
{
    TDesignCase c;
    c.Input = Window.ReadSlabInput();
    const TCalcWindowTexts& t = Window.WindowTexts();
    const TCaseInputs typed = Window.Inputs();
    c.Inputs = {{Caption(t.IndoorTemp), typed.IndoorTemp},
                {Caption(t.MoistureSupplement), typed.MoistureSupplement},
                {Caption(t.Length), typed.Length},
                {Caption(t.Width), typed.Width},
                {Caption(t.ConcreteThickness), typed.ConcreteThickness},
                {Caption(t.InsulationThickness), typed.InsulationThickness},
                {Caption(t.FloorCheck), c.Input.HasFloorCovering ? Texts.Yes : Texts.No},
                {Caption(t.BarrierCheck), c.Input.HasVapourBarrier ? Texts.Yes : Texts.No}};

    const TTableSet* tables = Window.Tables();
    c.Rows = {CurrentSheetRow(*tables->Table(TTableKind::City), Caption(t.City)),
              CurrentSheetRow(*tables->Table(TTableKind::Concrete), Caption(t.Concrete)),
              CurrentSheetRow(*tables->Table(TTableKind::Insulation), Caption(t.Insulation)),
              CurrentSheetRow(*tables->Table(TTableKind::Soil), Caption(t.Soil)),
              CurrentSheetRow(*tables->Table(TTableKind::Floor), Caption(t.FloorConfig))};
    c.CityName = c.Rows[0].Name;
    c.FloorName = c.Rows[4].Name;
    const TTable* floors = tables->Table(TTableKind::Floor);
    c.TableCriticalRH =
        ReadFloorCriticalRH(*floors, floors->RecNo(), c.Input.HasFloorCovering, Window.NumberStyle().DecimalSeparator);
    return c;
}
