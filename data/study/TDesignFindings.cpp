/*
 * Builds what a design study says. It chooses the critical RH, either typed or the floor row's,
 * and words why there is none, reads the range and runs StudyDesign. It then collects the panel
 * sentences in a fixed order with the table headers. PointCellText later renders each table cell
 * using the column layout from Columns, which must match the headers built here for the same Floor
 * and CriticalRH.
 */
#include "data/study/TDesignFindings.h"

#include "calc/numtext.h"
#include "data/MessageText.h"
#include "data/TErrorGuard.h"

namespace {

QString Decimals(float value, int decimals, char separator)
{
    return QString::fromStdString(FormatDecimals(value, decimals, separator));
}

// Columns and the header block in FindDesign add these under the same conditions; otherwise cells
// land under the wrong headers.
enum class TColumn { Input, ConcreteTop, July, Verdict, Note };

std::vector<TColumn> Columns(bool floor, bool critical)
{
    std::vector<TColumn> columns{TColumn::Input, TColumn::ConcreteTop};
    if (floor)
        columns.push_back(TColumn::July);
    if (critical)
        columns.push_back(TColumn::Verdict);
    columns.push_back(TColumn::Note);
    return columns;
}

}  // namespace

TDesignFindings FindDesign(const TDesignTexts& Texts, const TDesignQuestion& Question)
{
    TDesignFindings f;
    const char separator = Question.Separator;
    const bool floor = Question.Input.HasFloorCovering;
    f.Floor = floor;
    // Row names from the tables are quoted in sentences: escaped, so none can break or reverse one.
    const QString floorName = EscapedText(Question.FloorName);

    // The critical RH: the own value first, else the floor row's.
    const TCriticalRHChoice choice = ChooseCriticalRH(Question.OwnCriticalRH, Question.FloorCriticalRH, separator);
    f.CriticalRH = choice.Value;
    const QString source = choice.Own ? Texts.OwnValue : Texts.FromFloor.arg(floorName);
    // Shown only when there is no critical RH; stays empty when choice.WhyNone is None.
    QString noVerdict;
    switch (choice.WhyNone) {
        using enum TCriticalRHChoice::TNone;
        case None:
            break;
        case OwnOutOfRange:
            noVerdict = Texts.OverrideRange;
            break;
        case OwnUnreadable:
            noVerdict = Texts.BadOverride.arg(ErrorBoxText(choice.Error));
            break;
        case FloorOutOfRange:
            noVerdict = Texts.BadCell.arg(floorName, Texts.OverrideRange);
            break;
        case NoFloorStructure:
            noVerdict = Texts.NoFloorTicked.arg(Question.FloorCheckText);
            break;
        case NoColumn:
            noVerdict = Texts.NoColumn;
            break;
        case EmptyCell:
            noVerdict = Texts.EmptyCell.arg(floorName);
            break;
        case BadCell:
            noVerdict = Texts.BadCell.arg(floorName, ErrorBoxText(choice.Error));
            break;
    }

    // The range, read as the calculation reads its boxes.
    const TStudyRange range = ReadStudyRange(Question.From.toStdString(), Question.To.toStdString(), separator);
    const bool rangeRead = range.State == TStudyRange::TState::Read;
    // An unread range gives StudyDesign 0..0, whose points are never exposed because Points stays
    // null.
    f.Study = StudyDesign(Question.Input, Question.Variable, rangeRead ? range.From : 0, rangeRead ? range.To : 0,
                          f.CriticalRH);
    // Lines order: current fault, then verdict or why none, then the range problem, gaps and least
    // thickness.
    if (!f.Study.Current)
        f.Lines << Texts.CurrentFault.arg(ErrorBoxText(QString::fromStdString(f.Study.CurrentFault)));
    if (!f.CriticalRH)
        f.Lines << Texts.NoVerdict.arg(noVerdict);
    else if (f.Study.Verdict)
        f.Lines << VerdictSentence(Texts, *f.Study.Verdict, source, separator) + QLatin1Char('.');

    f.Headers << Texts.Variables[static_cast<std::size_t>(Question.Variable)] << Texts.ConcreteTopColumn;
    if (floor)
        f.Headers << Texts.JulyColumn;
    if (f.CriticalRH)
        f.Headers << Texts.VerdictColumn;
    f.Headers << Texts.NoteColumn;

    if (range.State == TStudyRange::TState::Unreadable)
        f.Lines << Texts.BadRange.arg(ErrorBoxText(QString::fromStdString(range.Error)));
    else if (range.State == TStudyRange::TState::Empty)
        f.Lines << Texts.EmptyRange;
    if (rangeRead) {
        // Moved into a shared immutable vector so copies of the findings share the points;
        // clearing leaves Study.Points empty rather than moved-from.
        f.Points = std::make_shared<const std::vector<TSweepPoint>>(std::move(f.Study.Points));
        f.Study.Points.clear();
        if (f.Study.Gaps > 0)
            f.Lines << Texts.Gaps.arg(f.Study.Gaps).arg(ErrorBoxText(QString::fromStdString(f.Study.FirstGapFault)));
        if (f.Study.Least && !f.Points->empty()) {
            // The first and last points' X give the range as studied.
            f.LeastLine = LeastThicknessSentence(Texts, *f.Study.Least, ShortNumberText(f.Points->front().X, separator),
                                                 ShortNumberText(f.Points->back().X, separator), separator);
            f.Lines << f.LeastLine;
        }
    }
    return f;
}

QString PointCellText(const TDesignFindings& Findings, int Row, int Column, char Separator, const TDesignTexts& Texts)
{
    // Rebuilt per call from the findings, so it matches the headers. Points must be non-null,
    // which holds only when the range was read; at() throws for a row or column outside the table.
    const std::vector<TColumn> columns = Columns(Findings.Floor, Findings.CriticalRH.has_value());
    const TSweepPoint& p = Findings.Points->at(static_cast<std::size_t>(Row));
    const TColumn column = columns.at(static_cast<std::size_t>(Column));
    if (column == TColumn::Input)
        return ShortNumberText(p.X, Separator);
    // A point without a concrete RH shows its fault in the note and leaves other cells empty.
    if (!p.ConcreteTopRH)
        return column == TColumn::Note ? QString::fromStdString(p.Fault) : QString();
    TSlabResult result;
    result.ConcreteTopRH = *p.ConcreteTopRH;
    result.JulyRH = p.JulyRH;
    // Without a critical RH it judges by CondensationRH, so the condensation note still appears
    // while the verdict column is absent.
    const TVerdict verdict = Judge(result, Findings.CriticalRH.value_or(CondensationRH));
    switch (column) {
        case TColumn::ConcreteTop:
            return Decimals(*p.ConcreteTopRH, 4, Separator);
        case TColumn::July:
            return p.JulyRH ? Decimals(*p.JulyRH, 4, Separator) : QString();
        case TColumn::Verdict:
            return verdict.Ok ? Texts.OkWord : Texts.NotOkWord;
        // Only the note reaches here, since the input column returned earlier.
        default:
            return verdict.Condensation ? Texts.CondensationWord : QString();
    }
}
