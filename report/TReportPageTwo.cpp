/*
 * Lays out the report's second page as one Detail band that starts a sheet of its own: a heading,
 * a framed chart, the wrapped verdict, then an inputs heading over two columns. A running top in
 * millimetres moves down by the 9 pt line height.
 */
#include "report/TReportPageTwo.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>

#include "report/TReportRenderer.h"

namespace {

constexpr double HeadingPt = 16;
constexpr double SubheadingPt = 12;
constexpr double TextPt = 9;
constexpr double ChartTopMm = 10.6;
constexpr double ChartHeightMm = 105;
constexpr double PageWidthMm = 188.6;  // inside the frames, as page one
// Inputs on the left, the picked rows on the right.
constexpr double LeftColumnMm = 2.1;
constexpr double LeftValueMm = 60;  // from the left column
constexpr double LeftWidthMm = 100;
constexpr double RightColumnMm = LeftColumnMm + LeftWidthMm + 2;
// With the values above, the right column starts at 104.1 mm and is 84.5 mm wide.
constexpr double RightWidthMm = PageWidthMm - RightColumnMm;
constexpr double IndentMm = 3;       // a row's columns below its name
constexpr double RightValueMm = 57;  // from the right column

// A room of 0, as the headings use, lets the renderer draw the text at full size without shrinking
// or shortening it.
TReportElement Text(const QString& name, double leftMm, double topMm, const QString& text, double roomMm,
                    double pointSize = TextPt)
{
    TReportElement e;
    e.Name = name;
    e.Kind = TElementKind::Text;
    e.LeftMm = leftMm;
    e.TopMm = topMm;
    e.WidthMm = roomMm;
    e.FontPt = pointSize;
    e.Text = text;
    return e;
}

// Words of Text in lines no wider than WidthMm at PointSize, measured at print resolution.
QStringList Wrapped(const QString& text, double pointSize, double widthMm)
{
    static const QImage reference = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(47244);  // 1200 dpi
        image.setDotsPerMeterY(47244);
        return image;
    }();
    const QFontMetricsF metrics(TReportRenderer::Font(pointSize), &reference);
    // For the verdict's 184.6 mm this is about 8721 pixels at 1200 dpi.
    const double widthPx = widthMm / 25.4 * 1200;
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A line is only broken when it already holds a word, so a single word wider than the line
        // stays whole on a line of its own; empty or all-space text gives no lines.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > widthPx) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

}  // namespace

TReportBand TReportPageTwo::Band() const
{
    // Top and height start at 0, and the height is set at the end; the last field makes the band
    // start a new sheet.
    TReportBand band{QStringLiteral("DesignBand"), TBandKind::Detail, 0, 0, {}, true};
    auto& e = band.Elements;
    const double line = TReportRenderer::LineHeightMm(TextPt);
    e.push_back(Text(QStringLiteral("DesignHeading"), 10.6, 2.1, Heading, 0, HeadingPt));

    TReportElement frame;
    frame.Name = QStringLiteral("DesignChartFrame");
    frame.Kind = TElementKind::Frame;
    frame.TopMm = ChartTopMm;
    frame.WidthMm = PageWidthMm;
    frame.HeightMm = ChartHeightMm;
    e.push_back(frame);
    TReportElement chart;
    chart.Name = QStringLiteral("DesignChart");
    chart.Kind = TElementKind::Drawing;
    chart.LeftMm = 1;
    chart.TopMm = ChartTopMm + 1;
    chart.WidthMm = PageWidthMm - 2;
    chart.HeightMm = ChartHeightMm - 2;
    chart.Paint = PaintChart;
    // Without a painter the chart is disabled and left out of the page, while its frame is still
    // drawn.
    chart.Enabled = static_cast<bool>(PaintChart);
    e.push_back(chart);

    double y = ChartTopMm + ChartHeightMm + 3;
    int verdict = 0;
    for (const QString& sentence : VerdictLines) {
        // Each wrapped line becomes its own element, numbered across all sentences, with a third
        // of a line between sentences.
        for (const QString& wrapped : Wrapped(sentence, TextPt, PageWidthMm - 4)) {
            e.push_back(Text(QStringLiteral("DesignVerdict%1").arg(++verdict), 2.1, y, wrapped, PageWidthMm - 4));
            y += line;
        }
        y += line / 3;
    }

    y += 2;
    e.push_back(Text(QStringLiteral("DesignInputsHeading"), 2.1, y, InputsHeading, 0, SubheadingPt));
    y += TReportRenderer::LineHeightMm(SubheadingPt) + 1;

    // Left: the typed inputs and ticks; right: the picked rows with their values.
    const auto pair = [&](const QString& name, double left, double valueLeft, double right, double top,
                          const QString& caption, const QString& value) {
        // Each text's room ends 1 mm before the next column. For an input, the caption at 2.1 mm
        // gets 59 mm and the value at 62.1 mm gets 39 mm.
        e.push_back(Text(name + QStringLiteral("Caption"), left, top, caption, valueLeft - left - 1));
        e.push_back(Text(name + QStringLiteral("Value"), valueLeft, top, value, right - valueLeft - 1));
    };
    // The two columns start level and move down independently.
    double left = y;
    for (std::size_t i = 0; i < Inputs.size(); ++i) {
        pair(QStringLiteral("DesignInput%1").arg(i + 1), LeftColumnMm, LeftColumnMm + LeftValueMm,
             LeftColumnMm + LeftWidthMm, left, Inputs[i].first, Inputs[i].second);
        left += line;
    }
    double right = y;
    const double rightEdge = RightColumnMm + RightWidthMm;
    for (std::size_t r = 0; r < Rows.size(); ++r) {
        const TRow& row = Rows[r];
        // The name has the column's width: a long floor name stays whole.
        e.push_back(Text(QStringLiteral("DesignRow%1").arg(r + 1), RightColumnMm, right,
                         row.Caption + QStringLiteral(": ") + row.Name, RightWidthMm - 1));
        right += line;
        for (std::size_t v = 0; v < row.Values.size(); ++v) {
            pair(QStringLiteral("DesignRow%1Column%2").arg(r + 1).arg(v + 1), RightColumnMm + IndentMm,
                 RightColumnMm + RightValueMm, rightEdge, right, row.Values[v].first, row.Values[v].second);
            right += line;
        }
        right += line / 3;
    }
    // The band ends 2 mm below whichever column reaches lower.
    band.HeightMm = std::max(left, right) + 2;
    return band;
}
