// The report's second page: the design chart, the verdict and every input of the case, so
// that someone else can calculate the printed report again. The application hands it over
// from the design window (typed values and a painter of the chart); the report lays it out.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

#include "data/case/TCaseSheet.h"
#include "report/TReportPage.h"

// The case sheet (verdict lines wrapped to the page as they need) with its headings.
struct TReportPageTwo : TCaseSheet {
    using TRow = TCaseSheetRow;
    QString Heading;  // "Design"
    // Paints the chart into a rectangle in device units; empty for no chart.
    std::function<void(QPainter&, const QRectF&)> PaintChart;
    QString InputsHeading;  // "Inputs"

    // The page as one band that starts a sheet of its own (named "DesignBand").
    TReportBand Band() const;
};
