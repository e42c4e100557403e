/*
 * Turns a cell's QVariant into the text the grid, messages and case-blind searches use;
 * CellMessageText builds on CellText, and FoldedText stands apart from both.
 */
#include "data/tables/CellText.h"

#include "data/MessageText.h"
#include "data/NumberText.h"

QString CellText(const QVariant& Value, char Separator)
{
    // An invalid or null variant of any type, a blob included, reads as empty text.
    if (!Value.isValid() || Value.isNull())
        return QString();
    switch (Value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return FormatNumberText(Value.toDouble(), Separator);
        case QMetaType::QByteArray:
            return QString::fromUtf8(Value.toByteArray());
        default:
            return Value.toString();
    }
}

QString CellMessageText(const QVariant& Value, char Separator)
{
    // A null blob fails this test and goes to CellText, where it becomes empty text rather than a
    // byte count.
    if (Value.typeId() == QMetaType::QByteArray && !Value.isNull())
        return BinaryDataText(Value.toByteArray().size());
    return EscapedText(CellText(Value, Separator));
}

QString FoldedText(const QString& Text)
{
    // Simple folding misses "ß" = "ss"; the upper-case special mappings supply the
    // multi-character folds.
    return Text.normalized(QString::NormalizationForm_C).toCaseFolded().toUpper().toCaseFolded();
}
