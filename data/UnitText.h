// Quantities in shown texts: a number and its unit are one unit of reading, so that a line
// never breaks between "85" and "%", nor a caption between its word and "(m)".
#pragma once

#include <QString>

// Text with every space between a number and the unit after it, and between a word and a
// unit in brackets after it ("Length (m)"), made a non-breaking space; the rest unchanged.
QString KeepUnitsTogether(const QString& Text);
