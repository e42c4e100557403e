/*
 * Holds the case texts of the calculation window in English and in Swedish, and formats one line
 * of the differences box. Each language's table is built once, on the first call to CaseTexts, and
 * kept in a function-local static. CaseDifferenceLine picks the template for a difference's kind,
 * fills its placeholders through QString::arg and wraps the result in RowLine. Every name and
 * value goes through EscapedExcerpt before it is placed in a line.
 */
#include "data/case/TCaseTexts.h"

#include "data/MessageText.h"
#include "data/case/TCasePicks.h"
#include "data/tables/TTableKind.h"

namespace {

// Placeholders %1 to %3 are filled later with QString::arg, and an "&" marks the letter of a
// button's Qt keyboard mnemonic.
TCaseTexts English()
{
    TCaseTexts t;
    t.OpenTitle = QStringLiteral("Open Case");
    t.SaveTitle = QStringLiteral("Save Case As");
    t.FileFilter = QStringLiteral("Vilo cases (*.vilo)");
    t.UnsavedQuestion = QStringLiteral("The case \"%1\" has changes that are not saved.\nSave them?");
    t.SaveButton = QStringLiteral("&Save");
    t.DiscardButton = QStringLiteral("&Discard");
    t.CancelButton = QStringLiteral("Cancel");
    t.StaleResults = QStringLiteral(
        "These results no longer belong to the inputs, ticks and picks above: press Calculate to bring them up to "
        "date.");
    t.DifferencesIntro =
        QStringLiteral("The tables have changed since \"%1\" was saved. The case uses the tables as they are now:");
    // RowLine is the outer template: %3 receives the kind-specific text built from the templates
    // below.
    t.RowLine = QStringLiteral("%1, row \"%2\": %3");
    t.MissingRow = QStringLiteral("no row of that name; the case uses \"%1\" now");
    t.MissingRowNone = QStringLiteral("no row of that name, and the table has no rows");
    t.ChangedValue = QStringLiteral("column \"%1\" saved %2, now %3");
    t.MissingColumn = QStringLiteral("column \"%1\" is gone (saved %2)");
    t.NewColumn = QStringLiteral("new column \"%1\" (now %2)");
    t.MovedColumn = QStringLiteral("column \"%1\" saved as column %2, now column %3");
    t.MoreDifferences = QStringLiteral("... and %1 more");
    t.Empty = QStringLiteral("(empty)");
    t.NoFileOpen = QStringLiteral("(none)");
    t.ReportQuestion = QStringLiteral("The results do not belong to the inputs (changed since Calculate).");
    t.CalculateNowButton = QStringLiteral("&Calculate now");
    t.ReportAnywayButton = QStringLiteral("&Report anyway");
    t.DesignSettingError = QStringLiteral("In the design window: %1");
    return t;
}

TCaseTexts Swedish()
{
    TCaseTexts t;
    t.OpenTitle = QString::fromUtf8("\u00d6ppna fall");
    t.SaveTitle = QStringLiteral("Spara fall som");
    t.FileFilter = QStringLiteral("Vilo-fall (*.vilo)");
    t.UnsavedQuestion = QString::fromUtf8("Fallet \"%1\" har \u00e4ndringar som inte \u00e4r sparade.\nSpara dem?");
    t.SaveButton = QStringLiteral("&Spara");
    t.DiscardButton = QStringLiteral("Spara &inte");
    t.CancelButton = QStringLiteral("Avbryt");
    t.StaleResults = QString::fromUtf8(
        "Resultaten h\u00f6r inte l\u00e4ngre till indata, kryss och val ovan: tryck p\u00e5 Ber\u00e4kna f\u00f6r "
        "att uppdatera dem.");
    t.DifferencesIntro = QString::fromUtf8(
        "Tabellerna har \u00e4ndrats sedan \"%1\" sparades. Fallet anv\u00e4nder tabellerna som de \u00e4r nu:");
    t.RowLine = QStringLiteral("%1, rad \"%2\": %3");
    t.MissingRow = QString::fromUtf8("ingen rad med det namnet; fallet anv\u00e4nder nu \"%1\"");
    t.MissingRowNone = QString::fromUtf8("ingen rad med det namnet, och tabellen har inga rader");
    t.ChangedValue = QStringLiteral("kolumn \"%1\" sparad %2, nu %3");
    t.MissingColumn = QString::fromUtf8("kolumn \"%1\" finns inte l\u00e4ngre (sparad %2)");
    t.NewColumn = QStringLiteral("ny kolumn \"%1\" (nu %2)");
    t.MovedColumn = QStringLiteral("kolumn \"%1\" sparad som kolumn %2, nu kolumn %3");
    t.MoreDifferences = QStringLiteral("... och %1 till");
    t.Empty = QStringLiteral("(tom)");
    t.NoFileOpen = QStringLiteral("(inga)");
    t.ReportQuestion =
        QString::fromUtf8("Resultaten h\u00f6r inte till indata (n\u00e5got har \u00e4ndrats sedan Ber\u00e4kna).");
    t.CalculateNowButton = QString::fromUtf8("&Ber\u00e4kna nu");
    t.ReportAnywayButton = QString::fromUtf8("&Rapport \u00e4nd\u00e5");
    t.DesignSettingError = QString::fromUtf8("I dimensioneringsf\u00f6nstret: %1");
    return t;
}

}  // namespace

