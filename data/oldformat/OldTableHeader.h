// Table files of the old engine: checking what the old-format library reports of a
// file's header against the file itself before any record is read. Plain C++ (no Qt):
// the checks also run in the child process that reads such a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/tables/OldTableSignature.h"

// The field types of the old format, by the codes its files hold.
enum class TOldFieldType : int {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Binary = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoIncrement = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// One field as the library reports it.
struct TOldField {
    int Type = 0;
    int Length = 0;
    int Decimals = 0;
    std::string Name;  // as stored: bytes of the file's code page
};

// What the library reports of a file's header.
struct TOldTableFacts {
    int FileType = 0;
    int RecordSize = 0;
    int HeaderSize = 0;
    int BlockKiB = 0;
    long long Records = 0;
    long long FileBlocks = 0;
    long long FirstBlock = 0;
    long long LastBlock = 0;
    std::vector<TOldField> Fields;
};

// Why a header cannot be trusted for reading records, in a few words ("the record size
// is 30 bytes but its fields take 28"); empty when it can. FileSize is the file's size.
std::string OldTableProblem(const TOldTableFacts& Facts, long long FileSize);

// Reads the Size bytes at Offset of the file; false when they cannot be read.
using TOldFileReader = std::function<bool(long long Offset, unsigned char* Bytes, int Size)>;

// Why the data blocks, followed from the header's first block through the link each holds
// to the next, do not hold the number of records the header counts ("the header counts 1
// records, but its data blocks hold 2000"), or cannot be followed; empty when they hold
// exactly that many. Call it only when OldTableProblem found nothing; Read reads the file.
std::string OldBlockProblem(const TOldTableFacts& Facts, const TOldFileReader& Read);

// True for a type code this program converts.
bool IsKnownOldFieldType(int Type);

// The type's name as the old engine's users know it ("alpha", "number", "money" ...).
const char* OldFieldTypeName(int Type);
