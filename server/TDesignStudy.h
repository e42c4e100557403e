// POST /api/design: what the design window shows for a case and a sweep (chart points,
// verdict panel, points table), from the calculation's own reads and calc/'s sweeps,
// the design window's rules and texts.
#pragma once

#include <QJsonObject>
#include <QString>

#include <cstddef>

#include "calc/slab.h"
#include "data/study/TDesignFindings.h"

class TNamedRows;
class TTableSet;
struct TCalculateRequest;
struct TDesignTexts;

// A case's design study as the design window finds it, with what the chart is drawn from.
struct TServerDesign {
    const TDesignTexts* Texts = nullptr;  // of the request's language
    TSlabInput Input;                     // the case read as Calculate reads it
    std::size_t Variable = 0;             // in TSweepVariable order
    TDesignFindings Findings;
};

// Request's case swept over Variable (its API name) from From to To (as typed), judged by
// CriticalRH (as typed; blank for the floor row's). Throws TApiError 400 for an unknown
// variable, 422 with the error box's text for a case the calculation window refuses to read.
TServerDesign FindServerDesign(const TCalculateRequest& Request, const QString& Variable, const QString& From,
                               const QString& To, const QString& CriticalRH, const TNamedRows& Rows,
                               const TTableSet& Tables);

// Body (a calculate body with "variable", "from" and "to") over Rows and the tables of
// its language. Throws TApiError 400 for a body that is not one, 422 with the error box's
// text for a case the calculation window refuses to read.
QJsonObject StudyDesign(const QJsonObject& Body, const TNamedRows& Rows, const TTableSet& Tables);
