/*
 * Reports whether the Qt resources hold the bundled web page file.
 */
#include "web/WebPage.h"

#include <QFile>

bool HasWebPage()
{
    return QFile::exists(QStringLiteral(":/web/index.html"));
}
