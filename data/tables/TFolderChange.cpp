#include "data/tables/TFolderChange.h"

#include "data/MessageText.h"
#include "data/TFileWriter.h"
#include "data/tables/TFolderLock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TOutcome = TFolderChangeError::TOutcome;

// Test hook: with VILO_CONVERSION_STOP_AFTER=N (a conversion) or VILO_COPY_STOP_AFTER=N
// (tables replaced by a copy) in the environment, the process is killed right after the
// N-th step that changes the folder, as a power cut or a kill would stop it, so that tests
// can start the programs again over every state a change passes through. Unset, it does
// nothing; a recovery never stops.
class TSteps {
public:
    explicit TSteps(const char* Variable)
    {
        const char* stop = Variable ? std::getenv(Variable) : nullptr;
        FStopAfter = stop ? std::atoi(stop) : 0;
    }
    static TSteps For(TFolderJournal::TKind Kind)
    {
        return TSteps(Kind == TFolderJournal::TKind::Conversion ? "VILO_CONVERSION_STOP_AFTER"
                                                                : "VILO_COPY_STOP_AFTER");
    }
    void Done()
    {
        if (FStopAfter > 0 && ++FCount == FStopAfter)
            std::raise(SIGKILL);
    }

private:
    int FStopAfter = 0;
    int FCount = 0;
};

QString SystemError()
{
    return TFileWriter::SystemErrorText(errno);
}

[[noreturn]] void Fail(const QString& what)
{
    throw TDatabaseError(what);
}

