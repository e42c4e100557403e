// A cell's value as the user reads it: the edit text the grid and the calculation take,
// the text a message quotes, and the folded text a search that ignores case compares.
#pragma once

#include <QString>
#include <QVariant>

// The edit text of a cell: empty for an empty cell, a number with Separator ('.' or ',')
// (the shortest text that reads back to it), bytes as UTF-8, else the text.
QString CellText(const QVariant& Value, char Separator);

// A cell as a message quotes it: the edit text with control characters escaped,
// "(binary data, N bytes)" for a blob.
QString CellMessageText(const QVariant& Value, char Separator);

// Text with full Unicode case folding, so that "Straße" and "STRASSE" compare equal.
QString FoldedText(const QString& Text);
