#include "ui/TManualWindow.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Room around the text and between its blocks, in lines of the body text.
constexpr qreal MarginLines = 1.2;
constexpr qreal ParagraphLines = 0.6;
constexpr qreal ListItemLines = 0.2;
constexpr qreal AboveHeadingLines = 1.0;
constexpr qreal BelowHeadingLines = 0.4;
constexpr qreal TableCellPadding = 4;

// The anchor a heading's links name: lower case, punctuation dropped, spaces as hyphens, as
// pages of Markdown on the web name it, so that the contents' links work there and here alike.
QString ManualAnchor(const QString& Heading)
{
    static const QRegularExpression dropped(QStringLiteral("[^\\w\\- ]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return Heading.trimmed().toLower().remove(dropped).replace(QLatin1Char(' '), QLatin1Char('-'));
}

// Names each heading as its anchor and spaces the blocks: Qt's Markdown reader sets neither.
void Arrange(QTextDocument& Document, qreal LineHeight)
{
    Document.setDocumentMargin(MarginLines * LineHeight);
    QTextCursor cursor(&Document);
    cursor.beginEditBlock();
    for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.headingLevel() > 0) {
            format.setTopMargin(block == Document.begin() ? 0 : AboveHeadingLines * LineHeight);
            format.setBottomMargin(BelowHeadingLines * LineHeight);
            QTextCursor heading(block);
            heading.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat anchor;
            anchor.setAnchor(true);
            anchor.setAnchorNames({ManualAnchor(block.text())});
            heading.mergeCharFormat(anchor);
        } else if (block.textList()) {
            format.setTopMargin(0);
            format.setBottomMargin(ListItemLines * LineHeight);
        } else if (!QTextCursor(block).currentTable()) {
            format.setTopMargin(0);
            format.setBottomMargin(ParagraphLines * LineHeight);
        }
        QTextCursor(block).setBlockFormat(format);
    }
    // The last item of a list is followed by a paragraph's room.
    for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
        QTextList* list = block.textList();
        if (list && list->item(list->count() - 1) == block && !block.next().textList()) {
            QTextBlockFormat format = block.blockFormat();
            format.setBottomMargin(ParagraphLines * LineHeight);
            QTextCursor(block).setBlockFormat(format);
        }
    }
    for (QTextFrame* frame : Document.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            format.setCellPadding(TableCellPadding);
            format.setCellSpacing(0);
            format.setBottomMargin(ParagraphLines * LineHeight);
            table->setFormat(format);
        }
    cursor.endEditBlock();
}

}  // namespace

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
    // Links within the manual scroll to their heading; links to the web open outside.
    Browser->setOpenExternalLinks(true);
    Browser->setMarkdown(ManualMarkdown(Language));
    Arrange(*Browser->document(), Browser->fontMetrics().lineSpacing());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
    resize(760, 820);
}