const TCaseTexts& CaseTexts(TLanguage Language)
{
    // Both tables are built at the first call under C++'s thread-safe static initialisation, and
    // the returned reference stays valid for the rest of the program. Any language other than
    // Swedish gets English.
    static const TCaseTexts english = English();
    static const TCaseTexts swedish = Swedish();
    return Language == TLanguage::Swedish ? swedish : english;
}

QString CaseDifferenceLine(const TCaseTexts& Texts, TLanguage Language, const QString& TableCaption,
                           const TCaseDifference& Difference, char Separator)
{
    // The table is named as "caption (file)", pairing the lookup caption with the table's file for
    // Language.
    const QString table = QStringLiteral("%1 (%2)").arg(TableCaption, TableFileName(Language, Difference.Table));
    // Names and values come from the case file and the tables: quoted, never obeyed, and
    // cut short enough for the box to fit on the screen.
    const auto value = [&](const QVariant& v) {
        // An empty text, whether from an empty cell or an invalid QVariant, shows as Texts.Empty,
        // such as "(empty)", instead of nothing.
        const QString text = CaseValueText(v, Separator);
        return text.isEmpty() ? Texts.Empty : EscapedExcerpt(text);
    };
    const QString column = EscapedExcerpt(Difference.Column);
    QString what;
    switch (Difference.Kind) {
        case TCaseDifference::TKind::MissingRow:
            // An invalid Current means Compare found no current row or no name column, so the
            // no-rows text is used.
            what =
                Difference.Current.isValid() ? Texts.MissingRow.arg(value(Difference.Current)) : Texts.MissingRowNone;
            break;
        case TCaseDifference::TKind::ChangedValue:
            // The multi-argument arg fills %1 to %3 in one pass, so a "%2" inside a quoted value
            // is not replaced in turn.
            what = Texts.ChangedValue.arg(column, value(Difference.Saved), value(Difference.Current));
            break;
        case TCaseDifference::TKind::MissingColumn:
            what = Texts.MissingColumn.arg(column, value(Difference.Saved));
            break;
        case TCaseDifference::TKind::NewColumn:
            what = Texts.NewColumn.arg(column, value(Difference.Current));
            break;
        case TCaseDifference::TKind::MovedColumn:
            // Positions are stored from 0 and shown from 1: saved 0 and current 2 read "saved as
            // column 1, now column 3".
            what = Texts.MovedColumn.arg(column, QString::number(Difference.Saved.toInt() + 1),
                                         QString::number(Difference.Current.toInt() + 1));
            break;
    }
    return Texts.RowLine.arg(table, EscapedExcerpt(Difference.Row), what);
}
