/*
 * Draws a legend of its own onto a QChart as graphics items. The constructor makes one mark (a
 * small ellipse or a short line) and one text item for each entry and hides them all. Show changes
 * one entry's name or visibility and calls LayOut only when something changed. LayOut packs the
 * visible entries into rows and centres the rows above the bottom margin the chart had at
 * construction. It then widens or narrows that margin to make room for them. FHeight carries the
 * last layout's height, so the margin is set again only when the height or the margin differs.
 */
#include "chart/module/TChartLegend.h"

#include <QChart>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QPen>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal SampleWidth = 24;  // the line drawn before a name
constexpr qreal SampleGap = 4;     // between the line and the name
constexpr qreal EntryGap = 20;     // between two entries of a row
constexpr qreal RowGap = 2;
constexpr qreal AbovePlot = 6;  // between the axis' title and the legend
constexpr qreal PointSize = 10;
constexpr int FontPixels = 12;
// Every mark and text gets this Z value, so items with a lower one are painted beneath the legend.
constexpr qreal LegendZ = 6;

}  // namespace

// FBottomMargin keeps the chart's bottom margin as it is at construction. LayOut adds the legend's
// height to it, so it must be read before any layout has changed the margin.
TChartLegend::TChartLegend(QChart* Chart, const std::vector<TEntry>& Entries)
    : FChart(Chart), FBottomMargin(Chart->margins().bottom())
{
    FChart->legend()->hide();
    QFont font;
    font.setPixelSize(FontPixels);
    for (const TEntry& entry : Entries) {
        TItem item;
        if (entry.Mark == TMark::Point) {
            // Centred on its own origin, so setPos in LayOut places the point's middle.
            auto* point = new QGraphicsEllipseItem(-PointSize / 2, -PointSize / 2, PointSize, PointSize, FChart);
            point->setBrush(entry.Colour);
            point->setPen(QPen(Qt::white, 1));
            item.Mark = point;
        } else {
            // Starts at the origin, so setPos in LayOut places the line's left end.
            auto* line = new QGraphicsLineItem(0, 0, SampleWidth, 0, FChart);
            line->setPen(QPen(entry.Colour, 2, entry.Style));
            item.Mark = line;
        }
        item.Text = new QGraphicsTextItem(FChart);
        item.Text->setFont(font);
        item.Text->setDefaultTextColor(Qt::black);
        // Without a document margin the bounding box is the text alone, which is what LayOut
        // measures.
        item.Text->document()->setDocumentMargin(0);
        for (QGraphicsItem* part : {item.Mark, static_cast<QGraphicsItem*>(item.Text)}) {
            part->setZValue(LegendZ);
            // The legend takes no mouse buttons, so presses go to the items beneath it.
            part->setAcceptedMouseButtons(Qt::NoButton);
            part->setVisible(false);
        }
        FItems.push_back(item);
    }
}

void TChartLegend::Show(std::size_t Index, bool Visible, const QString& Name)
{
    // at throws std::out_of_range for an Index past the entries.
    TItem& item = FItems.at(Index);
    const bool named = item.Text->toPlainText() == Name;
    // A hidden entry stays as it is when only its name changes. The new name is set when the entry
    // is next shown.
    if (item.Visible == Visible && (named || !Visible))
        return;
    if (!named)
        item.Text->setPlainText(Name);
    item.Visible = Visible;
    LayOut();
}

void TChartLegend::LayOut()
{
    const QRectF area = FChart->rect();
    // The rows get the chart's width less the wider side margin on both sides, but never less than
    // four sample widths (96). For example, a 960-wide chart with side margins 20 and 10 gives
    // width 920 and textRoom 892.
    const qreal side = std::max(FChart->margins().left(), FChart->margins().right());
    const qreal width = std::max<qreal>(area.width() - 2 * side, SampleWidth * 4);
    const qreal textRoom = width - SampleWidth - SampleGap;

    // Rows of whole entries: an entry goes to the next row when it does not fit on this one.
    struct TPlaced {
        TItem* Item;
        qreal Width, Height;
    };
    // rows starts with one empty row, so rows.back() exists for the first entry.
    std::vector<std::vector<TPlaced>> rows(1);
    qreal rowWidth = 0;
    for (TItem& item : FItems) {
        item.Mark->setVisible(item.Visible);
        item.Text->setVisible(item.Visible);
        if (!item.Visible)
            continue;
        // Width -1 undoes an earlier wrap, so a name wrapped on a narrower chart is measured at
        // its natural width again.
        item.Text->setTextWidth(-1);
        if (item.Text->boundingRect().width() > textRoom)
            item.Text->setTextWidth(textRoom);  // wrapped at its spaces, never cut
        const QRectF text = item.Text->boundingRect();
        const TPlaced placed{&item, SampleWidth + SampleGap + text.width(), text.height()};
        // The first entry of a row needs only its own width. A later one also needs the gap: with
        // row width 300 and an entry of 150 it needs 470, and if width is 400 that entry opens a
        // new row of width 150. A lone entry never moves on, even when it is wider than width.
        const qreal needed = rows.back().empty() ? placed.Width : rowWidth + EntryGap + placed.Width;
        if (!rows.back().empty() && needed > width) {
            rows.emplace_back();
            rowWidth = placed.Width;
        } else {
            rowWidth = needed;
        }
        rows.back().push_back(placed);
    }

    qreal height = 0;
    for (const auto& row : rows)
        if (!row.empty()) {
            qreal rowHeight = 0;
            for (const TPlaced& p : row)
                rowHeight = std::max(rowHeight, p.Height);
            // RowGap goes between rows but not before the first. With no visible entries, height
            // stays 0.
            height += (height > 0 ? RowGap : 0) + rowHeight;
        }

    // From the bottom margin up: rows centred under the plot.
    qreal top = area.bottom() - FBottomMargin - height;
    for (const auto& row : rows) {
        if (row.empty())
            continue;
        // Starting at -EntryGap makes n entries add only n-1 gaps.
        qreal rowWidthNow = -EntryGap, rowHeight = 0;
        for (const TPlaced& p : row) {
            rowWidthNow += EntryGap + p.Width;
            rowHeight = std::max(rowHeight, p.Height);
        }
        // Centred on the whole chart's width, not on the plot's.
        qreal left = area.left() + (area.width() - rowWidthNow) / 2;
        for (const TPlaced& p : row) {
            // The mark beside the name's first line.
            const qreal firstLine = top + QFontMetricsF(p.Item->Text->font()).height() / 2;
            if (p.Item->Mark->type() == QGraphicsEllipseItem::Type)
                p.Item->Mark->setPos(left + SampleWidth / 2, firstLine);
            else
                p.Item->Mark->setPos(left, std::round(firstLine) + 0.5);
            p.Item->Text->setPos(left + SampleWidth + SampleGap, top);
            left += p.Width + EntryGap;
        }
        top += rowHeight + RowGap;
    }

    // Room below the plot for the rows, and no more: the plot grows when they take fewer.
    const int bottom = FBottomMargin + static_cast<int>(std::ceil(height > 0 ? height + AbovePlot : 0));
    if (height != FHeight || FChart->margins().bottom() != bottom) {
        QMargins margins = FChart->margins();
        margins.setBottom(bottom);
        FChart->setMargins(margins);
    }
    FHeight = height;
}
