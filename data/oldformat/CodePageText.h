// Text in a DOS or Windows code page (437, 850, 865, 1252 ...) to and from Unicode, as
// the old engine's table files keep their names, texts and passwords.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// True when this system converts code page CodePage.
bool CodePageKnown(int CodePage);

// Bytes of code page CodePage as Unicode. A byte the code page leaves undefined (0x81 in
// 1252) becomes the character of the same number, so no byte is lost. No value when the
// code page is not known.
std::optional<QString> FromCodePage(const QByteArray& Bytes, int CodePage);

// Text as bytes of code page CodePage; no value when a character has no byte there.
std::optional<QByteArray> ToCodePage(const QString& Text, int CodePage);
