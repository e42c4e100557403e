// QSettings's INI notation, rule for rule, so that a file either it or the program wrote
// reads the same through the other: logical lines, escaped keys, and values that are a
// text or a list of texts.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

// One logical line: a section header, a key and its value, or anything else; a quoted
// value and a backslash before a line end carry it over several lines of text.
struct TIniLine {
    qsizetype Start = 0;
    qsizetype Length = 0;
    qsizetype Equals = -1;  // the '=' that ends the key, or -1
};

// Reads the logical line at Position on, moving Position past it; false at the end.
bool NextIniLine(QByteArrayView Data, qsizetype& Position, TIniLine& Line);

// A key or section name as the file spells it ("/" as "\\", others as %XX or %UXXXX).
QByteArray IniEscapedKey(const QString& Key);
// The name a spelled key stands for.
QString IniUnescapedKey(QByteArrayView Key);

// The value after a key's "=" as QSettings::value() gives it: a text, a list of texts,
// or no value (@Invalid()).
QVariant IniValue(QByteArrayView Text);

// Text and a list of texts as QSettings writes them after the "=".
QByteArray IniEncodedText(const QString& Text);
QByteArray IniEncodedList(const QStringList& Texts);
