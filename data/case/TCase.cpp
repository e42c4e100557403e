/*
 * Reduces table cells to the values a case keeps and compares cases. CaseValueOf maps a stored
 * value to invalid, a finite double, a qlonglong or a QString; SameCaseValue and CaseValueText
 * work on those forms. The equality operators build on one another from cells to picks, results,
 * details, design and the whole case, with each float compared through SameBits.
 */
#include "data/case/TCase.h"

#include "data/NumberText.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

bool IsNumber(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong;
}

// Bit for bit, but for the sign of zero, which a case file cannot keep.
bool SameBits(float a, float b)
{
    // The == makes 0 and -0 equal; the bit test makes two NaNs with identical bits equal, which ==
    // alone would reject.
    return a == b || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

QVariant CaseValueOf(const QVariant& Stored)
{
    // A null or invalid value becomes the invalid QVariant that stands for an empty cell.
    if (!Stored.isValid() || Stored.isNull())
        return QVariant();
    switch (Stored.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: {
            const double value = Stored.toDouble();
            // A non-finite double or float becomes text, so a case never holds an infinite or
            // undefined number as a double.
            if (!std::isfinite(value))
                return FormatNumberText(value, '.');
            return value;
        }
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
            return Stored.toLongLong();
        case QMetaType::QByteArray:
            return QString::fromUtf8(Stored.toByteArray());
        default:
            return Stored.toString();
    }
}

bool SameCaseValue(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (IsNumber(a) && IsNumber(b)) {
        // Two integers compare exactly; a mixed pair compares as doubles, so qlonglong 3 equals
        // double 3.0.
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    // A number never equals a text: 3 and "3" differ.
    if (IsNumber(a) || IsNumber(b))
        return false;
    return a.toString() == b.toString();
}

QString CaseValueText(const QVariant& Value, char Separator)
{
    if (!Value.isValid())
        return QString();
    // Only a double goes through FormatNumberText with Separator; a qlonglong or text is shown by
    // toString.
    if (Value.typeId() == QMetaType::Double)
        return FormatNumberText(Value.toDouble(), Separator);
    return Value.toString();
}

bool operator==(const TCaseCell& a, const TCaseCell& b)
{
    return a.Column == b.Column && SameCaseValue(a.Value, b.Value);
}

bool operator==(const TCasePick& a, const TCasePick& b)
{
    return a.Name == b.Name && a.Cells == b.Cells;
}

bool operator==(const TCaseResults& a, const TCaseResults& b)
{
    return a.Texts == b.Texts && a.HasJulyRH == b.HasJulyRH && a.Current == b.Current;
}

bool operator==(const TCaseDetails& a, const TCaseDetails& b)
{
    return a.Name == b.Name && a.Project == b.Project && a.ContactLines == b.ContactLines;
}

bool operator==(const TCaseDesign& a, const TCaseDesign& b)
{
    // Equal when both lack a critical RH, or both have one with the same bits.
    const bool sameCritical = a.CriticalRH.has_value() == b.CriticalRH.has_value() &&
                              (!a.CriticalRH || SameBits(*a.CriticalRH, *b.CriticalRH));
    return a.Sweep == b.Sweep && SameBits(a.From, b.From) && SameBits(a.To, b.To) && sameCritical &&
           a.IncludeInReport == b.IncludeInReport;
}

bool operator==(const TCase& a, const TCase& b)
{
    return a.Language == b.Language && SameBits(a.IndoorTemp, b.IndoorTemp) &&
           SameBits(a.MoistureSupplement, b.MoistureSupplement) && SameBits(a.Length, b.Length) &&
           SameBits(a.Width, b.Width) && SameBits(a.ConcreteThickness, b.ConcreteThickness) &&
           SameBits(a.InsulationThickness, b.InsulationThickness) && a.HasFloorCovering == b.HasFloorCovering &&
           a.HasVapourBarrier == b.HasVapourBarrier && a.Picks == b.Picks && a.Details == b.Details &&
           a.Results == b.Results && a.Design == b.Design;
}
