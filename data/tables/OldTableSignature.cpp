/*
 * Recognises the old table format from a file's first bytes: IsOldTableFile reads up to
 * kOldHeaderProbeBytes from a regular file, and ReadOldHeaderStart checks them as two
 * little-endian 16-bit sizes, a type byte and a block-size byte.
 */
#include "data/tables/OldTableSignature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Word(const unsigned char* bytes)
{
    // The value is little-endian, so the bytes 0x00 0x08 give 2048.
    return bytes[0] | (bytes[1] << 8);
}

}  // namespace

bool ReadOldHeaderStart(const unsigned char* Bytes, std::size_t Size, TOldHeaderStart& Start)
{
    if (Size < 6)
        return false;
    const int recordSize = Word(Bytes);
    const int headerSize = Word(Bytes + 2);
    const int fileType = Bytes[4];
    const int blockKiB = Bytes[5];
    if (recordSize == 0 || headerSize == 0 || headerSize % 2048 != 0)
        return false;
    if (fileType != 0 && fileType != 2)  // indexed and plain tables; the rest are index files
        return false;
    if (blockKiB < 1 || blockKiB > 32)
        return false;
    Start = {recordSize, headerSize, blockKiB};
    return true;
}

bool IsOldTableFile(const char* NativePath)
{
    // Non-blocking: a FIFO under a table's name must not hang the program.
    const int fd = ::open(NativePath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    unsigned char bytes[kOldHeaderProbeBytes] = {};
    ssize_t got = -1;
    // Only a regular file is read; for a directory or device got stays -1 and the result is false.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        got = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    TOldHeaderStart start;
    return got > 0 && ReadOldHeaderStart(bytes, std::size_t(got), start);
}
