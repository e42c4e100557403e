/*
 * Stores the message as UTF-8 in runtime_error; Message decodes it.
 */
#include "data/tables/TDatabaseError.h"

TDatabaseError::TDatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString TDatabaseError::Message() const
{
    return QString::fromUtf8(what());
}
