// TSqliteStore's hold on its file: the connection released, and the look once a second
// at rows that other programs commit (the file's data version) and at another file
// renamed over its path (a folder change, a conversion, any mv), which it then follows.
#include "data/tables/TSqliteStore.h"

#include "data/tables/TDatabaseError.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <cerrno>
#include <sys/stat.h>

namespace {

// A folder change moves the old file away before the new one takes its place: a path
// empty for longer than this is not in the middle of one.
constexpr int kMissingGraceMs = 3000;

}  // namespace

void TSqliteStore::Close()
{
    FWatch.stop();
    ReleaseConnection();
    FMissingFor.invalidate();
    FOpenError.clear();
    FName.clear();
    FNativePath.clear();
    FWritable = false;
    FSqlTable.clear();
    FRowIdName.clear();
    FColumns.clear();
    FKeyColumn = -1;
}

void TSqliteStore::ReleaseConnection()
{
    FDataVersion.reset();
    FSynchronousSet = false;
    if (FConnectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
    FConnectionName.clear();
}

void TSqliteStore::WatchChanges()
{
    FWatch.start();
}

TSqliteStore::TFileState TSqliteStore::StateOf(const QByteArray& NativePath)
{
    struct stat status {};
    if (::stat(NativePath.constData(), &status) != 0)
        return {errno, 0, 0, 0};
    return {0, quint64(status.st_dev), quint64(status.st_ino),
            qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

bool TSqliteStore::FollowFile()
{
    if (FNativePath.isEmpty())
        return false;
    const TFileState now = StateOf(FNativePath);
    if (FOpenError.isEmpty()) {
        if (now.SameFile(FOpenFile)) {
            FMissingFor.invalidate();
            return false;
        }
        if (now.Error == ENOENT) {
            if (!FMissingFor.isValid())
                FMissingFor.start();
            if (!FMissingFor.hasExpired(kMissingGraceMs))
                return false;
        }
    } else if (now == FRefused) {
        return false;  // still what could not be opened: tried again once it changes
    }
    FMissingFor.invalidate();
    // Released first: no descriptor of the file renamed away stays open, whatever comes next.
    ReleaseConnection();
    try {
        Connect(FNativePath);
        FOpenError.clear();
        FDataVersion = DataVersion();
    } catch (const TDatabaseError& error) {
        FOpenError = error.Message();
        FRefused = now;
    }
    return true;
}

void TSqliteStore::RequireFileInPlace(const QString& action)
{
    // A write into a file renamed away would be lost with it.
    if (FollowFile()) {
        emit ChangedElsewhere();
        if (FOpenError.isEmpty())
            Fail(QStringLiteral("Table '%1': another program put a new file in its place; %2").arg(FName, action));
    }
    if (!FOpenError.isEmpty())
        Fail(FOpenError + QStringLiteral("; ") + action);
    if (FMissingFor.isValid())
        Fail(QStringLiteral("Table '%1': its file is not in the directory '%2' now (another program may be replacing "
                            "it); %3")
                 .arg(FName, DirectoryText(), action));
}

std::optional<qint64> TSqliteStore::DataVersion()
{
    if (FConnectionName.isEmpty())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(FConnectionName, false));
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

void TSqliteStore::LookAtFile()
{
    if (FollowFile()) {
        emit ChangedElsewhere();
        return;
    }
    if (FMissingFor.isValid())
        return;
    // The same connection as every read and write: its own commits do not count.
    const std::optional<qint64> now = DataVersion();
    if (!now || now == FDataVersion)
        return;
    FDataVersion = now;
    emit ChangedElsewhere();
}
