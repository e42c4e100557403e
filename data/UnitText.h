// Quantities in shown texts: a number and its unit are one unit of reading, so that a line
// never breaks between "85" and "%", nor a caption between its word and "(m)".
#pragma once

#include <QList>
#include <QString>

#include <utility>

// Text with every space between a number and the unit after it, and between a word and a
// unit in brackets after it ("Length (m)"), made a non-breaking space; the rest unchanged.
QString KeepUnitsTogether(const QString& Text);

// The ranges [from, to) of Text that hold a number or word and its unit as KeepUnitsTogether
// joins them, each with the space(s) between them: where a line must not break.
QList<std::pair<int, int>> QuantitySpans(const QString& Text);
