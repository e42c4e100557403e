/*
 * Runs one case through the same reads as the window: Calculate picks the five table rows by name,
 * wraps either typed texts or a saved TCase in a TSlabValues, and reads a TSlabInput while
 * collecting range-warning codes. Finish then runs CalculateSlab and formats the ten results with
 * the output separator, and JudgeBy adds the verdict when there is a critical RH. Guarded empties
 * the outcome first and turns any exception into its Error text. Mutable caches of the last row
 * per table and of the last critical-RH text spare repeated lookups and formatting.
 */
#include "data/study/TBatchCalculator.h"

#include "calc/design.h"
#include "calc/messagetext.h"
#include "calc/numtext.h"
#include "calc/rangewarnings.h"
#include "calc/slab.h"
#include "data/NumberText.h"
#include "data/case/TCase.h"
#include "data/study/TFloorCriticalRH.h"
#include "data/study/TSlabReading.h"

#include <QString>

#include <stdexcept>

namespace {

// Indexed by the TRangeWarning value, so its order must follow that enum.
const char* const kWarningCodes[] = {"narrow_width", "width_over_length", "no_concrete", "negative_insulation"};

// TSlabInputField order to the index of NumberColumnNames.
constexpr std::size_t kNumberColumnOf[] = {0, 3, 2, 5, 4, 1};

// Indexed by IndexOf, so the order follows TableNumber's numbering; used only in Pick's error
// message.
const char* const kTableWords[] = {"city", "concrete", "insulation", "soil", "floor construction"};

std::size_t IndexOf(TTableKind kind)
{
    // TableNumber counts from 1, so this gives 0..4 for the five-entry arrays.
    return static_cast<std::size_t>(TableNumber(kind) - 1);
}

// Folds only ASCII A-Z in text, so each word must already be lowercase.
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

// Trims spaces only, not tabs; the error quotes the untrimmed text and names the column.
bool ReadTick(std::string_view text, const char* column)
{
    std::string_view word = text;
    while (!word.empty() && word.front() == ' ')
        word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ')
        word.remove_suffix(1);
    // The words of both languages, and what a spreadsheet writes for its own true and false.
    for (const char* yes : {"1", "yes", "true", "ja", "sant"})
        if (EqualsIgnoringCase(word, yes))
            return true;
    for (const char* no : {"0", "no", "false", "nej", "falskt"})
        if (EqualsIgnoringCase(word, no))
            return false;
    throw std::runtime_error(std::string(column) + ": '" + EscapedUtf8(text) +
                             "' is not 0 or 1, yes or no, true or false, ja or nej");
}

// The cells of the picked rows, each read as the window would read it.
class TPickedCells {
public:
    // Keeps a reference to the caller's array, which must outlive this object; in Calculate both
    // live in the same lambda.
    explicit TPickedCells(const std::array<const TParsedRow*, 5>& Rows) : FRows(Rows) {}

    float Read(TTableKind Kind, int Position) const
    {
        if (Position < 1 || Position > 4)
            throw std::out_of_range("cell position outside 1..4");
        const TParsedCell& cell = FRows[IndexOf(Kind)]->Cells[static_cast<std::size_t>(Position)];
        // A cell's parse error surfaces only when a case reads that cell, so a bad cell at an
        // unused position does not fail the case.
        if (!cell.Error.empty())
            throw std::runtime_error(cell.Error);
        return cell.Value;
    }

private:
    const std::array<const TParsedRow*, 5>& FRows;
};

class TTextValues : public TSlabValues {
public:
    TTextValues(const TTypedCase& Texts, const std::array<const TParsedRow*, 5>& Rows, char Separator)
        : FTexts(Texts), FCells(Rows), FSeparator(Separator)
    {
    }
    float Input(TSlabInputField Field) const override
    {
        // Looks up the field's text in Numbers, whose order differs from the field order; an
        // unreadable number throws.
        return ReadNumber(FTexts.Numbers[kNumberColumnOf[static_cast<std::size_t>(Field)]], FSeparator);
    }
    float Cell(TTableKind Kind, int Position) const override { return FCells.Read(Kind, Position); }

private:
    const TTypedCase& FTexts;
    TPickedCells FCells;
    char FSeparator;
};

class TCaseValues : public TSlabValues {
public:
    TCaseValues(const TCase& Case, const std::array<const TParsedRow*, 5>& Rows) : FCase(Case), FCells(Rows) {}
    // Numbers come as saved in the case, with no text to parse.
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
        return 0;
    }
    float Cell(TTableKind Kind, int Position) const override { return FCells.Read(Kind, Position); }

private:
    const TCase& FCase;
    TPickedCells FCells;
};

