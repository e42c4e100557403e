/*
 * Builds the error's message from the cell text and column name, each escaped by EscapedText.
 */
#include "data/tables/TFieldError.h"

#include "data/MessageText.h"

TFieldError::TFieldError(const QString& text, const QString& fieldName)
    : TDatabaseError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                         .arg(EscapedText(text), EscapedText(fieldName)))
{
}
