// The program's settings file (an INI file in QSettings's own notation), read and written
// here rather than through QSettings: QSettings writes through a save file that loses a
// flush error, and then the file is renamed over the old one cut short. A change replaces
// the one key's line and keeps every other byte of the file, so that what older versions
// or other parts of the program wrote there stays readable to them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TSettingsFile {
public:
    // The program's own settings (organisation "Vilo", application "vilo"), where QSettings
    // keeps them in INI form, so that QSettings::setPath moves them too.
    static TSettingsFile Program();

    // The INI file at Path (which need not exist yet).
    explicit TSettingsFile(QString Path);

    // The file's path.
    QString Path() const { return FPath; }

    // Key ("Section/Name") as QSettings::value(Key).toString() reads it; empty when absent.
    QString Text(const QString& Key) const;
    // Key as QSettings::value(Key).toStringList() reads it; empty when absent.
    QStringList List(const QString& Key) const;

    // Sets Key, written as QSettings writes it, through TFileWriter, with the rest of the
    // file as it was. Throws std::runtime_error ("Cannot write the settings file '…':
    // reason"); the file is then as it was.
    void SetText(const QString& Key, const QString& Value);
    void SetList(const QString& Key, const QStringList& Value);

private:
    void SetEncoded(const QString& Key, const QByteArray& Encoded);

    QString FPath;
};