bool Exists(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

// Renames From to To, never over a file that is there; false with errno set.
bool MoveNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: the check and the rename are two steps, under the lock.
    if (Exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

void Sync(const QByteArray& folder, const QByteArray& shown)
{
    try {
        TFileWriter::SyncFolder(folder);
    } catch (const TWriteError& error) {
        Fail(QStringLiteral("the folder '%1' cannot be synchronised (%2)").arg(EscapedBytes(shown), error.Reason()));
    }
}

// Removes a folder of a change's own and the files in it (new files, the files a
// replacement replaced, an engine's journal beside a file cut short).
void RemoveFolder(const QByteArray& folder, const QByteArray& name)
{
    const QByteArray path = folder + '/' + name;
    DIR* dir = ::opendir(path.constData());
    if (!dir) {
        if (errno == ENOENT)
            return;
        Fail(QStringLiteral("the folder '%1' cannot be listed (%2)").arg(EscapedBytes(name), SystemError()));
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            const int code = errno;
            ::closedir(dir);
            if (code != 0)
                Fail(QStringLiteral("the folder '%1' cannot be listed (%2)")
                         .arg(EscapedBytes(name), TFileWriter::SystemErrorText(code)));
            break;
        }
        const QByteArray file(entry->d_name);
        if (file == "." || file == "..")
            continue;
        if (::unlink((path + '/' + file).constData()) != 0 && errno != ENOENT) {
            const QString why = SystemError();
            ::closedir(dir);
            Fail(QStringLiteral("'%1' in the folder '%2' cannot be removed (%3)")
                     .arg(EscapedBytes(file), EscapedBytes(name), why));
        }
    }
    if (::rmdir(path.constData()) != 0 && errno != ENOENT)
        Fail(QStringLiteral("the folder '%1' cannot be removed (%2)").arg(EscapedBytes(name), SystemError()));
}

// True once every new file is in place: then every file it replaces went before it.
bool Installed(const QByteArray& folder, const TFolderJournal& journal)
{
    return std::all_of(journal.Installs.begin(), journal.Installs.end(), [&](const auto& install) {
        return !Exists(folder + '/' + journal.Staging + '/' + install.first) && Exists(folder + '/' + install.second);
    });
}

// Moves every file replaced into the backup folder and every new file into place,
// whichever of them moved already.
void Move(const QByteArray& folder, const TFolderJournal& journal, TSteps& steps)
{
    if (Installed(folder, journal))
        return;
    const QByteArray backup = folder + '/' + journal.Backup;
    // A journal of an earlier version made the backup folder only now.
    if (::mkdir(backup.constData(), 0755) != 0 && errno != EEXIST)
        Fail(QStringLiteral("the folder '%1' cannot be made (%2)").arg(EscapedBytes(journal.Backup), SystemError()));
    for (const QByteArray& name : journal.Moves) {
        const QByteArray from = folder + '/' + name;
        const QByteArray to = backup + '/' + name;
        // Once the file replaced is in the backup folder, a file of its name in the table
        // folder is the new one.
        if (Exists(to))
            continue;
        if (!Exists(from))
            Fail(QStringLiteral("the file '%1' is neither in the directory nor in '%2'")
                     .arg(EscapedBytes(name), EscapedBytes(journal.Backup)));
        if (!MoveNoReplace(from, to))
            Fail(QStringLiteral("'%1' cannot be moved into '%2' (%3)")
                     .arg(EscapedBytes(name), EscapedBytes(journal.Backup), SystemError()));
        steps.Done();
    }
    Sync(backup, journal.Backup);
    for (const auto& [staged, target] : journal.Installs) {
        const QByteArray from = folder + '/' + journal.Staging + '/' + staged;
        const QByteArray to = folder + '/' + target;
        if (Exists(from)) {
            if (!MoveNoReplace(from, to))
                Fail(QStringLiteral("the new file '%1' cannot be moved into place (%2)")
                         .arg(EscapedBytes(target), SystemError()));
            steps.Done();
        } else if (!Exists(to)) {
            Fail(QStringLiteral("the new file '%1' is missing").arg(EscapedBytes(target)));
        }
    }
    Sync(folder, folder);
}

// Puts every new file that moved back into the staging folder and every file replaced
// back into the table folder, whichever of them moved already.
void Undo(const QByteArray& folder, const TFolderJournal& journal, TSteps& steps)
{
    const QByteArray staging = folder + '/' + journal.Staging;
    for (auto it = journal.Installs.crbegin(); it != journal.Installs.crend(); ++it) {
        const QByteArray from = folder + '/' + it->second;
        const QByteArray to = staging + '/' + it->first;
        if (Exists(to))
            continue;
        if (!Exists(from))
            Fail(QStringLiteral("the new file '%1' is missing").arg(EscapedBytes(it->second)));
        if (!MoveNoReplace(from, to))
            Fail(QStringLiteral("the new file '%1' cannot be moved back into '%2' (%3)")
                     .arg(EscapedBytes(it->second), EscapedBytes(journal.Staging), SystemError()));
        steps.Done();
    }
    Sync(staging, journal.Staging);
    for (auto it = journal.Moves.crbegin(); it != journal.Moves.crend(); ++it) {
        const QByteArray from = folder + '/' + journal.Backup + '/' + *it;
        const QByteArray to = folder + '/' + *it;
        if (!Exists(from)) {
            if (!Exists(to))
                Fail(QStringLiteral("the file '%1' is neither in the directory nor in '%2'")
                         .arg(EscapedBytes(*it), EscapedBytes(journal.Backup)));
            continue;
        }
        if (!MoveNoReplace(from, to))
            Fail(QStringLiteral("'%1' cannot be moved back from '%2' (%3)")
                     .arg(EscapedBytes(*it), EscapedBytes(journal.Backup), SystemError()));
        steps.Done();
    }
    Sync(folder, folder);
}

// Removes what a change that did not take place made: the staging folder, the backup
// folder (a conversion's only when empty: it may have been there before) and the journal.
void RollBack(const QByteArray& folder, const TFolderJournal& journal, TSteps& steps)
{
    RemoveFolder(folder, journal.Staging);
    steps.Done();
    if (::rmdir((folder + '/' + journal.Backup).constData()) != 0 && errno != ENOENT &&
        !(journal.Kind == TFolderJournal::TKind::Conversion && (errno == ENOTEMPTY || errno == EEXIST)))
        Fail(QStringLiteral("the folder '%1' cannot be removed (%2)").arg(EscapedBytes(journal.Backup), SystemError()));
    steps.Done();
    Sync(folder, folder);
    TFolderJournal::Remove(folder);
    steps.Done();
}

// Removes what is left of a change that took place: the staging folder, a replacement's
// backup folder with the files it replaced, and the journal last.
void Finish(const QByteArray& folder, const TFolderJournal& journal, TSteps& steps)
{
    RemoveFolder(folder, journal.Staging);
    steps.Done();
    if (journal.Kind == TFolderJournal::TKind::Replacement) {
        RemoveFolder(folder, journal.Backup);
        steps.Done();
    }
    Sync(folder, folder);
    TFolderJournal::Remove(folder);
    steps.Done();
}

// Undoes a change that could not be completed, then rolls it back; the journal says
// "writing" again in between, as the folder then is just as it was while the new files
// were being written.
void UndoAndRollBack(const QByteArray& folder, TFolderJournal journal, TSteps& steps)
{
    Undo(folder, journal, steps);
    journal.State = TFolderJournal::TState::Writing;
    journal.Write(folder);
    steps.Done();
    RollBack(folder, journal, steps);
}

// Puts a change whose new files are all written in place, or back when that fails.
void CompleteOrUndo(const QByteArray& folder, TFolderJournal journal, TSteps& steps)
{
    try {
        Move(folder, journal, steps);
    } catch (const TDatabaseError& error) {
        journal.State = TFolderJournal::TState::Undoing;
        try {
            journal.Write(folder);
            steps.Done();
        } catch (const TDatabaseError&) {
            // The journal still says the change is to be completed: a kill now has it
            // completed at the next start, which leaves the folder as whole as undoing it.
        }
        try {
            UndoAndRollBack(folder, journal, steps);
        } catch (const TDatabaseError& undo) {
            throw TFolderChangeError(error.Message() +
                                         QStringLiteral(", and the files moved so far cannot all be put "
                                                        "back: ") +
                                         undo.Message(),
                                     TOutcome::Kept);
        }
        throw TFolderChangeError(error.Message(), TOutcome::Unchanged);
    }
    try {
        Finish(folder, journal, steps);
    } catch (const TDatabaseError& error) {
        throw TFolderChangeError(error.Message(), TOutcome::Done);
    }
}

// A staging folder of a change, which holds only new files.
bool IsStaging(const QByteArray& name)
{
    return name.startsWith(TFolderJournal::StagingPrefix(TFolderJournal::TKind::Conversion)) ||
           name.startsWith(TFolderJournal::StagingPrefix(TFolderJournal::TKind::Replacement));
}

// A journal that was being written when its program stopped, and so never took effect.
bool IsUnfinishedJournal(const QByteArray& name)
{
    static const QByteArray temporary = QByteArray(".") + TFolderJournal::FileName + ".vilo-";
    return name.startsWith(temporary) || name == QByteArray(TFolderJournal::FileName) + ".new";
}

// The names in Folder that a recovery looks after: the journal and what changes left.
QList<QByteArray> RecoveryEntries(const QByteArray& folder)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return names;  // the program that opens the tables says why
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == TFolderJournal::FileName || IsStaging(name) || IsUnfinishedJournal(name))
            names << name;
    }
    ::closedir(dir);
    return names;
}

