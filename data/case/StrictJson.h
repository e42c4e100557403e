// What JSON (RFC 8259) forbids or leaves undefined but Qt's reader lets through: a member
// name given twice in one object (Qt keeps the last value silently) and a control
// character written raw inside a string.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct TJsonFault {
    enum class TKind {
        DuplicateName,     // Path is the member given twice
        ControlCharacter,  // Path is the string's member or element; InName: in a member name there
    };
    TKind Kind = TKind::DuplicateName;
    qsizetype Offset = 0;  // byte of the second name, or of the control character
    QString Path;          // as a message names it: "picks"."city"."cells"[2]; empty for the document
    bool InName = false;
    char32_t Character = 0;
};

// The first such fault of Json, a document Qt's reader has accepted; none when there is
// none. Any other text gives no fault.
std::optional<TJsonFault> FindStrictJsonFault(const QByteArray& Json);

// A member path as the case file's messages write it: Parent."Name", Name escaped and cut
// to a readable length.
QString JsonMemberPath(const QString& Parent, const QString& Name);
