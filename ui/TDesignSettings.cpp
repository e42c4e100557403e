/*
 * Converts a design window's settings between the text its boxes hold and the values a case keeps.
 * It also supplies each swept input's starting range, written with the number style's decimal
 * separator.
 */
#include "ui/TDesignSettings.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "calc/numtext.h"
#include "data/NumberText.h"

namespace {

// Each input's range when the window opens, in TSweepVariable order, typed with a full stop.
constexpr std::array<std::pair<const char*, const char*>, 5> DefaultRanges{
    {{"0", "0.4"}, {"0.05", "0.4"}, {"5", "30"}, {"10", "30"}, {"0", "8"}}};

// Only full stops change: with a comma style, "0.4" becomes "0,4".
QString Localised(const char* text, TNumberStyle Style)
{
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QLatin1Char(Style.DecimalSeparator));
}

}  // namespace

std::pair<QString, QString> DefaultDesignRange(int Variable, TNumberStyle Style)
{
    // An out-of-range Variable takes the nearest end's range: 7 gives entry 4's pair, and -1 gives
    // entry 0's.
    const auto& range = DefaultRanges[static_cast<std::size_t>(std::clamp(Variable, 0, 4))];
    return {Localised(range.first, Style), Localised(range.second, Style)};
}

TDesignSettings DefaultDesignSettings(TNumberStyle Style)
{
    TDesignSettings settings;
    // Variable is 0 here, so a new window starts with entry 0's range.
    std::tie(settings.From, settings.To) = DefaultDesignRange(settings.Variable, Style);
    return settings;
}

TCaseDesign CaseDesignOf(const TDesignSettings& Settings, char Separator)
{
    const auto read = [Separator](const QString& text) { return ReadNumber(text.toStdString(), Separator); };
    TCaseDesign design;
    // The same clamp as DefaultDesignRange applies, so any stored number maps to one of the five
    // sweeps.
    design.Sweep = static_cast<TSweepVariable>(std::clamp(Settings.Variable, 0, 4));
    design.From = read(Settings.From);
    design.To = read(Settings.To);
    // An empty box is no value of its own, as the window takes it.
    if (!Settings.CriticalRH.trimmed().isEmpty())
        design.CriticalRH = read(Settings.CriticalRH);
    design.IncludeInReport = Settings.IncludeInReport;
    return design;
}

TDesignSettings DesignSettingsOf(const TCaseDesign& Design, char Separator)
{
    TDesignSettings settings;
    settings.Variable = static_cast<int>(Design.Sweep);
    settings.From = FormatFloatText(Design.From, Separator);
    settings.To = FormatFloatText(Design.To, Separator);
    // With no own critical RH the box stays empty, which CaseDesignOf reads back as none.
    if (Design.CriticalRH)
        settings.CriticalRH = FormatFloatText(*Design.CriticalRH, Separator);
    settings.IncludeInReport = Design.IncludeInReport;
    return settings;
}
