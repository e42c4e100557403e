/*
 * Maps a locale's decimal point to one of the two separators a style keeps.
 */
#include "data/TNumberStyle.h"

TNumberStyle TNumberStyle::FromDecimalPoint(QStringView DecimalPoint)
{
    return TNumberStyle{DecimalPoint == u"," ? ',' : '.'};
}
