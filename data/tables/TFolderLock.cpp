/*
 * Takes an exclusive flock on a descriptor of the table directory, retrying without blocking every
 * 50 ms until WaitMs has passed. It throws if the directory cannot be opened, if the lock fails
 * for another reason, or if time runs out. The lock lasts as long as the object, since the
 * destructor's close of the descriptor releases it.
 */
#include "data/tables/TFolderLock.h"

#include "data/MessageText.h"
#include "data/tables/TDatabaseError.h"
#include "data/TFileWriter.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

TFolderLock::TFolderLock(const QByteArray& Folder, int WaitMs)
    : FFd(::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (FFd < 0)
        throw TDatabaseError(QStringLiteral("Cannot open the table directory '%1' (%2)")
                                 .arg(EscapedBytes(Folder), TFileWriter::SystemErrorText(errno)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    while (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        // EWOULDBLOCK means another holder has the lock, and EINTR also retries; any other error
        // fails at once.
        if (code != EWOULDBLOCK && code != EINTR) {
            ::close(FFd);
            throw TDatabaseError(QStringLiteral("Cannot lock the table directory '%1' (%2)")
                                     .arg(EscapedBytes(Folder), TFileWriter::SystemErrorText(code)));
        }
        // The deadline is checked only after a failed try, so even a WaitMs of 0 tries once.
        if (std::chrono::steady_clock::now() > deadline) {
            ::close(FFd);
            throw TDatabaseError(
                QStringLiteral(
                    "Another program is changing the tables in the directory '%1'; try again when it is done")
                    .arg(EscapedBytes(Folder)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TFolderLock::~TFolderLock()
{
    ::close(FFd);
}
