// A case file's case as the page's JSON and back: the calculate body, the details
// dialog's fields and the design window's settings.
#pragma once

#include <QJsonObject>
#include <QString>

#include "data/case/TCase.h"

// Case's inputs, ticks and picks as a calculate body (numbers as saved, with a point).
QJsonObject CalculateBodyOf(const TCase& Case);

// {"name", "project", "contact_lines"} of the details dialog.
QJsonObject DetailsJsonOf(const TCaseDetails& Details);

// {"variable", "from", "to", "critical_rh", "include_in_report"}, texts with a point.
QJsonObject DesignJsonOf(const TCaseDesign& Design);

// The details of Object (named Path in messages). Throws TApiError 400 for a member of
// the wrong type.
TCaseDetails ReadDetails(const QJsonObject& Object, const QString& Path);

// The design settings of Object, numbers read with Separator. Throws TApiError 400 for a
// member of the wrong type or an unknown variable, 422 for a text that is not a number.
TCaseDesign ReadDesign(const QJsonObject& Object, const QString& Path, char Separator);
