/*
 * Builds the window's captions and range warnings once for each language and hands out references
 * to them. English and Swedish each fill every member of a TCaseCaptions, with the nine result
 * captions in the same row order. CaseCaptions picks one of the two built copies. RangeWarningText
 * maps a warning to one of the message members of whichever copy it is given.
 */
#include "data/case/TCaseCaptions.h"

namespace {

TCaseCaptions English()
{
    TCaseCaptions t;
    t.City = QStringLiteral("City");
    t.IndoorTemp = QString::fromUtf8("Indoor Temperature\u00a0(\u00b0C)");
    t.MoistureSupplement = QString::fromUtf8("Moisture Increase Factor\u00a0(g/m3)");
    t.Length = QString::fromUtf8("Length\u00a0(m)");
    t.Width = QString::fromUtf8("Width\u00a0(m)");
    t.ConcreteThickness = QString::fromUtf8("Concrete Thickness\u00a0(m)");
    t.InsulationThickness = QString::fromUtf8("Insulation Thickness\u00a0(m)");
    t.FloorCheck = QStringLiteral("Floor Structure above the Concrete");
    t.FloorConfig = QStringLiteral("Floor Config");
    t.BarrierCheck = QStringLiteral("Vapour Barrier over Concrete");
    t.Concrete = QStringLiteral("Concrete");
    t.Insulation = QStringLiteral("Insulation");
    t.Soil = QStringLiteral("Soil");
    // Index k holds the caption of result row k+1; the Swedish table must keep the same order,
    // because both are read by position.
    t.ResultCaptions = {
        QStringLiteral("Resistance (total):"),
        QStringLiteral("d (equivelent thickness ) :"),
        QStringLiteral("u0:"),
        QStringLiteral("Ground temperature:"),
        QStringLiteral("Ground moisture content:"),
        QStringLiteral("Temp over concrete:"),
        QStringLiteral("Moisture content \nabove concrete:"),
        QStringLiteral("RH above concrete/under the floor:"),
        QStringLiteral("RH under the floor assembly \nduring July in the selected City:"),
    };
    t.RangeCaption = QStringLiteral("Value outside of range.");
    t.WidthMessage = QStringLiteral("The slab must be at least 5 m wide");
    t.WidthLengthMessage = QStringLiteral("The width is larger than the length");
    t.ConcreteMessage = QStringLiteral("You must have concrete!");
    t.InsulationMessage = QStringLiteral("You can not have less than 0 cm insulation.");
    t.CityField = QStringLiteral("City");
    t.FloorField = QStringLiteral("Floor construction");
    t.ConcreteField = QStringLiteral("Concrete");
    t.InsulationField = QStringLiteral("Insulation");
    t.SoilField = QStringLiteral("Soil");
    return t;
}

// Fills the same members as English, in the same order, so that either copy can stand in for the
// other wherever captions are read.
TCaseCaptions Swedish()
{
    TCaseCaptions t;
    t.City = QStringLiteral("Stad");
    t.IndoorTemp = QString::fromUtf8("Inomhustemperatur\u00a0(\u00b0C)");
    t.MoistureSupplement = QString::fromUtf8("Fukttillskott\u00a0(g/m3)");
    t.Length = QString::fromUtf8("Byggnadens l\u00e4ngd\u00a0(m)");
    t.Width = QString::fromUtf8("Byggnadens bredd\u00a0(m)");
    t.ConcreteThickness = QString::fromUtf8("Betong tjocklek\u00a0(m)");
    t.InsulationThickness = QString::fromUtf8("Isolerings tjocklek\u00a0(m)");
    t.FloorCheck = QString::fromUtf8("Golvt\u00e4ckning ovan betong");
    t.FloorConfig = QStringLiteral("Golv Konstruktion");
    t.BarrierCheck = QString::fromUtf8("Fuktsp\u00e4rr \u00f6ver Betong");
    t.Concrete = QStringLiteral("Betong");
    t.Insulation = QString::fromUtf8("V\u00e4rmeisolering");
    t.Soil = QStringLiteral("Mark");
    t.ResultCaptions = {
        QString::fromUtf8("V\u00e4rmemotst\u00e5nd:"),
        QStringLiteral("Ekvivalent jordtjocklek:"),
        QStringLiteral("U0:"),
        QStringLiteral("Temperatur, isoleringens undersida:"),
        QString::fromUtf8("\u00c5nghalten i marken:"),
        QString::fromUtf8("Temperatur, \u00f6verkant betong:"),
        QString::fromUtf8("\u00c5nghalt, \u00f6verkant betong:"),
        QString::fromUtf8("RF, \u00f6verkant betong:"),
        QString::fromUtf8("RF, underkant av golvt\u00e4ckning i juli:"),
    };
    t.RangeCaption = QString::fromUtf8("V\u00e4rdet \u00e4r utanfor dataomr\u00e5det.");
    t.WidthMessage = QString::fromUtf8("Byggnaden m\u00e5ste har en bredd p\u00e5 minst 5 m");
    t.WidthLengthMessage = QString::fromUtf8("Byggnadens bredd \u00e4r storre an byggnadens l\u00e4ngd.");
    t.ConcreteMessage = QString::fromUtf8("Det m\u00e5ste finnas betong!");
    t.InsulationMessage = QStringLiteral("Du kan inte har mindre an 0 cm isolering!");
    t.CityField = QStringLiteral("Stad");
    t.FloorField = QStringLiteral("Golv");
    t.ConcreteField = QStringLiteral("Betong");
    t.InsulationField = QStringLiteral("Isolering");
    t.SoilField = QStringLiteral("Mark");
    return t;
}

}  // namespace

// The reference stays valid for the whole run, because both copies are function-local statics.
const TCaseCaptions& CaseCaptions(TLanguage Language)
{
    // Both statics are built on the first call, whatever language is asked for, and C++ makes that
    // first build happen once even if threads race to it.
    static const TCaseCaptions english = English();
    static const TCaseCaptions swedish = Swedish();
    // Only TLanguage::Swedish picks the Swedish words; every other value gets English.
    return Language == TLanguage::Swedish ? swedish : english;
}

// The returned reference points into Captions, so it lives as long as the TCaseCaptions passed in.
const QString& RangeWarningText(const TCaseCaptions& Captions, TRangeWarning Warning)
{
    switch (Warning) {
        case TRangeWarning::NarrowSlab:
            return Captions.WidthMessage;
        case TRangeWarning::WidthOverLength:
            return Captions.WidthLengthMessage;
        case TRangeWarning::NoConcrete:
            return Captions.ConcreteMessage;
        case TRangeWarning::NegativeInsulation:
            // NegativeInsulation leaves the switch and takes the return below. So does a value
            // that matches no case, and it gets the insulation message too.
            break;
    }
    return Captions.InsulationMessage;
}
