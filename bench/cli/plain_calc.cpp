// The baseline of vilo-calc's figure: the least a batch calculator must do with the same
// CSV. The tables are read once by name; each line is split at its commas (the generated
// input has no quotes), its numbers read with std::from_chars, CalculateSlab called and
// the ten results written with std::to_chars. No checks of the texts, no warnings, no
// copied columns, no error column.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>

#include "calc/slab.h"
#include "data/tables/TAlias.h"
#include "data/study/TNamedRows.h"
#include "data/TNumberStyle.h"

namespace {

// A field that does not parse, empty ones included, leaves value at 0, because std::from_chars
// leaves it unchanged on error.
float Number(std::string_view text)
{
    float value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A name missing from its table gives a null row, and then every cell reads as 0 instead of the
// row failing.
float Cell(const TParsedRow* row, std::size_t position)
{
    return row ? row->Cells[position].Value : 0.0f;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    TAlias::UseProgramNames();
    const TNamedRows rows = TNamedRows::Load(TAlias::Target(), TLanguage::English,
                                             TNumberStyle::FromDecimalPoint(QLocale().decimalPoint()).DecimalSeparator);

    // Input is read in 1 MiB blocks; pending keeps the part of a line that a block cut off, to be
    // joined with the next block's beginning.
    std::vector<char> buffer(1 << 20);
    std::string out;
    out.reserve(1 << 20);
    std::string pending;
    std::vector<std::string_view> fields;
    bool header = true;
    TSlabInput input;
    const auto line = [&](std::string_view text) {
        if (header) {
            header = false;
            return;
        }
        fields.clear();
        // Splits at every comma with no regard to quotes; the last field runs to the end of the
        // line, so "a,,b" gives "a", "" and "b".
        for (std::size_t start = 0;;) {
            const std::size_t comma = text.find(',', start);
            fields.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        // A row short of 13 fields is dropped without even an empty output line, so the output can
        // have fewer lines than the input.
        if (fields.size() < 13)
            return;
        const TParsedRow* city = rows.Find(TTableKind::City, fields[0]);
        const TParsedRow* concrete = rows.Find(TTableKind::Concrete, fields[1]);
        const TParsedRow* insulation = rows.Find(TTableKind::Insulation, fields[2]);
        const TParsedRow* soil = rows.Find(TTableKind::Soil, fields[3]);
        // An empty floor name takes the table's first floor row rather than a lookup.
        const TParsedRow* floor =
            fields[4].empty() ? &rows.First(TTableKind::Floor) : rows.Find(TTableKind::Floor, fields[4]);
        input.City.Temperature = Cell(city, 1);
        input.City.VapourContent = Cell(city, 2);
        input.City.Column3 = Cell(city, 3);
        input.City.JulyVapourContent = Cell(city, 4);
        input.Concrete.Conductivity = Cell(concrete, 1);
        input.Concrete.Permeability = Cell(concrete, 2);
        input.Insulation.Conductivity = Cell(insulation, 1);
        input.Insulation.Permeability = Cell(insulation, 2);
        input.Soil.Conductivity = Cell(soil, 1);
        input.IndoorTemp = Number(fields[5]);
        input.MoistureSupplement = Number(fields[6]);
        input.Length = Number(fields[7]);
        input.Width = Number(fields[8]);
        input.ConcreteThickness = Number(fields[9]);
        input.InsulationThickness = Number(fields[10]);
        input.HasFloorCovering = fields[11] == "1";
        input.HasVapourBarrier = fields[12] == "1";
        input.Floor.VapourResistance = Cell(floor, 1);
        // The heat resistance counts only with a floor covering; the vapour resistance is taken
        // either way.
        input.Floor.HeatResistance = input.HasFloorCovering ? Cell(floor, 2) : 0.0f;
        // If CalculateSlab throws FloatingPointError, nothing has been appended yet, so the row
        // becomes an empty line.
        try {
            const TSlabResult r = CalculateSlab(input);
            const std::optional<float> values[] = {r.TotalResistance,
                                                   r.EquivalentThickness,
                                                   r.U0,
                                                   r.GroundTemp,
                                                   r.GroundVapourContent,
                                                   r.ConcreteTopTemp,
                                                   r.ConcreteTopVapourContent,
                                                   r.ConcreteTopRH,
                                                   r.JulyRH,
                                                   r.DeltaT};
            char text[32];
            for (std::size_t i = 0; i < std::size(values); ++i) {
                if (i > 0)
                    out.push_back(',');
                // An empty optional leaves its field empty between the commas; std::to_chars
                // writes the shortest text that reads back as the same float.
                if (values[i])
                    out.append(text, std::to_chars(text, text + sizeof text, *values[i]).ptr);
            }
        } catch (const FloatingPointError&) {
        }
        out.push_back('\n');
        if (out.size() >= (1 << 20) - 512) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    };
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), stdin);
        if (got == 0)
            break;
        std::string_view chunk(buffer.data(), got);
        // Each complete line in the block is handled in place unless it began in an earlier block,
        // in which case it is finished in pending first.
        for (std::size_t end; (end = chunk.find('\n')) != std::string_view::npos;) {
            if (pending.empty()) {
                line(chunk.substr(0, end));
            } else {
                pending.append(chunk.substr(0, end));
                line(pending);
                pending.clear();
            }
            chunk.remove_prefix(end + 1);
        }
        pending.append(chunk);
    }
    // A last line without a closing newline is still calculated.
    if (!pending.empty())
        line(pending);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
