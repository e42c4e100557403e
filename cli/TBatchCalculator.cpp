/*
 * Computes one slab case for the command-line tool, either from the texts of a CSV row or from a
 * TCase, and writes the results, range warnings or an error into a TCaseOutcome. The text overload
 * reads the two ticks first. Both overloads then pick one parsed row per table kind through Pick
 * and hand a TSlabValues adapter over those rows to Run. Run calls ReadSlabInput and CalculateSlab
 * and formats ten result texts. Guarded wraps each run and turns any std::exception into the
 * outcome's Error. Pick remembers the last row found for each kind, so successive cases naming the
 * same row skip the search.
 */
#include "cli/TBatchCalculator.h"

#include "calc/messagetext.h"
#include "calc/numtext.h"
#include "calc/rangewarnings.h"
#include "calc/slab.h"
#include "data/TCase.h"
#include "data/TSlabReading.h"

#include <QString>

#include <stdexcept>

namespace {

// Indexed by the TRangeWarning value. Run joins the codes with single spaces.
const char* const kWarningCodes[] = {"narrow_width", "width_over_length", "no_concrete", "negative_insulation"};

// TSlabInputField order to the index of NumberColumnNames.
constexpr std::size_t kNumberColumnOf[] = {0, 3, 2, 5, 4, 1};

// Looked up with IndexOf(kind) to name the table in Pick's error message.
const char* const kTableWords[] = {"city", "concrete", "insulation", "soil", "floor construction"};

std::size_t IndexOf(TTableKind kind)
{
    // The result indexes the five-element row arrays and Pick's per-kind caches.
    return static_cast<std::size_t>(TableNumber(kind) - 1);
}

// Only capitals in text are folded, so word must already be lower-case, as every word passed here
// is. For example, "YES" matches "yes".
bool EqualsIgnoringCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// Only spaces, not tabs, are trimmed before matching, and the error quotes the untrimmed text. For
// example, " Yes " reads as true, while "2" throws.
bool ReadTick(std::string_view text, const char* column)
{
    std::string_view word = text;
    while (!word.empty() && word.front() == ' ')
        word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ')
        word.remove_suffix(1);
    for (const char* yes : {"1", "yes", "true"})
        if (EqualsIgnoringCase(word, yes))
            return true;
    for (const char* no : {"0", "no", "false"})
        if (EqualsIgnoringCase(word, no))
            return false;
    throw std::runtime_error(std::string(column) + ": '" + EscapedUtf8(text) + "' is not 0, 1, yes, no, true or false");
}

// The cells of the picked rows, each read as the window would read it.
class TPickedCells {
public:
    // Keeps a reference to the caller's array, which is a local of the Calculate lambda and
    // outlives the Run call that uses it.
    explicit TPickedCells(const std::array<const TParsedRow*, 5>& Rows) : FRows(Rows) {}

