// What JSON (RFC 8259) forbids or leaves undefined but Qt's reader lets through: a member
// name given twice in one object (Qt keeps the last value silently), a control character
// written raw inside a string, and a \u escape of half a surrogate pair without its other
// half (Qt keeps it, and it turns into '?' when the text is written as UTF-8).
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// One step of the way from the document to a value: a member's name, or an element's index.
struct TJsonStep {
    QString Name;
    qsizetype Index = -1;  // -1 for a member
};

struct TJsonFault {
    enum class TKind {
        DuplicateName,     // Path ends with the member given twice
        ControlCharacter,  // Path is the string's member or element; InName: in a member name there
        LoneSurrogate,     // as ControlCharacter; Character is the half (0xD800 to 0xDFFF)
    };
    TKind Kind = TKind::DuplicateName;
    qsizetype Offset = 0;         // byte of the second name, of the control character or of the escape
    std::vector<TJsonStep> Path;  // empty for the document itself
    bool InName = false;
    char32_t Character = 0;
};

// The first such fault of Json, a document Qt's reader has accepted; none when there is
// none. Any other text gives no fault.
std::optional<TJsonFault> FindStrictJsonFault(const QByteArray& Json);
