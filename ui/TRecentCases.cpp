#include "ui/TRecentCases.h"

#include <QFileInfo>

#include "data/TSettingsFile.h"

namespace {

const QString FilesKey = QStringLiteral("RecentCases/Files");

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
    QStringList existing;
    for (const QString& file : TSettingsFile::Program().List(FilesKey))
        if (QFileInfo(file).isFile() && !existing.contains(file) && existing.size() < MaximumCount)
            existing << file;
    return existing;
}

void TRecentCases::Store(const QStringList& Files)
{
    TSettingsFile::Program().SetList(FilesKey, Files);
}

QStringList TRecentCases::Files() const
{
    // Only read: a menu about to show never waits for the disk, nor fails on a full one.
    // Files that went are left out here and dropped from the file at the next change.
    return Stored();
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
    files.removeAll(Normal(Path));
    files.removeAll(Path);
    if (files != TSettingsFile::Program().List(FilesKey))
        Store(files);
}
