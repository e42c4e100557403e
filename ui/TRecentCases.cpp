#include "ui/TRecentCases.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString FilesKey = QStringLiteral("RecentCases/Files");

QSettings ProgramSettings()
{
    return {QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
            QCoreApplication::applicationName()};
}

// One spelling per file, so that a file opened by two routes is listed once.
QString Normal(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

QStringList TRecentCases::Stored()
{
    return ProgramSettings().value(FilesKey).toStringList();
}

void TRecentCases::Store(const QStringList& Files)
{
    QSettings settings = ProgramSettings();
    settings.setValue(FilesKey, Files);
    settings.sync();
}

QStringList TRecentCases::Files() const
{
    const QStringList stored = Stored();
    QStringList existing;
    for (const QString& file : stored)
        if (QFileInfo(file).isFile() && !existing.contains(file) && existing.size() < MaximumCount)
            existing << file;
    if (existing != stored)
        Store(existing);
    return existing;
}

void TRecentCases::Add(const QString& Path)
{
    const QString file = Normal(Path);
    QStringList files = Stored();
    files.removeAll(file);
    files.prepend(file);
    while (files.size() > MaximumCount)
        files.removeLast();
    Store(files);
}

void TRecentCases::Remove(const QString& Path)
{
    QStringList files = Stored();
    if (files.removeAll(Normal(Path)) + files.removeAll(Path) > 0)
        Store(files);
}
