/*
 * Builds the design window's texts in English and Swedish once each, and turns them, together with
 * a verdict or a least-thickness result, into finished sentences. MakeEnglish and MakeSwedish fill
 * a TDesignTexts field by field. The two accessors keep one copy of each set for the program's
 * lifetime and hand out references to it. VerdictSentence and LeastThicknessSentence pick one
 * template by the result's kind and fill its numbered placeholders, formatting numbers through
 * FormatDecimals with the caller's decimal separator. ShortNumberText gives the shortest text of a
 * float that reads back to the same float; the critical RH and the metre thickness are shown that
 * way.
 */
#include "data/study/TDesignTexts.h"

#include <cmath>

#include "calc/design.h"
#include "calc/numtext.h"

namespace {

// Formats value with exactly decimals digits after separator through FormatDecimals and turns the
// std::string into a QString. It is used where a fixed number of decimals is wanted rather than
// the shortest exact text.
QString Decimals(float value, int decimals, char separator)
{
    return QString::fromStdString(FormatDecimals(value, decimals, separator));
}

TDesignTexts MakeEnglish()
{
    // A field not set here stays an empty QString and the window would show nothing for it, so
    // MakeEnglish and MakeSwedish must set the same fields.
    TDesignTexts t;
    t.Language = TLanguage::English;
    t.ObjectName = QStringLiteral("DesignEng");
    t.Caption = QString::fromUtf8("Vilo Eng \u2013 Design");
    t.VariableLabel = QStringLiteral("Vary:");
    t.FromLabel = QStringLiteral("From:");
    t.ToLabel = QStringLiteral("To:");
    t.CriticalLabel = QStringLiteral("Own critical RH (%):");
    t.CriticalHint = QStringLiteral("Leave empty to use the critical RH of the floor construction");
    t.IncludeInReport = QStringLiteral("Include in report");
    t.Export = QString::fromUtf8("Export Chart\u2026");
    // Variables, VariableNames and Units are indexed by the same swept variable, so their five
    // entries must stay in the same order. Swapping two entries in one array would label an input
    // with another's name or unit.
    t.Variables = {QStringLiteral("Insulation thickness (m)"), QStringLiteral("Concrete thickness (m)"),
                   QStringLiteral("Building width (m)"), QString::fromUtf8("Indoor temperature (\u00b0C)"),
                   QString::fromUtf8("Moisture supplement (g/m\u00b3)")};
    t.VariableNames = {QStringLiteral("insulation thickness"), QStringLiteral("concrete thickness"),
                       QStringLiteral("building width"), QStringLiteral("indoor temperature"),
                       QStringLiteral("moisture supplement")};
    t.Units = {QStringLiteral("m"), QStringLiteral("m"), QStringLiteral("m"), QString::fromUtf8("\u00b0C"),
               QString::fromUtf8("g/m\u00b3")};
    t.ChartTab = QStringLiteral("Chart");
    t.TableTab = QStringLiteral("Table");
    t.VerdictHeading = QStringLiteral("Verdict");
    t.ChartTitle = QStringLiteral("RH against %1: %2");
    t.NoFloorStructure = QStringLiteral("no floor structure");
    t.YTitle = QStringLiteral("Relative humidity, RH (%)");
    t.ConcreteTopCurve = QStringLiteral("RH on top of the concrete (annual)");
    t.JulyCurve = QStringLiteral("RH under the floor in July");
    // The %1 of CriticalLine takes a number, so filling it with 75 gives the legend "Critical RH
    // 75 %".
    t.CriticalLine = QStringLiteral("Critical RH %1 %");
    t.CondensationLine = QStringLiteral("Condensation (100 % RH)");
    t.CurrentPoint = QStringLiteral("Current input");
    t.ConcreteTopColumn = QStringLiteral("RH on top of the concrete (%)");
    t.JulyColumn = QStringLiteral("RH under the floor in July (%)");
    t.VerdictColumn = QStringLiteral("Verdict");
    t.NoteColumn = QStringLiteral("Note");
    t.OkWord = QStringLiteral("OK");
    t.NotOkWord = QStringLiteral("Not OK");
    t.CondensationWord = QStringLiteral("condensation");
    t.ConcreteTopRH = QStringLiteral("RH on top of the concrete");
    t.JulyRH = QStringLiteral("RH under the floor in July");
    t.FromFloor = QStringLiteral("for %1");
    t.OwnValue = QStringLiteral("(own value)");
    // %5 is filled with the absolute margin. So the OK sentence calls it a margin and the Not OK
    // sentence says "over"; neither template carries a sign of its own.
    t.VerdictOk = QString::fromUtf8("%1 %2 % \u2264 critical %3 % %4: OK, margin %5 percentage points");
    t.VerdictNotOk = QStringLiteral("%1 %2 % > critical %3 % %4: Not OK, %5 percentage points over");
    // This template is chosen ahead of VerdictOk and VerdictNotOk whenever the verdict reports
    // condensation. Its %5 is the same absolute margin.
    t.VerdictCondensation =
        QString::fromUtf8("%1 %2 % \u2265 100 %: condensation. Not OK (critical %3 % %4, %5 percentage points over)");
    // LeastFrom uses %1, %2 and %4 but not %3, while LeastAll, LeastNone and the other
    // least-thickness templates use only %3 and %4. LeastThicknessSentence replaces each token by
    // name, so a missing token does no harm.
    t.LeastFrom = QStringLiteral(
        "Least insulation thickness: %1 m (%2 mm); every thicker value up to %4 m meets the critical RH.");
    t.LeastAll = QStringLiteral("Every insulation thickness from %3 m to %4 m meets the critical RH.");
    t.LeastNone = QStringLiteral("No insulation thickness from %3 m to %4 m meets the critical RH.");
    t.LeastNotAtTheTop = QStringLiteral(
        "Some insulation thicknesses meet the critical RH, but not the thickest, %4 m: from no thickness "
        "in the range on does every thicker value meet it.");
    t.LeastNoMillimetre = QStringLiteral("The range from %3 m to %4 m holds no whole millimetre.");
    t.LeastTooWide = QStringLiteral("The range from %3 m to %4 m is too wide to search to 1 mm (at most 100 m).");
    t.NoVerdict = QStringLiteral("No verdict: %1");
    // These reason texts start in lower case because each follows the "No verdict: " prefix of
    // NoVerdict as its %1.
    t.NoFloorTicked = QStringLiteral(
        "without a floor structure there is no floor to take a critical RH from. Tick \"%1\" in the calculation "
        "window, or type a critical RH above.");
    // The two column names quoted here are the ones CriticalRHColumnNames searches for; the
    // Swedish text quotes the same pair.
    t.NoColumn = QStringLiteral(
        "the floor construction table has no column \"Critical RH (%)\" or \"Kritisk RF (%)\". Type a critical RH "
        "above.");
    t.EmptyCell = QStringLiteral("\"%1\" has no critical RH in the table. Type one above.");
    t.BadCell = QStringLiteral("the critical RH of \"%1\" in the table cannot be read: %2");
    t.BadOverride = QStringLiteral("the critical RH typed above cannot be read: %1");
    // States the same bounds that IsCriticalRHInRange tests: above 0 and at most 100.
    t.OverrideRange = QStringLiteral("a critical RH must lie above 0 % and be at most 100 %.");
    t.InputsUnreadable = QStringLiteral("The calculation window's inputs cannot be read: %1");
    t.CurrentFault = QStringLiteral("The current inputs give no result: %1");
    t.BadRange = QStringLiteral("The range cannot be read: %1");
    t.EmptyRange = QStringLiteral("The range must run from a smaller to a larger value.");
    t.Gaps = QStringLiteral("Points of the range that give no result are left out of the curves: %1 (the first: %2)");
    t.ExportTitle = QStringLiteral("Export Chart");
    t.PngFilter = QStringLiteral("PNG picture (*.png)");
    t.SvgFilter = QStringLiteral("SVG drawing (*.svg)");
    t.PdfFilter = QStringLiteral("PDF document (*.pdf)");
    t.BadSuffix = QStringLiteral("The file name must end in .png, .svg or .pdf");
    t.ReportHeading = QStringLiteral("Design");
    t.InputsHeading = QStringLiteral("Inputs");
    t.RangeCaption = QStringLiteral("Range");
    t.Yes = QStringLiteral("Yes");
    t.No = QStringLiteral("No");
    return t;
}

// Sets the same fields as MakeEnglish, in the same order, with Swedish words. Units holds the same
// symbols in both languages.
TDesignTexts MakeSwedish()
{
    TDesignTexts t;
    t.Language = TLanguage::Swedish;
    t.ObjectName = QStringLiteral("DesignSve");
    t.Caption = QString::fromUtf8("Vilo Sve \u2013 Dimensionering");
    t.VariableLabel = QStringLiteral("Variera:");
    t.FromLabel = QString::fromUtf8("Fr\u00e5n:");
    t.ToLabel = QStringLiteral("Till:");
    t.CriticalLabel = QStringLiteral("Egen kritisk RF (%):");
    t.CriticalHint = QString::fromUtf8("L\u00e4mna tomt f\u00f6r att anv\u00e4nda golvkonstruktionens kritiska RF");
    t.IncludeInReport = QStringLiteral("Ta med i rapporten");
    t.Export = QString::fromUtf8("Exportera diagram\u2026");
    t.Variables = {QStringLiteral("Isolertjocklek (m)"), QStringLiteral("Betongtjocklek (m)"),
                   QStringLiteral("Byggnadens bredd (m)"), QString::fromUtf8("Inomhustemperatur (\u00b0C)"),
                   QString::fromUtf8("Fukttillskott (g/m\u00b3)")};
    t.VariableNames = {QStringLiteral("isolertjocklek"), QStringLiteral("betongtjocklek"),
                       QStringLiteral("byggnadens bredd"), QStringLiteral("inomhustemperatur"),
                       QStringLiteral("fukttillskott")};
    t.Units = {QStringLiteral("m"), QStringLiteral("m"), QStringLiteral("m"), QString::fromUtf8("\u00b0C"),
               QString::fromUtf8("g/m\u00b3")};
    t.ChartTab = QStringLiteral("Diagram");
    t.TableTab = QStringLiteral("Tabell");
    t.VerdictHeading = QString::fromUtf8("Bed\u00f6mning");
    t.ChartTitle = QStringLiteral("RF mot %1: %2");
    t.NoFloorStructure = QString::fromUtf8("ingen golvt\u00e4ckning");
    t.YTitle = QStringLiteral("Relativ fuktighet, RF (%)");
    t.ConcreteTopCurve = QString::fromUtf8("RF p\u00e5 betongens \u00f6veryta (\u00e5rsmedel)");
    t.JulyCurve = QStringLiteral("RF under golvet i juli");
    t.CriticalLine = QStringLiteral("Kritisk RF %1 %");
    t.CondensationLine = QStringLiteral("Kondens (100 % RF)");
    t.CurrentPoint = QStringLiteral("Aktuella indata");
    t.ConcreteTopColumn = QString::fromUtf8("RF p\u00e5 betongens \u00f6veryta (%)");
    t.JulyColumn = QStringLiteral("RF under golvet i juli (%)");
    t.VerdictColumn = QString::fromUtf8("Bed\u00f6mning");
    t.NoteColumn = QString::fromUtf8("Anm\u00e4rkning");
    t.OkWord = QStringLiteral("OK");
    t.NotOkWord = QStringLiteral("Ej OK");
    t.CondensationWord = QStringLiteral("kondens");
    t.ConcreteTopRH = QString::fromUtf8("RF p\u00e5 betongens \u00f6veryta");
    t.JulyRH = QStringLiteral("RF under golvet i juli");
    t.FromFloor = QString::fromUtf8("f\u00f6r %1");
    t.OwnValue = QString::fromUtf8("(eget v\u00e4rde)");
    t.VerdictOk = QString::fromUtf8("%1 %2 % \u2264 kritisk %3 % %4: OK, marginal %5 procentenheter");
    t.VerdictNotOk = QString::fromUtf8("%1 %2 % > kritisk %3 % %4: Ej OK, %5 procentenheter \u00f6ver");
    t.VerdictCondensation =
        QString::fromUtf8("%1 %2 % \u2265 100 %: kondens. Ej OK (kritisk %3 % %4, %5 procentenheter \u00f6ver)");
    t.LeastFrom = QString::fromUtf8(
        "Minsta isolertjocklek: %1 m (%2 mm); varje tjockare v\u00e4rde upp till %4 m uppfyller kravet p\u00e5 "
        "kritisk RF.");
    t.LeastAll =
        QString::fromUtf8("Varje isolertjocklek fr\u00e5n %3 m till %4 m uppfyller kravet p\u00e5 kritisk RF.");
    t.LeastNone =
        QString::fromUtf8("Ingen isolertjocklek fr\u00e5n %3 m till %4 m uppfyller kravet p\u00e5 kritisk RF.");
    t.LeastNotAtTheTop = QString::fromUtf8(
        "Vissa isolertjocklekar uppfyller kravet p\u00e5 kritisk RF, men inte den tjockaste, %4 m: det finns ingen "
        "tjocklek i intervallet fr\u00e5n vilken varje tjockare v\u00e4rde uppfyller det.");
    t.LeastNoMillimetre =
        QString::fromUtf8("Intervallet fr\u00e5n %3 m till %4 m inneh\u00e5ller ingen hel millimeter.");
    t.LeastTooWide = QString::fromUtf8(
        "Intervallet fr\u00e5n %3 m till %4 m \u00e4r f\u00f6r brett f\u00f6r en s\u00f6kning p\u00e5 1 mm n\u00e4r "
        "(h\u00f6gst 100 m).");
    t.NoVerdict = QString::fromUtf8("Ingen bed\u00f6mning: %1");
    t.NoFloorTicked = QString::fromUtf8(
        "utan golvt\u00e4ckning finns inget golv att h\u00e4mta en kritisk RF fr\u00e5n. Kryssa i \"%1\" i "
        "ber\u00e4kningsf\u00f6nstret, eller skriv en kritisk RF ovan.");
    t.NoColumn = QString::fromUtf8(
        "golvkonstruktionstabellen har ingen kolumn \"Kritisk RF (%)\" eller \"Critical RH (%)\". Skriv en kritisk "
        "RF ovan.");
    t.EmptyCell = QStringLiteral("\"%1\" har ingen kritisk RF i tabellen. Skriv en ovan.");
    t.BadCell = QString::fromUtf8("den kritiska RF:en f\u00f6r \"%1\" i tabellen kan inte l\u00e4sas: %2");
    t.BadOverride = QString::fromUtf8("den kritiska RF som skrivits ovan kan inte l\u00e4sas: %1");
    t.OverrideRange = QString::fromUtf8("en kritisk RF m\u00e5ste ligga \u00f6ver 0 % och vara h\u00f6gst 100 %.");
    t.InputsUnreadable = QString::fromUtf8("Ber\u00e4kningsf\u00f6nstrets indata kan inte l\u00e4sas: %1");
    t.CurrentFault = QStringLiteral("Aktuella indata ger inget resultat: %1");
    t.BadRange = QString::fromUtf8("Intervallet kan inte l\u00e4sas: %1");
    t.EmptyRange =
        QString::fromUtf8("Intervallet m\u00e5ste g\u00e5 fr\u00e5n ett mindre till ett st\u00f6rre v\u00e4rde.");
    t.Gaps = QString::fromUtf8(
        "Punkter i intervallet som inte ger n\u00e5got resultat saknas i kurvorna: %1 (den f\u00f6rsta: %2)");
    t.ExportTitle = QStringLiteral("Exportera diagram");
    t.PngFilter = QStringLiteral("PNG-bild (*.png)");
    t.SvgFilter = QStringLiteral("SVG-ritning (*.svg)");
    t.PdfFilter = QStringLiteral("PDF-dokument (*.pdf)");
    t.BadSuffix = QString::fromUtf8("Filnamnet m\u00e5ste sluta p\u00e5 .png, .svg eller .pdf");
    t.ReportHeading = QStringLiteral("Dimensionering");
    t.InputsHeading = QStringLiteral("Indata");
    t.RangeCaption = QStringLiteral("Intervall");
    t.Yes = QStringLiteral("Ja");
    t.No = QStringLiteral("Nej");
    return t;
}

}  // namespace