QString Noun(TFolderJournal::TKind kind)
{
    return kind == TFolderJournal::TKind::Conversion ? QStringLiteral("conversion") : QStringLiteral("replacement");
}

}  // namespace

TFolderChangeError::TFolderChangeError(const QString& Reason, TOutcome Outcome)
    : TDatabaseError(Reason), FOutcome(Outcome)
{
}

void TFolderChange::Make(const QByteArray& Folder, TFolderJournal Journal, const TWriter& Write)
{
    TSteps steps = TSteps::For(Journal.Kind);
    Journal.State = TFolderJournal::TState::Writing;
    try {
        Journal.Write(Folder);
    } catch (const TDatabaseError& error) {
        throw TFolderChangeError(error.Message(), TOutcome::Unchanged);
    }
    steps.Done();
    const auto rollBack = [&](const TDatabaseError& error) {
        try {
            RollBack(Folder, Journal, steps);
        } catch (const TDatabaseError& back) {
            throw TFolderChangeError(
                error.Message() + QStringLiteral(", and what was written cannot all be removed: ") + back.Message(),
                TOutcome::Kept);
        }
        throw TFolderChangeError(error.Message(), TOutcome::Unchanged);
    };
    try {
        const QByteArray staging = Folder + '/' + Journal.Staging;
        if (::mkdir(staging.constData(), 0755) != 0)
            Fail(QStringLiteral("the folder '%1' cannot be made (%2)")
                     .arg(EscapedBytes(Journal.Staging), SystemError()));
        steps.Done();
        // A conversion's backup folder of the day may be there already.
        if (::mkdir((Folder + '/' + Journal.Backup).constData(), 0755) != 0 &&
            !(errno == EEXIST && Journal.Kind == TFolderJournal::TKind::Conversion))
            Fail(
                QStringLiteral("the folder '%1' cannot be made (%2)").arg(EscapedBytes(Journal.Backup), SystemError()));
        steps.Done();
        Write(staging, [&] { steps.Done(); });
        Sync(staging, Journal.Staging);
        // From here on the change is completed, now or at the next start.
        Journal.State = TFolderJournal::TState::Moving;
        Journal.Write(Folder);
    } catch (const TDatabaseError& error) {
        rollBack(error);
    }
    steps.Done();
    CompleteOrUndo(Folder, Journal, steps);
}

