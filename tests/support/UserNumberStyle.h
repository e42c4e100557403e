// The number style a program makes as it starts, from the user's locale: in a test, Qt's
// default locale as the test set it.
#pragma once

#include <QLocale>

#include "data/TNumberStyle.h"

namespace ViloTest {

inline TNumberStyle UserNumberStyle()
{
    return TNumberStyle::FromDecimalPoint(QLocale().decimalPoint());
}

}  // namespace ViloTest
