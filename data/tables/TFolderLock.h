// The lock that lets one program at a time change the files of a table folder: taken on
// the folder itself, so it goes with the process that holds it however that process ends.
#pragma once

#include <QByteArray>

class TFolderLock {
public:
    // Locks Folder (as the file system names it), waiting up to WaitMs for another program
    // that holds it. Throws TDatabaseError when the folder cannot be opened or the other
    // program does not let go in time.
    explicit TFolderLock(const QByteArray& Folder, int WaitMs = DefaultWaitMs);
    // Lets go of the lock.
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Long enough for another program to finish changing the same folder.
    static constexpr int DefaultWaitMs = 15000;

private:
    int FFd = -1;
};