void TFolderChange::Recover(const QByteArray& Folder)
{
    // Nothing to do, and no lock to take, in the usual case.
    if (RecoveryEntries(Folder).isEmpty())
        return;
    TFolderLock lock(Folder);
    RecoverLocked(Folder);
}

void TFolderChange::RecoverLocked(const QByteArray& Folder)
{
    const QString folder = EscapedBytes(Folder);
    TFolderJournal journal;
    if (TFolderJournal::Read(Folder, journal)) {
        TSteps none(nullptr);
        const QString noun = Noun(journal.Kind);
        try {
            if (journal.State == TFolderJournal::TState::Moving)
                CompleteOrUndo(Folder, journal, none);
            else if (journal.State == TFolderJournal::TState::Undoing)
                UndoAndRollBack(Folder, journal, none);
            else
                RollBack(Folder, journal, none);
        } catch (const TFolderChangeError& error) {
            // Undone when it could not be completed: the tables are as they were before it.
            if (error.Outcome() == TOutcome::Done)
                throw TDatabaseError(QStringLiteral("The %1 of the tables in the directory '%2' that was cut short "
                                                    "was completed, but %3; the next start tries again")
                                         .arg(noun, folder, error.Message()));
            if (error.Outcome() == TOutcome::Kept)
                throw TDatabaseError(QStringLiteral("The %1 of the tables in the directory '%2' that was cut short "
                                                    "cannot be completed: %3; every file is kept, and the next start "
                                                    "tries again")
                                         .arg(noun, folder, error.Message()));
        } catch (const TDatabaseError& error) {
            throw TDatabaseError(QStringLiteral("The %1 of the tables in the directory '%2' that was cut short cannot "
                                                "be undone: %3; every file is kept, and the next start tries again")
                                     .arg(noun, folder, error.Message()));
        }
    }
    // What a change killed before its journal named it left, and journals never finished.
    // A folder that cannot go stays for the next start: the tables are whole either way.
    for (const QByteArray& name : RecoveryEntries(Folder)) {
        struct stat status {};
        if (::lstat((Folder + '/' + name).constData(), &status) != 0)
            continue;
        if (IsStaging(name) && S_ISDIR(status.st_mode)) {
            try {
                RemoveFolder(Folder, name);
            } catch (const TDatabaseError&) {
            }
        } else if (IsUnfinishedJournal(name) && S_ISREG(status.st_mode) &&
                   ::unlink((Folder + '/' + name).constData()) != 0) {
            // As a folder that cannot go.
        }
    }
}