const TDesignTexts& EnglishDesignTexts()
{
    // The set is built on the first call only. C++ initialises a function-local static once even
    // when threads race, and the object lives until the program ends, so callers may keep the
    // reference.
    static const TDesignTexts texts = MakeEnglish();
    return texts;
}

const TDesignTexts& SwedishDesignTexts()
{
    static const TDesignTexts texts = MakeSwedish();
    return texts;
}

// Chooses one of three templates and one of two RH names from the verdict, then fills all five
// placeholders in a single multi-argument QString::arg call. That call substitutes %1 to %5 in one
// pass, so a Source text that itself holds a '%' sign is not read as a placeholder.
QString VerdictSentence(const TDesignTexts& Texts, const TVerdict& Verdict, const QString& Source,
                        char DecimalSeparator)
{
    // One decimal, unless that would make the RH look equal to the critical RH it differs from.
    const int decimals = std::fabs(Verdict.RH - Verdict.CriticalRH) < 0.05f && Verdict.RH != Verdict.CriticalRH ? 4 : 1;
    // Any Decisive other than July names the RH on top of the concrete.
    const QString which = Verdict.Decisive == TDecisiveRH::July ? Texts.JulyRH : Texts.ConcreteTopRH;
    // Condensation is tested first, so a verdict with both Condensation and Ok set still reads as
    // condensation.
    const QString sentence = Verdict.Condensation ? Texts.VerdictCondensation
                             : Verdict.Ok         ? Texts.VerdictOk
                                                  : Texts.VerdictNotOk;
    // Example: an RH of 75.02 against a critical RH of 75 differs by 0.02, which is under 0.05.
    // The RH therefore prints as 75.0200 and a margin of 0.02 as 0.0200, instead of 75.0 and 0.0.
    // The critical RH always goes through ShortNumberText, here giving "75".
    return sentence.arg(which, Decimals(Verdict.RH, decimals, DecimalSeparator),
                        ShortNumberText(Verdict.CriticalRH, DecimalSeparator), Source,
                        Decimals(std::fabs(Verdict.MarginPoints), decimals, DecimalSeparator));
}