    float Read(TTableKind Kind, int Position) const
    {
        // Positions 1 to 4 index Cells directly, so Cells[0] is never read here.
        if (Position < 1 || Position > 4)
            throw std::out_of_range("cell position outside 1..4");
        const TParsedCell& cell = FRows[IndexOf(Kind)]->Cells[static_cast<std::size_t>(Position)];
        // A cell that failed to parse carries its message, and reading the cell throws it. A bad
        // cell therefore fails a case only when the calculation actually reads it.
        if (!cell.Error.empty())
            throw std::runtime_error(cell.Error);
        return cell.Value;
    }

private:
    const std::array<const TParsedRow*, 5>& FRows;
};

class TTextValues : public TSlabValues {
public:
    TTextValues(const TCaseTexts& Texts, const std::array<const TParsedRow*, 5>& Rows) : FTexts(Texts), FCells(Rows) {}
    float Input(TSlabInputField Field) const override
    {
        // kNumberColumnOf maps the field to its column of Numbers. The text is read with a full
        // stop as the decimal separator.
        return ReadNumber(FTexts.Numbers[kNumberColumnOf[static_cast<std::size_t>(Field)]], '.');
    }
    float Cell(TTableKind Kind, int Position) const override { return FCells.Read(Kind, Position); }

private:
    const TCaseTexts& FTexts;
    TPickedCells FCells;
};

class TCaseValues : public TSlabValues {
public:
    TCaseValues(const TCase& Case, const std::array<const TParsedRow*, 5>& Rows) : FCase(Case), FCells(Rows) {}
    float Input(TSlabInputField Field) const override
    {
        switch (Field) {
            case TSlabInputField::IndoorTemp:
                return FCase.IndoorTemp;
            case TSlabInputField::Width:
                return FCase.Width;
            case TSlabInputField::Length:
                return FCase.Length;
            case TSlabInputField::InsulationThickness:
                return FCase.InsulationThickness;
            case TSlabInputField::ConcreteThickness:
                return FCase.ConcreteThickness;
            case TSlabInputField::MoistureSupplement:
                return FCase.MoistureSupplement;
        }
        // Reached only for a Field value outside the listed enumerators.
        return 0;
    }
    float Cell(TTableKind Kind, int Position) const override { return FCells.Read(Kind, Position); }

private:
    const TCase& FCase;
    TPickedCells FCells;
};

void Run(const TSlabValues& values, bool floor, bool barrier, TCaseOutcome& outcome)
{
    // Each warning that ReadSlabInput reports appends its code, so two warnings give, for example,
    // "narrow_width no_concrete".
    const TSlabInput input = ReadSlabInput(values, floor, barrier, [&outcome](TRangeWarning warning) {
        if (!outcome.Warnings.empty())
            outcome.Warnings.push_back(' ');
        outcome.Warnings += kWarningCodes[static_cast<std::size_t>(warning)];
    });
    const TSlabResult result = CalculateSlab(input);
    std::array<std::string, 10>& texts = outcome.Results;
    texts[0] = FormatResult(result.TotalResistance);
    texts[1] = FormatResult(result.EquivalentThickness);
    texts[2] = FormatResult(result.U0);
    texts[3] = FormatResult(result.GroundTemp);
    texts[4] = FormatResult(result.GroundVapourContent);
    texts[5] = FormatResult(result.ConcreteTopTemp);
    texts[6] = FormatResult(result.ConcreteTopVapourContent);
    texts[7] = FormatResult(result.ConcreteTopRH);
    // texts[8] is set only when JulyRH has a value. Otherwise it stays empty from Clear.
    if (result.JulyRH)
        texts[8] = FormatResult(*result.JulyRH);
    texts[9] = FormatResult(result.DeltaT);
}

void Clear(TCaseOutcome& outcome)
{
    for (std::string& text : outcome.Results)
        text.clear();
    outcome.Error.clear();
    outcome.Warnings.clear();
}

template <typename Work>
void Guarded(TCaseOutcome& outcome, const Work& work)
{
    // Clearing first means that nothing from an earlier case in the same outcome remains.
    Clear(outcome);
    try {
        work();
    } catch (const std::exception& e) {
        // Results already written before the throw are blanked, so the outcome has either an error
        // or results. Warnings gathered before the throw are kept.
        for (std::string& text : outcome.Results)
            text.clear();
        outcome.Error = e.what();
    }
}

}  // namespace

// Gives the warning code at that position; for example, index 2 gives "no_concrete".
const char* RangeWarningCode(int Index)
{
    return kWarningCodes[Index];
}

const TParsedRow& TBatchCalculator::Pick(TTableKind Kind, std::string_view Name, bool Needed) const
{
    // An empty name for a table that is not needed gets that table's first row, which is not
    // cached. An empty name for a needed table goes on to Find like any other name.
    if (Name.empty() && !Needed)
        return FRows.First(Kind);
    const std::size_t index = IndexOf(Kind);
    // A cached row is reused only for a name that is exactly the same.
    if (FLastRow[index] && Name == FLastName[index])
        return *FLastRow[index];
    if (const TParsedRow* row = FRows.Find(Kind, Name)) {
        FLastName[index].assign(Name);
        FLastRow[index] = row;
        return *row;
    }
    throw std::runtime_error("No " + std::string(kTableWords[IndexOf(Kind)]) + " named '" + EscapedUtf8(Name) +
                             "' in " + TableFileName(FRows.Language(), Kind).toStdString());
}

void TBatchCalculator::Calculate(const TCaseTexts& Texts, TCaseOutcome& Outcome) const
{
    Guarded(Outcome, [&] {
        // Tick 0 gives the floor covering and tick 1 the vapour barrier, as Run receives them.
        const bool floor = ReadTick(Texts.Ticks[0], TickColumnNames[0]);
        const bool barrier = ReadTick(Texts.Ticks[1], TickColumnNames[1]);
        std::array<const TParsedRow*, 5> rows{};
        for (TTableKind kind : AllTableKinds)
            rows[IndexOf(kind)] = &Pick(kind, Texts.Names[IndexOf(kind)], kind != TTableKind::Floor || floor);
        Run(TTextValues(Texts, rows), floor, barrier, Outcome);
    });
}

void TBatchCalculator::Calculate(const TCase& Case, TCaseOutcome& Outcome) const
{
    Guarded(Outcome, [&] {
        std::array<const TParsedRow*, 5> rows{};
        for (TTableKind kind : AllTableKinds) {
            const std::optional<TCasePick>& pick = Case.Pick(kind);
            // A kind with no pick is looked up under an empty name.
            const std::string name = pick ? pick->Name.toStdString() : std::string();
            rows[IndexOf(kind)] = &Pick(kind, name, kind != TTableKind::Floor || Case.HasFloorCovering);
        }
        Run(TCaseValues(Case, rows), Case.HasFloorCovering, Case.HasVapourBarrier, Outcome);
    });
}
