// The report's second page: the design chart, the verdict and every input of the case, so
// that someone else can calculate the printed report again. The application hands it over
// from the design window (typed values and a painter of the chart); the report lays it out.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

#include "report/TReportPage.h"

struct TReportPageTwo {
    QString Heading;  // "Design"
    // Paints the chart into a rectangle in device units; empty for no chart.
    std::function<void(QPainter&, const QRectF&)> PaintChart;
    QStringList VerdictLines;                         // sentences, wrapped to the page as they need
    QString InputsHeading;                            // "Inputs"
    std::vector<std::pair<QString, QString>> Inputs;  // caption, value as typed
    // The picked rows: the lookup's caption, the row's name, every other column's name and text.
    struct TRow {
        QString Caption;
        QString Name;
        std::vector<std::pair<QString, QString>> Values;
    };
    std::vector<TRow> Rows;

    // The page as one band that starts a sheet of its own (named "DesignBand").
    TReportBand Band() const;
};
