// Whether a shown text can part a number from its unit: the text laid out at every width
// from narrow to wide, as a wrapping label or a page lays it out, and each line's end read.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace ViloTest {

// The places ("85 | %") where Text, wrapped at some width in Font, ends a line on a number
// (or a word, before a unit in brackets) and begins the next with that unit; none when it
// never does.
inline QStringList UnitsPartedFromNumbers(const QString& Text, const QFont& Font = QFont())
{
    static const QRegularExpression unitFirst(
        QString::fromUtf8(
            "^(\\(?(%|‰|mm|cm|m|km|°C|K|g/m3|g/m³|kg/m3|m2K/W|m²K/W|m\\^2K/W|W/\\(m K\\)|s/m|percentage points|"
            "procentenheter)\\)?)(?![\\w°²³])"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression numberLast(QStringLiteral("\\d$"));
    static const QRegularExpression wordLast(QStringLiteral("[\\w)]$"));
    QStringList parted;
    const qreal widest = QFontMetricsF(Font).horizontalAdvance(Text) + 10;
    for (qreal width = 8; width < widest; width += 2) {
        QTextLayout layout(Text, Font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << Text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        for (int i = 1; i < lines.size(); ++i) {
            const QRegularExpressionMatch unit = unitFirst.match(lines[i]);
            if (!unit.hasMatch())
                continue;
            const bool bracketed = unit.captured(1).startsWith(QLatin1Char('('));
            if (lines[i - 1].contains(bracketed ? wordLast : numberLast)) {
                const QString place = lines[i - 1].right(12) + QStringLiteral(" | ") + unit.captured(1);
                if (!parted.contains(place))
                    parted << place;
            }
        }
    }
    return parted;
}

}  // namespace ViloTest