TSlabInput Read(const TSlabValues& values, bool floor, bool barrier, TCaseOutcome& outcome)
{
    // Joins the codes with single spaces in the order they are reported, e.g. "narrow_width
    // no_concrete". They stay even when the calculation later throws.
    return ReadSlabInput(values, floor, barrier, [&outcome](TRangeWarning warning) {
        if (!outcome.Warnings.empty())
            outcome.Warnings.push_back(' ');
        outcome.Warnings += kWarningCodes[static_cast<std::size_t>(warning)];
    });
}

// A typed critical RH, read as the design window reads its own.
float ReadCriticalRH(std::string_view text, char separator)
{
    float value = 0;
    try {
        value = ReadNumber(text, separator);
    } catch (const std::exception& e) {
        // Prefixes ReadNumber's message with the column name, so the error names the column.
        throw std::runtime_error(std::string(CriticalRHColumnName) + ": " + e.what());
    }
    if (!IsCriticalRHInRange(value))
        throw std::runtime_error(std::string(CriticalRHColumnName) + ": '" + EscapedUtf8(text) +
                                 "' is not above 0 and at most 100");
    return value;
}

// Leaves Error, Warnings and Input alone; the callers decide about those.
void ClearResults(TCaseOutcome& outcome)
{
    for (std::string& text : outcome.Results)
        text.clear();
    outcome.CriticalRH.clear();
    outcome.Verdict.clear();
    outcome.Margin.clear();
    outcome.Judgement.reset();
}

template <typename Work>
void Guarded(TCaseOutcome& outcome, const Work& work)
{
    // Resets everything first, so a reused outcome carries nothing from the previous case.
    ClearResults(outcome);
    outcome.Error.clear();
    outcome.Warnings.clear();
    outcome.Input.reset();
    try {
        work();
    } catch (const std::exception& e) {
        // Results written before the throw are dropped, but Input and Warnings set before it
        // remain.
        ClearResults(outcome);
        outcome.Error = e.what();
    }
}

}  // namespace

void TCaseOutcome::Fail(std::string Message)
{
    // Unlike a failed Guarded, this also drops Warnings and Input.
    ClearResults(*this);
    Warnings.clear();
    Input.reset();
    Error = std::move(Message);
}

const char* RangeWarningCode(int Index)
{
    return kWarningCodes[Index];
}

const TParsedRow& TBatchCalculator::Pick(TTableKind Kind, std::string_view Name, bool Needed) const
{
    // An empty name that is not needed stands for the table's first row and bypasses the cache.
    if (Name.empty() && !Needed)
        return FRows.First(Kind);
    const std::size_t index = IndexOf(Kind);
    // The null check keeps the initially empty names from matching before any row is found.
    if (FLastRow[index] && Name == FLastName[index])
        return *FLastRow[index];
    if (const TParsedRow* row = FRows.Find(Kind, Name)) {
        FLastName[index].assign(Name);
        FLastRow[index] = row;
        return *row;
    }
    // A name not found throws and leaves the cache unchanged.
    throw std::runtime_error("No " + std::string(kTableWords[IndexOf(Kind)]) + " named '" + EscapedUtf8(Name) +
                             "' in " + TableFileName(FRows.Language(), Kind).toStdString());
}

