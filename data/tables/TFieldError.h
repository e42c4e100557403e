// A cell text that its column cannot take.
#pragma once

#include "data/tables/TDatabaseError.h"

// what() is exactly "'<text>' is not a valid floating point value for field '<column>'",
// text and column name with their control characters escaped (EscapedText).
class TFieldError : public TDatabaseError {
public:
    TFieldError(const QString& text, const QString& fieldName);
};
