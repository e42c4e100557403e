/*
 * The English report page: the constructor gives the shared report base the English texts and the
 * chosen number style, names the form, and forwards the base's AfterPreview as
 * ShowCalculationWindow. Texts builds all captions, result labels, column names and the millimetre
 * grid once, on its first call, and every English page shares that one table.
 */
#include "report/Unit6.h"

TForm6::TForm6(TNumberStyle Style, QWidget* parent) : TReportForm(Texts(), Style, parent)
{
    setObjectName(QStringLiteral("Form6"));
    // Connected once per form, so each AfterPreview of this page emits ShowCalculationWindow once.
    connect(this, &TReportForm::AfterPreview, this, &TForm6::QuickRep1AfterPreview);
}

void TForm6::QuickRep1AfterPreview()
{
    // The page only signals; whatever is connected to ShowCalculationWindow shows and raises the
    // window.
    emit ShowCalculationWindow();
}

const TReportTexts& TForm6::Texts()
{
    // A function-local static, built on the first call and shared by the base initialiser and
    // every later caller. Designated initialisers must follow the member order of TReportTexts;
    // Language is left out, so it keeps its default. Each column's right edge overlaps the next
    // column's left edge by 0.2 to 0.3 mm (65.9 against 65.6, 97.6 against 97.4), and the second
    // and third body columns start 2.1 mm inside their columns (99.5 against 97.4).
    static const TReportTexts texts{
        .NameCaption = "Name:",
        .DateCaption = "Date:",
        .ProjectCaption = "Project:",
        .ContactCaption = "Contact Info:",
        .ResultsHeading = "Results",
        .FloorCaption = "Floor Construction",
        .ThicknessCaption = "Thickness (m)",
        .ConductivityCaption = "Thermal Conductivity",
        .PermeabilityCaption = "Permiability",
        .RValueNote = "(R-value)",
        .MoistureResistanceNote = "(Moisture resistance)",
        .ResultCaptions = {"Resistance (total):", "d (equivelent thickness):", "u0:", "Ground Temperature:",
                           "Ground moisture content:", "Temperature above concrete", "Delta T",
                           "Moisture content above concrete:", "RH above concrete/under the floor:",
                           "RH above concrete/under floor in July:"},
        .ResultsDoNotBelongNote =
            "Note: these results do not belong to the inputs above (changed after they were "
            "calculated).",
        .FloorColumn = "Floor construction",
        .FloorHeatResistanceColumn = "Total heat resistance",
        .FloorVapourResistanceColumn = "Tot water vapour resist.",
        .ConcreteColumn = "Concrete",
        .ConcreteConductivityColumn = "Thermal conductivity",
        .ConcretePermeabilityColumn = "Permeability",
        .InsulationColumn = "Insulation",
        .InsulationConductivityColumn = "Thermal conductivity",
        .InsulationPermeabilityColumn = "Permeability",
        .SoilColumn = "Soil",
        .SoilConductivityColumn = "Thermal Conductivity (uf)",
        .CityColumn = "City",
        .ColumnLeftMm = {0.0, 65.6, 97.4, 135.5},
        .ColumnRightMm = {65.9, 97.6, 135.7, 190.8},
        .ConductivityCaptionLeftMm = 99.5,
        .BodyLeftMm = {72.0, 99.5, 137.6},
        .RValueNoteLeftMm = 112.2,
        .MoistureResistanceNoteLeftMm = 154.5,
    };
    // The reference stays valid until the program ends.
    return texts;
}
