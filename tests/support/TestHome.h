// The one temporary home of every test: settings and user data folders of its own, so that
// nothing of the real user's settings or tables is read or written, and a tables folder that
// is seeded with the default tables and behind the alias, or left empty for a test that
// makes its own. Everything goes when the home goes, names that are not UTF-8 included.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <ftw.h>

#include "data/tables/TTableSeed.h"

namespace ViloTest {

class TTestHome {
public:
    enum TTables { Seeded, Empty };

    // Seeded: the default tables in TablesDir(), the alias pointing there. Empty: an empty
    // TablesDir() and no alias entry.
    explicit TTestHome(TTables Tables = Seeded)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Vilo"));
        QCoreApplication::setApplicationName(QStringLiteral("vilo"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ConfigDir());
        qputenv("XDG_CONFIG_HOME", ConfigDir().toUtf8());
        qputenv("XDG_DATA_HOME", DataDir().toUtf8());
        if (Tables == Seeded) {
            TTableSeed::Seed(TablesDir());
            PointAlias(TablesDir());
        } else {
            QDir().mkpath(TablesDir());
        }
    }
    // Qt cannot name entries whose names are not UTF-8: the home goes through the file
    // system's own interface.
    ~TTestHome()
    {
        FDir.setAutoRemove(false);
        ::nftw(
            NativeRoot().constData(),
            [](const char* path, const struct stat*, int, FTW*) {
                std::remove(path);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
    TTestHome(const TTestHome&) = delete;
    TTestHome& operator=(const TTestHome&) = delete;

    QString Root() const { return FDir.path(); }
    // The root as the file system names it.
    QByteArray NativeRoot() const { return QFile::encodeName(FDir.path()); }
    // The folder of the table files.
    QString TablesDir() const { return FDir.filePath(QStringLiteral("tables")); }
    QString TablePath(const QString& File) const { return QDir(TablesDir()).filePath(File); }
    // The folders a program started over this home takes as XDG_CONFIG_HOME and XDG_DATA_HOME.
    QString ConfigDir() const { return FDir.filePath(QStringLiteral("config")); }
    QString DataDir() const { return FDir.filePath(QStringLiteral("data")); }

    // Sets the engine's alias entry to Directory (or a server's address).
    void PointAlias(const QString& Directory)
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vilo"),
                           QStringLiteral("engine"));
        settings.setValue(QStringLiteral("Aliases/Vilo"), Directory);
        settings.sync();
    }
    // The engine's settings file written by hand: Text with %ROOT% standing for the root.
    // False when it could not be written.
    bool WriteSettings(const QByteArray& Text)
    {
        const QString path = FDir.filePath(QStringLiteral("config/Vilo/engine.ini"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray bytes = Text;
        return file.write(bytes.replace("%ROOT%", NativeRoot())) == bytes.size();
    }

private:
    QTemporaryDir FDir;
};

}  // namespace ViloTest
