#include "data/UnitText.h"

#include <QRegularExpression>

namespace {

// The units the program shows: of the inputs, results, tables and the design window.
const QString Units = QStringLiteral(
    "percentage points|procentenheter|%|\u2030|mm|cm|km|m2K/W|m\u00b2K/W|m\\^2K/W|m2/s|m\u00b2/s|m|\u00b0C|K|"
    "kg/m3|kg/m\u00b3|g/m3|g/m\u00b3|W/\\(m[ \u00a0\u00b7]?K\\)|W/mK|s/m");

// A number and a unit after it ("85 %", "(2 mm)"), which must not run on into a word
// ("5 months" is no quantity); or a word and a unit in brackets after it ("Length (m)").
const QRegularExpression& AfterNumber()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\d([ \u00a0]+)(?:%1)(?![\\w\u00b0\u00b2\u00b3])").arg(Units),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& AfterWord()
{
    static const QRegularExpression pattern(QStringLiteral("[\\w)]([ \u00a0]+)\\((?:%1)\\)").arg(Units),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

}  // namespace

QString KeepUnitsTogether(const QString& Text)
{
    QString kept = Text;
    for (const QRegularExpression* pattern : {&AfterNumber(), &AfterWord()}) {
        QRegularExpressionMatchIterator it = pattern->globalMatch(Text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            for (qsizetype i = match.capturedStart(1); i < match.capturedEnd(1); ++i)
                kept[i] = QChar(0x00a0);
        }
    }
    return kept;
}
