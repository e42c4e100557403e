/*
 * Resolves a database alias to a directory or a server. Target reads the alias from the engine
 * settings and treats an address-like value as a server. Any other value becomes an absolute,
 * cleaned native path that must name a reachable directory. Without an entry, only the default
 * alias works: it resolves to a tables folder under the user's data location, which the names from
 * UseProgramNames decide, and that folder is seeded first. NativeDirectory refuses servers, and
 * Directory decodes the bytes.
 */
#include "data/tables/TAlias.h"

#include "data/MessageText.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TEngineSettings.h"
#include "data/tables/TTableSeed.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace {

// Drops empty and "." parts and a trailing slash; ".." stays for the file system to
// resolve, since a link may stand before it.
QByteArray CleanNativePath(const QByteArray& path)
{
    // Example: "/a//./b/" splits into "", "a", "", ".", "b", "" and joins again as "/a/b".
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/'))
        if (!part.isEmpty() && part != ".")
            parts << part;
    return (path.startsWith('/') ? QByteArrayLiteral("/") : QByteArray()) + parts.join('/');
}

// Empty when the path is a directory that can be reached, else why not, as the end of
// "names ...".
QString NotADirectoryReason(const QByteArray& directory)
{
    const QString shown = EscapedBytes(directory);
    struct stat status {};
    // stat follows symbolic links, so a link to a directory counts as a directory.
    if (::stat(directory.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return QString();
        return QStringLiteral("'%1', which is %2, not a directory").arg(shown, FileKindText(status.st_mode));
    }
    // errno is saved at once because the lstat below can overwrite it.
    const int error = errno;
    switch (error) {
        case ENOENT: {
            struct stat link {};
            // When stat gives ENOENT but lstat still finds the path, the last part is a dangling
            // link.
            if (::lstat(directory.constData(), &link) == 0 && S_ISLNK(link.st_mode))
                return QStringLiteral("'%1', which is a symbolic link to something that does not exist").arg(shown);
            return QStringLiteral("the directory '%1', which does not exist").arg(shown);
        }
        case ELOOP:
            return QStringLiteral("'%1', which is a loop of symbolic links").arg(shown);
        case ENOTDIR:
            return QStringLiteral("'%1', which cannot be reached: a part of its path is not a directory").arg(shown);
        default:
            return QStringLiteral("'%1', which cannot be reached (%2)")
                .arg(shown, QString::fromLocal8Bit(std::strerror(error)));
    }
}

}  // namespace

void TAlias::UseProgramNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vilo"));
    QCoreApplication::setApplicationName(QStringLiteral("vilo"));
}

QString TAlias::SettingsFilePath()
{
    return TEngineSettings::FilePath();
}

QByteArray TAlias::NativeDirectory(const QString& AliasName)
{
    const TAliasTarget target = Target(AliasName);
    if (target.Server)
        throw TDatabaseError(QStringLiteral("The database alias %1 names the database server %2, not a directory")
                                 .arg(EscapedText(AliasName), target.Server->Text()));
    return target.Directory;
}

TAliasTarget TAlias::Target(const QString& AliasName)
{
    const QString key = QStringLiteral("Aliases/") + AliasName;
    // The lookup uses section "Aliases" and the alias name as UTF-8; key serves only the messages.
    const std::optional<QByteArray> configured = TEngineSettings::Value("Aliases", AliasName.toUtf8());
    if (configured) {
        const QString file = TEngineSettings::FilePath();
        const QString alias = QStringLiteral("The database alias %1 (key %2 in '%3')")
                                  .arg(EscapedText(AliasName), EscapedText(key), EscapedText(file));
        if (configured->isEmpty())
            throw TDatabaseError(alias + QStringLiteral(" is empty: it names no directory"));
        // The address test comes before any path handling, so a server value is never joined to
        // the settings directory or checked on disk.
        if (const QString uri = QString::fromUtf8(*configured); TServerAddress::LooksLikeAddress(uri)) {
            try {
                return {QByteArray(), TServerAddress::Parse(uri)};
            } catch (const TDatabaseError& error) {
                throw TDatabaseError(alias + QStringLiteral(" names a database server that cannot be used: ") +
                                     error.Message());
            }
        }
        QByteArray directory = *configured;
        // A relative entry counts from the settings file's own directory.
        if (!directory.startsWith('/'))
            directory = QFile::encodeName(QFileInfo(file).absolutePath()) + '/' + directory;
        directory = CleanNativePath(directory);
        // The NUL test runs after joining and cleaning, since stat on constData would see only the
        // bytes before a NUL.
        if (directory.contains('\0'))
            throw TDatabaseError(alias + QStringLiteral(" names '%1', but no directory name holds a NUL character")
                                             .arg(EscapedBytes(directory)));
        if (const QString reason = NotADirectoryReason(directory); !reason.isEmpty())
            throw TDatabaseError(alias + QStringLiteral(" names ") + reason);
        return {directory, std::nullopt};
    }
    // Only a missing entry gets here; an empty entry has already thrown, so it never falls back to
    // the default.
    if (AliasName != QLatin1String(DefaultAliasName))
        throw TDatabaseError(QStringLiteral("Unknown database alias: %1 (no entry %2 in %3)")
                                 .arg(EscapedText(AliasName), EscapedText(key), TEngineSettings::FilePath()));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        throw TDatabaseError(QStringLiteral("No user data directory for the database alias %1").arg(AliasName));
    const QString directory = data + QStringLiteral("/tables");
    // Seeding runs each time the default alias is resolved, before the path is returned.
    TTableSeed::Seed(directory);
    return {QFile::encodeName(directory), std::nullopt};
}

QString TAlias::Directory(const QString& AliasName)
{
    return QFile::decodeName(NativeDirectory(AliasName));
}
