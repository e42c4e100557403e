// The database engine's own settings file (engine.ini), read as it is written: the
// settings format itself would take a value holding a comma for a list and cut one at
// a ';', and could not hand back bytes that are not UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class TEngineSettings {
public:
    // Full path of the settings file: user scope, INI format, organisation "Vilo",
    // application "engine" (for example ~/.config/Vilo/engine.ini); it may not exist.
    static QString FilePath();

    // The value of Key in Section of the settings file, as ParseValue reads it; no value
    // when the file or the key is missing. Throws TDatabaseError naming the file when it
    // exists but cannot be read (not a plain file, no permission, far too large).
    static std::optional<QByteArray> Value(const QByteArray& Section, const QByteArray& Key);

    // The value of Key in Section of an INI text (the last one when the key is written
    // twice), kept as written but for what the settings format itself writes: spaces
    // around it dropped, double quotes around the whole value removed, the format's
    // backslash escapes (\\, \", \t, \x41, \0 ...) and @@/@String()/@ByteArray() undone.
    // Commas, ';', '#', '=', quotes inside, unknown escapes and bytes that are not
    // UTF-8 stay as they are. No value when the key is absent.
    static std::optional<QByteArray> ParseValue(const QByteArray& Text, const QByteArray& Section,
                                                const QByteArray& Key);
};
