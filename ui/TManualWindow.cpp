#include "ui/TManualWindow.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <stdexcept>

QString ManualMarkdown(TLanguage Language)
{
    QFile file(Language == TLanguage::Swedish ? QStringLiteral(":/manual/manual.sv.md")
                                              : QStringLiteral(":/manual/manual.md"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The manual is missing from the program");
    return QString::fromUtf8(file.readAll());
}

TManualWindow::TManualWindow(TLanguage Language, QWidget* parent) : QWidget(parent, Qt::Window)
{
    const bool swedish = Language == TLanguage::Swedish;
    setObjectName(swedish ? QStringLiteral("ManualSve") : QStringLiteral("ManualEng"));
    setWindowTitle(swedish ? QStringLiteral("Vilo Handbok") : QStringLiteral("Vilo Manual"));
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("ManualText"));
    Browser->setAccessibleName(swedish ? QStringLiteral("Handbok") : QStringLiteral("Manual"));
    Browser->setOpenExternalLinks(true);
    Browser->setMarkdown(ManualMarkdown(Language));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
    resize(760, 820);
}