// Picks the template for Least.Kind and swaps each of %1 to %4 by plain text replacement. A Kind
// outside the six cases leaves the sentence empty, so an empty string comes back.
QString LeastThicknessSentence(const TDesignTexts& Texts, const TLeastThickness& Least, const QString& FromText,
                               const QString& ToText, char DecimalSeparator)
{
    using K = TLeastThickness::TKind;
    // Plain replacement is used because arg gives its first argument to the lowest-numbered
    // placeholder present. On LeastAll, which holds only %3 and %4, arg would put the metre
    // thickness where the range's start belongs.
    QString sentence;
    switch (Least.Kind) {
        case K::From:
            sentence = Texts.LeastFrom;
            break;
        case K::All:
            sentence = Texts.LeastAll;
            break;
        case K::None:
            sentence = Texts.LeastNone;
            break;
        case K::NotAtTheTop:
            sentence = Texts.LeastNotAtTheTop;
            break;
        case K::NoMillimetre:
            sentence = Texts.LeastNoMillimetre;
            break;
        case K::TooWide:
            sentence = Texts.LeastTooWide;
            break;
    }
    // Each sentence uses some of the four; the user's range texts go in last.
    return sentence
        .replace(QStringLiteral("%1"), ShortNumberText(MillimetreThicknessM(Least.Millimetres), DecimalSeparator))
        .replace(QStringLiteral("%2"), QString::number(Least.Millimetres))
        .replace(QStringLiteral("%3"), FromText)
        .replace(QStringLiteral("%4"), ToText);
}

// Tries 0 to 5 decimals and returns the first text that ParseNumberText reads back, narrowed to
// float, to exactly Value. Example with separator ',': 72.5f fails at 0 decimals and returns
// "72,5" at 1. A value that needs more decimals, or one that no text reads back to (such as a
// NaN), falls through to six fixed decimals.
QString ShortNumberText(float Value, char DecimalSeparator)
{
    for (int decimals = 0; decimals < 6; ++decimals) {
        const std::string text = FormatDecimals(Value, decimals, DecimalSeparator);
        const std::optional<long double> read = ParseNumberText(text, DecimalSeparator);
        // The test compares floats, so a text counts when it rounds to the same float even though
        // the long double differs. That is why 0.1f returns "0.1".
        if (read && static_cast<float>(*read) == Value)
            return QString::fromStdString(text);
    }
    return Decimals(Value, 6, DecimalSeparator);
}
