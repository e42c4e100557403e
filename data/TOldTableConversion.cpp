/*
 * Converts a folder of tables in the old format into current table files, either in place or by
 * importing them into another place. An in-place conversion takes an exclusive lock on the folder
 * and reads every old file before anything changes. It then writes the new files into a staging
 * folder, moves the originals into a backup folder and moves the new files into their places. A
 * journal is written before the staging folder is made and rewritten in the Moving state once the
 * new files are synchronised. Recover, or the next Convert, reads it to roll back a conversion cut
 * off while writing, or to complete one cut off while moving. An import elsewhere writes the
 * converted files into a temporary folder and copies them from there.
 */
#include "data/TOldTableConversion.h"

#include "data/MessageText.h"
#include "data/TConversionJournal.h"
#include "data/TDatabaseError.h"
#include "data/TRowProtocol.h"
#include "data/TServerAddress.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Long enough for another program to finish a conversion of the same folder.
constexpr int kLockWaitMs = 15000;

// Reads errno at the moment of the call, so it has to come straight after the failing call, before
// anything else can change errno.
QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Uses lstat, so a symbolic link counts as a taken name even when it points nowhere, and a link is
// never followed.
bool Exists(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

// Test hook: with VILO_CONVERSION_STOP_AFTER=N in the environment, the process is killed
// right after the N-th step that changes the folder, as a power cut or a kill would stop
// it, so that tests can start the program again over every state a conversion passes
// through. Unset, it does nothing.
class TSteps {
public:
    TSteps()
    {
        const char* stop = std::getenv("VILO_CONVERSION_STOP_AFTER");
        // atoi gives 0 for text that is not a number. Like an unset variable or a negative value,
        // that turns the hook off.
        FStopAfter = stop ? std::atoi(stop) : 0;
    }
    void Done()
    {
        // With N=3, the first two calls only count and the third raises SIGKILL. That signal
        // cannot be caught, so no destructor or cleanup runs.
        if (FStopAfter > 0 && ++FCount == FStopAfter)
            std::raise(SIGKILL);
    }

private:
    int FStopAfter = 0;
    int FCount = 0;
};

// Only one program changes a table folder at a time: the lock on the folder itself goes
// with the process that holds it, however that process ends.
class TFolderLock {
public:
    // The lock is taken on a descriptor of the folder itself. A flock lock belongs to that open
    // descriptor, so closing it, or the process ending, releases the lock.
    explicit TFolderLock(const QByteArray& folder) : FFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (FFd < 0)
            throw TDatabaseError(
                QStringLiteral("Cannot open the table directory '%1' (%2)").arg(EscapedBytes(folder), SystemError()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
        // Non-blocking attempts are retried every 50 ms until kLockWaitMs (15 s) has passed. Any
        // error other than EWOULDBLOCK or EINTR ends the wait at once, with the same message.
        while (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                ::close(FFd);
                throw TDatabaseError(QStringLiteral("Another program is converting the tables in the directory '%1'; "
                                                    "try again when it is done")
                                         .arg(EscapedBytes(folder)));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Closing the descriptor is what releases the lock.
    ~TFolderLock() { ::close(FFd); }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    int FFd;
};

// Unlike TFileWriter::SyncFolder, this one ignores a failure to open the folder or to synchronise
// it.
void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames From to To, never over a file that is there; false with errno set.
bool MoveNoReplace(const QByteArray& from, const QByteArray& to)
{
    // RENAME_NOREPLACE makes the check for an existing To and the rename one atomic step. When To
    // exists, the call fails with EEXIST.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the kernel or file system lacks the flag. Any other error, EEXIST
    // included, goes back to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: the check and the rename are two steps, under the lock.
    if (Exists(to)) {
        errno = EEXIST;
        return false;
    }
    // Only a program that ignores the folder lock could take the name between the check and this
    // rename.
    return ::rename(from.constData(), to.constData()) == 0;
}

// Removes the staging folder and everything in it (the new files, and an engine's
// journal beside one that was cut short).
void RemoveStaging(const QByteArray& folder, const QByteArray& staging)
{
    // staging is a name relative to folder, as the journal keeps it.
    const QByteArray path = folder + '/' + staging;
    if (DIR* dir = ::opendir(path.constData())) {
        // The result of each unlink is not checked. Whatever stays behind makes the rmdir below
        // fail, and that failure is thrown.
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                ::unlink((path + '/' + name).constData());
        }
        ::closedir(dir);
    }
    // ENOENT means the staging folder was never made or is already gone, for example when a
    // rollback is repeated after a stop. That counts as done.
    if (::rmdir(path.constData()) != 0 && errno != ENOENT)
        throw TDatabaseError(QStringLiteral("Cannot remove the folder '%1' of an unfinished conversion (%2)")
                                 .arg(EscapedBytes(path), SystemError()));
}

// The originals only move once the journal says Moving, so under Writing, removing the staging
// folder restores the folder. The journal goes second, so a stop between the two steps leaves a
// journal that rolls back again.
void RollBack(const QByteArray& folder, const TConversionJournal& journal)
{
    RemoveStaging(folder, journal.Staging);
    TConversionJournal::Remove(folder);
}

// Moves every original into the backup folder and every new file into place, whichever of
// them moved already; the journal goes last.
void Complete(const QByteArray& folder, const TConversionJournal& journal, TSteps& steps)
{
    const QByteArray backup = folder + '/' + journal.Backup;
    // Every failure leaves the journal in place, so the next recovery runs Complete again from
    // wherever this run stopped.
    const auto fail = [&](const QString& what) {
        throw TDatabaseError(
            QStringLiteral("The conversion of the tables in the directory '%1' cannot be completed: %2; every file is "
                           "kept, and the next start tries again")
                .arg(EscapedBytes(folder), what));
    };
    // EEXIST is accepted because a resumed Complete finds the backup folder its earlier run made,
    // and Convert also accepts an existing one.
    if (::mkdir(backup.constData(), 0755) != 0 && errno != EEXIST)
        fail(QStringLiteral("the folder '%1' cannot be made (%2)").arg(EscapedBytes(backup), SystemError()));
    // Moves holds each table file together with its companions.
    for (const QByteArray& name : journal.Moves) {
        const QByteArray from = folder + '/' + name;
        const QByteArray to = backup + '/' + name;
        // Once the original is in the backup folder, a file of its name in the table folder
        // is the new one.
        if (Exists(to))
            continue;
        // When a name is found neither in the backup folder nor in the table folder, the
        // conversion stops. No other file moves then, and no new file takes that name.
        if (Exists(from)) {
            // MoveNoReplace keeps a file already in the backup folder from being overwritten.
            if (!MoveNoReplace(from, to))
                fail(QStringLiteral("'%1' cannot be moved into '%2' (%3)")
                         .arg(EscapedBytes(name), EscapedBytes(journal.Backup), SystemError()));
            steps.Done();
        } else {
            fail(QStringLiteral("the original file '%1' is neither in the directory nor in '%2'")
                     .arg(EscapedBytes(name), EscapedBytes(journal.Backup)));
        }
    }
    // The backup folder's new names are made durable before any new file takes an original's name.
    SyncFolder(backup);
    // Each pair gives the name in the staging folder and the name in the table folder; Convert
    // uses the table name for both.
    for (const auto& [staged, target] : journal.Installs) {
        const QByteArray from = folder + '/' + journal.Staging + '/' + staged;
        const QByteArray to = folder + '/' + target;
        // A staged file that is still there has not been moved yet. If it is gone, an earlier run
        // must already have put it at its target.
        if (Exists(from)) {
            if (!MoveNoReplace(from, to))
                fail(QStringLiteral("the new file '%1' cannot be moved into place (%2)")
                         .arg(EscapedBytes(target), SystemError()));
            steps.Done();
        } else if (!Exists(to)) {
            fail(QStringLiteral("the new file '%1' is missing").arg(EscapedBytes(target)));
        }
    }
    // The installs are made durable before the staging folder and the journal, which could still
    // redo them, are removed.
    SyncFolder(folder);
    RemoveStaging(folder, journal.Staging);
    steps.Done();
    // The journal goes last. A stop just before this line leaves a Moving journal, and the next
    // Complete then finds every move done and only cleans up.
    TConversionJournal::Remove(folder);
    steps.Done();
}

// The caller must hold the folder lock.
void RecoverLocked(const QByteArray& folder)
{
    // A journal that was being written when the program stopped never took effect.
    ::unlink((folder + '/' + TConversionJournal::FileName + ".new").constData());
    TConversionJournal journal;
    if (!TConversionJournal::Read(folder, journal))
        return;
    // This TSteps reads the test variable too, so the steps of a recovery are counted afresh from
    // one.
    TSteps none;
    // Any state other than Writing is completed. Convert writes Moving only after every staged
    // file has been written and synchronised.
    if (journal.State == TConversionJournal::TState::Writing)
        RollBack(folder, journal);
    else
        Complete(folder, journal, none);
}

// A table as the current tables keep it: rows spaced out in row number as seeding does.
TTableStore::TContents Contents(const TOldTable& table)
{
    TTableStore::TContents contents;
    contents.Names = table.Names;
    contents.Types = table.Types;
    // One flag per column, true only for the exact type names INTEGER and REAL.
    for (const QString& type : table.Types)
        contents.Numeric << (type == QLatin1String("INTEGER") || type == QLatin1String("REAL"));
    contents.Rows.reserve(table.Rows.size());
    // Row r gets the number (r+1)·kRowSpacing: the first row gets kRowSpacing and the third gets
    // 3·kRowSpacing.
    for (qsizetype r = 0; r < table.Rows.size(); ++r)
        contents.Rows << RowProtocol::TStoredRow{qint64(r + 1) * RowProtocol::kRowSpacing, table.Rows[r]};
    return contents;
}

struct TReadTable {
    TOldTableFile File;
    TTableStore::TContents Contents;
};

// Each file's memo file, when it names one, is read from the same folder. Every table is read in
// full before the caller writes anything.
QList<TReadTable> ReadAll(const QByteArray& folder, const QList<TOldTableFile>& files,
                          const TOldTableReader::TPasswordPrompt& password)
{
    QList<TReadTable> tables;
    for (const TOldTableFile& file : files) {
        TOldTableReader::TOptions options;
        if (!file.MemoName.isEmpty())
            options.MemoPath = folder + '/' + file.MemoName;
        options.Password = password;
        const TOldTable table = TOldTableReader::Read(folder + '/' + file.Name, options);
        tables << TReadTable{file, Contents(table)};
    }
    return tables;
}

// The names are compared as ordered lists, so the same files in another order also count as a
// change.
QStringList Names(const QList<TOldTableFile>& files)
{
    QStringList names;
    for (const TOldTableFile& file : files)
        names << QString::fromLatin1(file.Name);
    return names;
}

}  // namespace

QString TConversionPlan::FileList() const
{
    QStringList names;
    for (const TOldTableFile& file : Files)
        names << EscapedBytes(file.Name);
    return names.join(QStringLiteral(", "));
}

QString TConversionPlan::BackupText() const
{
    return EscapedBytes(Folder + '/' + Backup);
}

// A single file names its table and file. Several files are listed by file name alone.
QString TConversionPlan::NotConvertedMessage() const
{
    const QString folder = EscapedBytes(Folder);
    if (Files.size() == 1)
        return QStringLiteral(
                   "Cannot open table '%1' in the directory '%2': its file '%3' is in the old table format "
                   "and was not converted")
            .arg(Files[0].TableName, folder, EscapedBytes(Files[0].Name));
    return QStringLiteral(
               "Cannot open the tables in the directory '%1': the files %2 are in the old table format and "
               "were not converted")
        .arg(folder, FileList());
}

// Returns nothing when the folder holds no old-format files.
std::optional<TConversionPlan> TOldTableConversion::Plan(const QByteArray& Folder, const QDate& Today)
{
    TConversionPlan plan{Folder, TOldTableFolder::Find(Folder), {}};
    if (plan.Files.isEmpty())
        return std::nullopt;
    const QByteArray base = "old-format-" + Today.toString(Qt::ISODate).toLatin1();
    plan.Backup = base;
    // The backup folder's name takes the day's date. When that name and the name ending in -2 are
    // both taken, the plan uses -3. A symbolic link also occupies a name.
    for (int n = 2; Exists(Folder + '/' + plan.Backup); ++n)
        plan.Backup = base + '-' + QByteArray::number(n);
    return plan;
}

// Both checks run without the lock, so a folder with no journal costs no waiting.
void TOldTableConversion::Recover(const QByteArray& Folder)
{
    // Nothing to do, and no lock to take, in the usual case.
    if (!Exists(Folder + '/' + TConversionJournal::FileName) &&
        !Exists(Folder + '/' + TConversionJournal::FileName + ".new"))
        return;
    TFolderLock lock(Folder);
    RecoverLocked(Folder);
}

// Returns the number of rows converted, or 0 when the old files have gone since the plan was made.
int TOldTableConversion::Convert(const TConversionPlan& Plan, const TOldTableReader::TPasswordPrompt& Password)
{
    const QByteArray& folder = Plan.Folder;
    const QString folderText = EscapedBytes(folder);
    TFolderLock lock(folder);
    // Any conversion left by a stopped run is finished or undone under the same lock before this
    // one looks at the folder.
    RecoverLocked(folder);
    // Another program may have converted the same files since the plan was made.
    const QList<TOldTableFile> now = TOldTableFolder::Find(folder);
    if (now.isEmpty())
        return 0;
    if (Names(now) != Names(Plan.Files))
        throw TDatabaseError(
            QStringLiteral("The table files in the directory '%1' changed while they were to be converted; nothing "
                           "was converted")
                .arg(folderText));
    // access checks with the real user ID. The check runs before anything in the folder changes.
    if (::access(folder.constData(), W_OK) != 0)
        throw TDatabaseError(QStringLiteral("Cannot convert the tables in the directory '%1': it cannot be written "
                                            "(%2); nothing was converted")
                                 .arg(folderText, SystemError()));
    // A backup folder that appeared after the plan is only accepted when none of the names to be
    // moved is in it. Otherwise Complete would fail partway, after the journal says Moving.
    if (Exists(folder + '/' + Plan.Backup)) {
        for (const TOldTableFile& file : Plan.Files)
            for (const QByteArray& name : QList<QByteArray>{file.Name} + file.Companions)
                if (Exists(folder + '/' + Plan.Backup + '/' + name))
                    throw TDatabaseError(QStringLiteral("Cannot convert the tables in the directory '%1': '%2' is "
                                                        "already in '%3'; nothing was converted")
                                             .arg(folderText, EscapedBytes(name), EscapedBytes(Plan.Backup)));
    }

    // Every file is read before anything changes: a file that cannot be read stops it all.
    const QList<TReadTable> tables = ReadAll(folder, Plan.Files, Password);
    int rows = 0;
    TConversionJournal journal;
    // A random 64-bit number in hex, after a leading dot, names the staging folder, so it cannot
    // clash with a table's name.
    journal.Staging = ".vilo-convert-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    journal.Backup = Plan.Backup;
    for (const TReadTable& table : tables) {
        journal.Moves << table.File.Name << table.File.Companions;
        // The new file takes the table's name, both in the staging folder and in the table folder.
        journal.Installs << qMakePair(table.File.TableName.toLatin1(), table.File.TableName.toLatin1());
        rows += int(table.Contents.Rows.size());
    }

    TSteps steps;
    // The journal reaches the disk before the staging folder exists. Any later stop therefore
    // leaves a record for recovery to act on.
    journal.Write(folder);
    steps.Done();
    try {
        const QByteArray staging = folder + '/' + journal.Staging;
        if (::mkdir(staging.constData(), 0755) != 0)
            throw TDatabaseError(QStringLiteral("the folder '%1' cannot be made (%2)")
                                     .arg(EscapedBytes(journal.Staging), SystemError()));
        steps.Done();
        for (const TReadTable& table : tables) {
            TTableCopy::WriteTableFile(QFile::decodeName(staging + '/' + table.File.TableName.toLatin1()),
                                       table.File.TableName, table.Contents);
            steps.Done();
        }
        SyncFolder(staging);
    } catch (const TDatabaseError& error) {
        RollBack(folder, journal);
        throw TDatabaseError(QStringLiteral("Cannot write the converted tables in the directory '%1': %2; nothing "
                                            "was converted")
                                 .arg(folderText, error.Message()));
    }
    // From here on the conversion is completed, now or at the next start.
    journal.State = TConversionJournal::TState::Moving;
    journal.Write(folder);
    steps.Done();
    // If Complete throws, the journal stays in the Moving state and the next recovery finishes the
    // conversion.
    Complete(folder, journal, steps);
    return rows;
}

TOldTableConversion::TImport TOldTableConversion::Import(const QString& OldFolder, const TTableCopy::TPlace& To,
                                                         bool Replace, const QDate& Today,
                                                         const TOldTableReader::TPasswordPrompt& Password)
{
    const QByteArray folder = QFile::encodeName(OldFolder);
    if (!QFileInfo(OldFolder).isDir())
        throw TDatabaseError(QStringLiteral("'%1' is not a directory").arg(EscapedText(OldFolder)));
    // A conversion of the old folder that was cut off is settled before its files are read.
    Recover(folder);
    const QString none = QStringLiteral(
                             "The directory '%1' holds none of the ten tables in the old format; nothing "
                             "was converted")
                             .arg(EscapedText(OldFolder));
    // Canonical paths resolve links, so another name for the old folder still counts as the same
    // folder. A To path that does not exist has an empty canonical path and never matches.
    const bool inPlace = !To.Defaults && !To.Server && !TServerAddress::LooksLikeAddress(To.Text) &&
                         QFileInfo(To.Text).canonicalFilePath() == QFileInfo(OldFolder).canonicalFilePath();
    if (inPlace) {
        const std::optional<TConversionPlan> plan = Plan(folder, Today);
        if (!plan)
            throw TDatabaseError(none);
        const int rows = Convert(*plan, Password);
        // The file count, the rows converted and the backup folder's text are returned.
        return {int(plan->Files.size()), rows, plan->BackupText()};
    }
    const QList<TOldTableFile> files = TOldTableFolder::Find(folder);
    if (files.isEmpty())
        throw TDatabaseError(none);
    const QList<TReadTable> tables = ReadAll(folder, files, Password);
    // The temporary folder and its converted files are removed when this object goes out of scope,
    // after the copy has run.
    QTemporaryDir converted;
    if (!converted.isValid())
        throw TDatabaseError(QStringLiteral("Cannot make a temporary folder for the converted tables (%1)")
                                 .arg(converted.errorString()));
    QStringList names;
    for (const TReadTable& table : tables) {
        TTableCopy::WriteTableFile(converted.filePath(table.File.TableName), table.File.TableName, table.Contents);
        names << table.File.TableName;
    }
    // The temporary folder is handed as the source place. The row count is whatever Copy reports,
    // and there is no backup text because the old folder is left unchanged.
    const int rows = TTableCopy::Copy({false, converted.path()}, To, Replace, names);
    return {int(files.size()), rows, QString()};
}
