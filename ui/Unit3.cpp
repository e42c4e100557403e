/*
 * Supplies the Swedish captions and settings for the shared calculation window: the constructor
 * passes Texts() to TCalcWindow, and the only other thing it does is set the object name.
 */
#include "ui/Unit3.h"

TForm3::TForm3(TNumberStyle Style, QWidget* parent) : TCalcWindow(Texts(), Style, parent)
{
    setObjectName(QStringLiteral("Form3"));
}

TCalcWindowTexts TForm3::Texts()
{
    TCalcWindowTexts t;
    // Only the TCaseCaptions part of t is assigned here, so the fields below keep their own
    // values.
    static_cast<TCaseCaptions&>(t) = CaseCaptions(TLanguage::Swedish);
    t.Caption = QStringLiteral("Vilo Sve");
    t.Calculate = QString::fromUtf8("Ber\u00e4kna");
    t.Exit = QStringLiteral("Avsluta");
    t.EditDatabases = QStringLiteral("Redigera Databaser");
    t.Report = QStringLiteral("Rapport");
    // The switch button names the other language, so this caption is in English.
    t.SwitchLanguage = QStringLiteral("Change Language");
    t.ToolsMenu = QStringLiteral("&Verktyg");
    t.DesignAction = QString::fromUtf8("&Dimensionering\u2026");
    t.FileMenu = QStringLiteral("&Arkiv");
    t.OpenAction = QString::fromUtf8("&\u00d6ppna\u2026");
    t.RecentMenu = QString::fromUtf8("\u00d6ppna s&enaste");
    t.SaveAction = QStringLiteral("&Spara");
    t.SaveAsAction = QString::fromUtf8("Spara s&om\u2026");
    t.HelpMenu = QString::fromUtf8("&Hj\u00e4lp");
    t.ManualAction = QStringLiteral("&Handbok");
    t.AboutAction = QStringLiteral("&Om Vilo");
    // The results caption is left empty here, unlike in the English window.
    t.ResultsCaption = QString();
    // These four flags are set only for this window; the English texts leave them at their
    // defaults, so the two windows differ in layout and behaviour.
    t.InsulationAboveConcrete = true;
    t.GroundTempInEdit10 = true;
    t.CalculateIsDefault = true;
    t.SwitchBeforeResultsInTabOrder = true;
    t.ClientSize = QSize(513, 483);
    return t;
}
