// How one set of windows writes and reads numbers. The programs read the user's locale
// once where they start and hand the style down; nothing below them asks the locale.
#pragma once

#include <QStringView>

struct TNumberStyle {
    // '.' or ','.
    char DecimalSeparator = '.';

    // The style of a locale whose decimal point is DecimalPoint: ',' for a comma, else '.'.
    static TNumberStyle FromDecimalPoint(QStringView DecimalPoint);

    bool operator==(const TNumberStyle&) const = default;
};
