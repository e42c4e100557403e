// A JSON document written straight into bytes, exactly as Qt's compact writer writes the
// same values (members in the order given: give them sorted, as a QJsonObject keeps them).
// For the calculate answer, which is written for every request.
#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

class TJsonText {
public:
    // Room for a calculate answer, so that it is written without growing.
    TJsonText() { FBytes.reserve(1024); }

    TJsonText& BeginObject();
    TJsonText& EndObject();
    TJsonText& BeginArray();
    TJsonText& EndArray();
    // A member's name; its value follows.
    TJsonText& Name(std::string_view Name);
    TJsonText& Text(const QString& Value);
    TJsonText& Text(std::string_view Utf8);
    TJsonText& Null();

    const QByteArray& Bytes() const { return FBytes; }

private:
    void Comma();
    void Escaped(std::string_view Utf8);

    QByteArray FBytes;
    bool FFirst = true;  // nothing yet in the object or array just begun
};
