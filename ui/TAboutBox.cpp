/*
 * Builds the About box's title and text in Swedish or English and shows them in a modal box with
 * the application icon. The text gives the program version, a short description, the licence and
 * the Qt version.
 */
#include "ui/TAboutBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QtGlobal>

#include "ViloVersion.h"

QString AboutTitle(TLanguage Language)
{
    return Language == TLanguage::Swedish ? QStringLiteral("Om Vilo") : QStringLiteral("About Vilo");
}

QString AboutText(TLanguage Language)
{
    // The Qt the program runs on; the one it was built with too, when they differ.
    QString qt = QString::fromLatin1(qVersion());
    // qVersion is the Qt loaded at run time and QT_VERSION_STR the one compiled against; with
    // run-time x and build-time y the line reads "x (built with y)".
    if (qt != QLatin1String(QT_VERSION_STR))
        qt += Language == TLanguage::Swedish ? QStringLiteral(" (byggd med %1)").arg(QLatin1String(QT_VERSION_STR))
                                             : QStringLiteral(" (built with %1)").arg(QLatin1String(QT_VERSION_STR));
    // %1 takes the program version and %2 the Qt line in both languages.
    if (Language == TLanguage::Swedish)
        return QString::fromUtf8(
                   "Vilo %1\n\n"
                   "Fukt i betongplattor p\u00e5 mark: temperaturer, \u00e5nghalter och relativ fuktighet i och under "
                   "golvet.\n\n"
                   "Licens: GNU General Public License, version 3 eller senare (GPL-3.0-or-later). Vilo \u00e4r fri "
                   "programvara: du f\u00e5r sprida och \u00e4ndra den enligt licensen. Programmet levereras utan "
                   "n\u00e5gon garanti.\n\n"
                   "Qt %2")
            .arg(QLatin1String(VILO_VERSION), qt);
    return QStringLiteral(
               "Vilo %1\n\n"
               "Moisture in concrete slabs on the ground: temperatures, vapour contents and relative humidities in "
               "and under the floor.\n\n"
               "Licence: GNU General Public License, version 3 or later (GPL-3.0-or-later). Vilo is free software: "
               "you may share and change it under that licence. It comes with no warranty.\n\n"
               "Qt %2")
        .arg(QLatin1String(VILO_VERSION), qt);
}

void ShowAboutBox(TLanguage Language, QWidget* Parent)
{
    QMessageBox box(QMessageBox::Information, AboutTitle(Language), AboutText(Language), QMessageBox::Ok, Parent);
    box.setObjectName(QStringLiteral("AboutBox"));
    // As plain text, the newlines break lines and nothing in the text is read as markup.
    box.setTextFormat(Qt::PlainText);
    // The window icon at 48 by 48 pixels takes the place of the standard information icon.
    box.setIconPixmap(QApplication::windowIcon().pixmap(48, 48));
    box.exec();
}
