// Several files of a table folder changed as one step (the old-format tables converted, or
// tables replaced by a copy): the new files are written into a staging folder of the
// change's own, then the files they replace move into a backup folder and the new ones take
// their places, with a journal (TFolderJournal) that lets the next program that opens the
// folder complete or roll back a change cut short at any point. A failure part-way puts the
// old files back. Files are only ever renamed, and never over anything.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "data/tables/TDatabaseError.h"
#include "data/tables/TFolderJournal.h"

// A change that failed: what() says what failed and why, as the middle of a sentence
// ("table 'City.db' cannot be written (No space left on device)"); Outcome says where that
// left the folder.
class TFolderChangeError : public TDatabaseError {
public:
    enum class TOutcome {
        Unchanged,  // the folder is as it was
        Kept,       // every file is kept, and the next program that opens the folder sets it right
        Done,       // the change was made, but something of it is left to remove
    };
    TFolderChangeError(const QString& Reason, TOutcome Outcome);
    // Where the failure left the folder.
    TOutcome Outcome() const { return FOutcome; }

private:
    TOutcome FOutcome;
};

class TFolderChange {
public:
    // Writes the new files into Staging (its path as the file system names it), calling
    // Step after each. Throws TDatabaseError saying which file and why, as TFolderChangeError.
    using TWriter = std::function<void(const QByteArray& Staging, const std::function<void()>& Step)>;

    // Makes Journal's change in Folder, whose lock (TFolderLock) the caller holds: its
    // staging and backup folders are made, Write fills the staging folder, its Moves go into
    // the backup folder and its Installs into place, and what is left goes. Throws
    // TFolderChangeError.
    static void Make(const QByteArray& Folder, TFolderJournal Journal, const TWriter& Write);

    // Completes or rolls back a change of Folder that was cut short, as its journal says,
    // and removes the staging folders of changes killed before they had one. Looks without
    // the lock and takes it only when there is something to do. Throws TDatabaseError when
    // that cannot be done, leaving the journal for the next try.
    static void Recover(const QByteArray& Folder);
    // Recover for a caller that holds the folder's lock.
    static void RecoverLocked(const QByteArray& Folder);
};
