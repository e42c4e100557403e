/*
 * The Swedish report page: the constructor hands the shared report base the Swedish texts and the
 * number style and names the form, with no AfterPreview connection, so previewing this page emits
 * nothing of its own. Texts builds the Swedish captions, result labels, column names and grid
 * once, on its first call, and sets Language to Swedish explicitly.
 */
#include "report/Unit8.h"

TForm8::TForm8(TNumberStyle Style, QWidget* parent) : TReportForm(Texts(), Style, parent)
{
    setObjectName(QStringLiteral("Form8"));
}

const TReportTexts& TForm8::Texts()
{
    // Built once and shared, like the English table. The second column is narrower than the
    // English one (65.6 to 91.3 mm against 65.6 to 97.6 mm), so the later columns and both notes
    // sit further left. The body texts start 2.1 mm inside their columns (93.1 against 91.0, 133.3
    // against 131.2).
    static const TReportTexts texts{
        .NameCaption = "Nam:",
        .DateCaption = "Datum:",
        .ProjectCaption = "Projekt:",
        .ContactCaption = "Kontakt:",
        .ResultsHeading = "Resultat",
        .FloorCaption = "Golv Konstruktion",
        .ThicknessCaption = "Tjocklek (m)",
        .ConductivityCaption = "Värmeledningsförmåga",
        .PermeabilityCaption = "Ångpermeabilitet",
        .RValueNote = "(Värmemotstånd)",
        .MoistureResistanceNote = "(Ånggenomgångmotstånd)",
        .ResultCaptions = {"Värmemotstånd:", "Ekvivalent jordtjocklek:", "u0:", "Temperatur, isoleringens undersida:",
                           "Ånghalten i marken:", "Temperatur, överkant betong:", "Delta T",
                           "Ånghalt, överkant betong:", "RF, överkant betong:",
                           "RF, underkant av golvtäckning i juli:"},
        .ResultsDoNotBelongNote = "Obs! Resultaten hör inte till indata ovan (ändrade efter beräkningen).",
        .FloorColumn = "Golv",
        .FloorHeatResistanceColumn = "Total Värmemotstånd",
        .FloorVapourResistanceColumn = "Tot Ånggenomgåndsmotstånd",
        .ConcreteColumn = "Betong",
        .ConcreteConductivityColumn = "Värmeledningsförmåga",
        .ConcretePermeabilityColumn = "Ångpermeabilitet",
        .InsulationColumn = "Isolering",
        .InsulationConductivityColumn = "Värmekonduktivitet",
        .InsulationPermeabilityColumn = "Ångpermeabilitet",
        .SoilColumn = "Mark",
        .SoilConductivityColumn = "Värmeledningsförmågan",
        .CityColumn = "Stad",
        .ColumnLeftMm = {0.0, 65.6, 91.0, 131.2},
        .ColumnRightMm = {65.9, 91.3, 131.5, 190.8},
        .ConductivityCaptionLeftMm = 93.1,
        .BodyLeftMm = {69.8, 93.1, 133.3},
        .RValueNoteLeftMm = 103.7,
        .MoistureResistanceNoteLeftMm = 148.2,
        .Language = TLanguage::Swedish,
    };
    // The reference stays valid until the program ends.
    return texts;
}
