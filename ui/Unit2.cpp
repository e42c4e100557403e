/*
 * Supplies the English captions and settings for the shared calculation window: the constructor
 * passes Texts() to TCalcWindow, and the only other thing it does is set the object name.
 */
#include "ui/Unit2.h"

TFormEng::TFormEng(TNumberStyle Style, QWidget* parent) : TCalcWindow(Texts(), Style, parent)
{
    setObjectName(QStringLiteral("FormEng"));
}

TCalcWindowTexts TFormEng::Texts()
{
    TCalcWindowTexts t;
    // The cast assigns only the TCaseCaptions part of t, so the fields set below are not
    // overwritten by it.
    static_cast<TCaseCaptions&>(t) = CaseCaptions(TLanguage::English);
    t.Caption = QStringLiteral("Vilo Eng");
    t.Calculate = QStringLiteral("Calculate");
    t.Exit = QStringLiteral("Exit");
    t.EditDatabases = QStringLiteral("Edit Databases");
    t.Report = QStringLiteral("Generate Report");
    // The switch button names the other language, so its caption is in Swedish.
    t.SwitchLanguage = QString::fromUtf8("Byt Spr\u00e5k");
    t.ToolsMenu = QStringLiteral("&Tools");
    // The ampersand marks the mnemonic letter; the ellipsis marks entries that open a dialog.
    t.DesignAction = QString::fromUtf8("&Design\u2026");
    t.FileMenu = QStringLiteral("&File");
    t.OpenAction = QString::fromUtf8("&Open\u2026");
    t.RecentMenu = QStringLiteral("Open &Recent");
    t.SaveAction = QStringLiteral("&Save");
    t.SaveAsAction = QString::fromUtf8("Save &As\u2026");
    t.HelpMenu = QStringLiteral("&Help");
    t.ManualAction = QStringLiteral("&Manual");
    t.AboutAction = QStringLiteral("&About Vilo");
    t.ResultsCaption = QStringLiteral("Results");
    t.InsulationHint = QStringLiteral("Thickness of the insulation");
    // The flags not set here, such as InsulationAboveConcrete, keep the defaults of
    // TCalcWindowTexts.
    t.ClientSize = QSize(514, 528);
    return t;
}
