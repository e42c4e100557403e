// Texts from files and folders as messages quote them: control characters escaped,
// bytes that are not UTF-8 shown by value and binary cells described, so a message is
// never cut short and shows what is really there.
#pragma once

#include <QByteArray>
#include <QString>

// Text as a message quotes it: NUL, tab, line breaks, escape and the other control
// characters (also the invisible ones that reorder or break lines) as \0, \t, \n, \r,
// \xNN or \uNNNN, and then every backslash doubled. A text with none of them is
// returned unchanged.
QString EscapedText(const QString& Text);

// A value that may be long (a name from a file) as a message quotes it: EscapedText, cut
// after at most MaxCharacters characters (never inside an escape) and then "..." when it
// is longer.
QString EscapedExcerpt(const QString& Text, qsizetype MaxCharacters = 60);

// Bytes meant as UTF-8 (a file name, a path) as a message quotes them: as EscapedText,
// with each byte that is not part of valid UTF-8 written as \xNN.
QString EscapedBytes(const QByteArray& Bytes);

// A cell holding binary data, as a message quotes it: "(binary data, N bytes)".
QString BinaryDataText(qsizetype Bytes);

// The kind of a file system entry that is not what was asked for, from its st_mode:
// "a directory", "a file", "a FIFO (named pipe)", "a socket", "a device", "a symbolic link"
// (from lstat) or "a special file".
QString FileKindText(unsigned Mode);