void TBatchCalculator::Finish(const TSlabInput& Input, std::optional<float> CriticalRH, TCaseOutcome& Outcome) const
{
    // Set before CalculateSlab, so the read case survives a throw from the calculation.
    Outcome.Input = Input;
    const TSlabResult result = CalculateSlab(Input);
    std::array<std::string, 10>& texts = Outcome.Results;
    texts[0] = FormatResult(result.TotalResistance);
    texts[1] = FormatResult(result.EquivalentThickness);
    texts[2] = FormatResult(result.U0);
    texts[3] = FormatResult(result.GroundTemp);
    texts[4] = FormatResult(result.GroundVapourContent);
    texts[5] = FormatResult(result.ConcreteTopTemp);
    texts[6] = FormatResult(result.ConcreteTopVapourContent);
    texts[7] = FormatResult(result.ConcreteTopRH);
    // Without a July RH, texts[8] stays as Guarded cleared it: empty.
    if (result.JulyRH)
        texts[8] = FormatResult(*result.JulyRH);
    texts[9] = FormatResult(result.DeltaT);
    for (std::string& text : texts)
        UseDecimalSeparator(text, FSeparators.Output);
    if (CriticalRH)
        JudgeBy(result, *CriticalRH, Outcome);
}

void TBatchCalculator::JudgeBy(const TSlabResult& Result, float CriticalRH, TCaseOutcome& Outcome) const
{
    const TVerdict verdict = Judge(Result, CriticalRH);
    Outcome.Judgement = verdict;
    // The empty check covers the first call, when FLastCritical still holds its default 0.
    if (FLastCriticalText.empty() || FLastCritical != verdict.CriticalRH) {
        FLastCritical = verdict.CriticalRH;
        FLastCriticalText = FormatFloatText(verdict.CriticalRH, FSeparators.Output).toStdString();
    }
    Outcome.CriticalRH = FLastCriticalText;
    // Condensation takes precedence over ok or not_ok.
    Outcome.Verdict = verdict.Condensation ? "condensation" : verdict.Ok ? "ok" : "not_ok";
    Outcome.Margin = FormatResult(verdict.MarginPoints);
    UseDecimalSeparator(Outcome.Margin, FSeparators.Output);
}

void TBatchCalculator::Calculate(const TTypedCase& Texts, TCaseOutcome& Outcome) const
{
    Guarded(Outcome, [&] {
        // Ticks are read first because the floor tick decides whether the floor name must be
        // found.
        const bool floor = ReadTick(Texts.Ticks[0], TickColumnNames[0]);
        const bool barrier = ReadTick(Texts.Ticks[1], TickColumnNames[1]);
        std::array<const TParsedRow*, 5> rows{};
        for (TTableKind kind : AllTableKinds)
            rows[IndexOf(kind)] = &Pick(kind, Texts.Names[IndexOf(kind)], kind != TTableKind::Floor || floor);
        const TSlabInput input = Read(TTextValues(Texts, rows, FSeparators.Input), floor, barrier, Outcome);
        // A critical RH typed for the case comes before the floor row's, which counts only
        // with a floor structure, as in the design window.
        std::optional<float> critical;
        if (!Texts.CriticalRH.empty())
            critical = ReadCriticalRH(Texts.CriticalRH, FSeparators.Input);
        else if (floor)
            critical = rows[IndexOf(TTableKind::Floor)]->CriticalRH;
        Finish(input, critical, Outcome);
    });
}

void TBatchCalculator::Calculate(const TCase& Case, TCaseOutcome& Outcome) const
{
    Guarded(Outcome, [&] {
        std::array<const TParsedRow*, 5> rows{};
        for (TTableKind kind : AllTableKinds) {
            const std::optional<TCasePick>& pick = Case.Pick(kind);
            // A kind without a pick gives an empty name, which Pick treats like an empty typed
            // one.
            const std::string name = pick ? pick->Name.toStdString() : std::string();
            rows[IndexOf(kind)] = &Pick(kind, name, kind != TTableKind::Floor || Case.HasFloorCovering);
        }
        const TSlabInput input = Read(TCaseValues(Case, rows), Case.HasFloorCovering, Case.HasVapourBarrier, Outcome);
        std::optional<float> critical;
        if (Case.HasFloorCovering)
            critical = rows[IndexOf(TTableKind::Floor)]->CriticalRH;
        Finish(input, critical, Outcome);
    });
}
