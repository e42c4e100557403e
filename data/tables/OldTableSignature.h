// Telling a table file of the old engine from an SQLite file by its first bytes: the
// table layer names the old format when SQLite refuses such a file, and the conversion
// finds the files to convert. Plain C++ (no Qt): the conversion's child process checks
// a file's start too.
#pragma once

#include <cstddef>

// The bytes a recognition reads from the front of a file.
inline constexpr int kOldHeaderProbeBytes = 16;

// What the first bytes of a table file of the old format say: a record size and a header
// size (a multiple of 2048 bytes), a table file type (indexed or not) and a block size of
// 1 to 32 KiB. An SQLite file starts with "SQLite format 3" and never matches.
struct TOldHeaderStart {
    int RecordSize = 0;
    int HeaderSize = 0;
    int BlockKiB = 0;
};

// The header start of a table file of the old format, read from Bytes (the first Size
// bytes of the file); false when they are not one (too few of them included).
bool ReadOldHeaderStart(const unsigned char* Bytes, std::size_t Size, TOldHeaderStart& Start);

// True when the regular file at NativePath starts as a table file of the old format does.
bool IsOldTableFile(const char* NativePath);
