// POST /api/design: what the design window shows for a case and a sweep (chart points,
// verdict panel, points table), from the calculation's own reads and calc/'s sweeps,
// the design window's rules and texts.
#pragma once

#include <QJsonObject>

class TNamedRows;
class TTableSet;

// Body (a calculate body with "variable", "from" and "to") over Rows and the tables of
// its language. Throws TApiError 400 for a body that is not one, 422 with the error box's
// text for a case the calculation window refuses to read.
QJsonObject StudyDesign(const QJsonObject& Body, const TNamedRows& Rows, const TTableSet& Tables);
