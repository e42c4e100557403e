/*
 * Checks a header in two passes. OldTableProblem works only from the reported facts and the file
 * size: the file type, the field types and lengths, the record size, the block size, and whether
 * the counted blocks and records fit the file. OldBlockProblem then follows the chain of data
 * blocks through Read and adds up the records each block says it holds. That second pass relies on
 * the first having made RecordSize and BlockKiB sound. Both return a short English reason, or an
 * empty string when nothing is wrong.
 */
#include "data/oldformat/OldTableHeader.h"

#include <cstdio>

namespace {

// Each data block starts with six bytes of its own before the records.
constexpr long long kBlockHeaderBytes = 6;

// Unsigned 16-bit value, lowest byte first: the bytes 34 12 give 0x1234, which is 4660.
int Word(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

// Arguments the format does not use are passed anyway. The 256-byte buffer cuts longer text.
std::string Format(const char* format, long long a, long long b = 0, long long c = 0, long long d = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// The length a field of Type must have, or 0 when a range is allowed (RangeLow..RangeHigh).
struct TLengthRule {
    int Exact = 0;
    int Low = 0;
    int High = 0;
};

// An unknown code gets the all-zero rule, which IsKnownOldFieldType reads as unknown. For example,
// a short must be exactly 2 bytes and an alpha 1 to 255.
TLengthRule LengthRule(int type)
{
    switch (static_cast<TOldFieldType>(type)) {
        case TOldFieldType::Alpha:
        case TOldFieldType::Bytes:
            return {0, 1, 255};
        case TOldFieldType::Logical:
            return {1, 0, 0};
        case TOldFieldType::Short:
            return {2, 0, 0};
        case TOldFieldType::Date:
        case TOldFieldType::Long:
        case TOldFieldType::Time:
        case TOldFieldType::AutoIncrement:
            return {4, 0, 0};
        case TOldFieldType::Money:
        case TOldFieldType::Number:
        case TOldFieldType::Timestamp:
            return {8, 0, 0};
        case TOldFieldType::Bcd:
            return {17, 0, 0};
        case TOldFieldType::Memo:
        case TOldFieldType::Binary:
        case TOldFieldType::FormattedMemo:
        case TOldFieldType::Ole:
        case TOldFieldType::Graphic:
            // Ten bytes that find the value in the memo file, after a leading part of up to 240.
            return {0, 10, 250};
    }
    return {};
}

}  // namespace

bool IsKnownOldFieldType(int Type)
{
    return LengthRule(Type).Exact != 0 || LengthRule(Type).High != 0;
}

const char* OldFieldTypeName(int Type)
{
    switch (static_cast<TOldFieldType>(Type)) {
        case TOldFieldType::Alpha:
            return "alpha";
        case TOldFieldType::Date:
            return "date";
        case TOldFieldType::Short:
            return "short";
        case TOldFieldType::Long:
            return "long integer";
        case TOldFieldType::Money:
            return "money";
        case TOldFieldType::Number:
            return "number";
        case TOldFieldType::Logical:
            return "logical";
        case TOldFieldType::Memo:
            return "memo";
        case TOldFieldType::Binary:
            return "binary";
        case TOldFieldType::FormattedMemo:
            return "formatted memo";
        case TOldFieldType::Ole:
            return "OLE";
        case TOldFieldType::Graphic:
            return "graphic";
        case TOldFieldType::Time:
            return "time";
        case TOldFieldType::Timestamp:
            return "timestamp";
        case TOldFieldType::AutoIncrement:
            return "autoincrement";
        case TOldFieldType::Bcd:
            return "BCD";
        case TOldFieldType::Bytes:
            return "bytes";
    }
    return "unknown";
}

std::string OldTableProblem(const TOldTableFacts& Facts, long long FileSize)
{
    // File types 0 and 2 are tables; any other code is taken for an index.
    if (Facts.FileType != 0 && Facts.FileType != 2)
        return Format("it is an index file, not a table (file type %lld)", Facts.FileType);
    if (Facts.HeaderSize <= 0 || FileSize < Facts.HeaderSize)
        return Format("the file ends inside its header (the header takes %lld bytes, the file has %lld)",
                      Facts.HeaderSize, FileSize);
    if (Facts.Fields.empty())
        return "its header lists no fields";
    // Every known type needs at least one byte. So once this loop passes and the sum matches,
    // RecordSize is at least 1, and the divisions below never divide by zero.
    long long fieldBytes = 0;
    for (std::size_t i = 0; i < Facts.Fields.size(); ++i) {
        const TOldField& field = Facts.Fields[i];
        const long long number = static_cast<long long>(i) + 1;
        if (!IsKnownOldFieldType(field.Type))
            return Format("field %lld is of a type this program does not know (code %lld)", number, field.Type);
        const TLengthRule rule = LengthRule(field.Type);
        if (rule.Exact != 0 && field.Length != rule.Exact)
            return Format("field %lld is %lld bytes long, but a field of its type takes %lld", number, field.Length,
                          rule.Exact);
        if (rule.Exact == 0 && (field.Length < rule.Low || field.Length > rule.High))
            return Format("field %lld is %lld bytes long, but a field of its type takes %lld to %lld", number,
                          field.Length, rule.Low, rule.High);
        if (static_cast<TOldFieldType>(field.Type) == TOldFieldType::Bcd && (field.Decimals < 0 || field.Decimals > 32))
            return Format("field %lld keeps %lld decimals, but a BCD field keeps 0 to 32", number, field.Decimals);
        fieldBytes += field.Length;
    }
    if (fieldBytes != Facts.RecordSize)
        return Format("the record size is %lld bytes, but its fields take %lld", Facts.RecordSize, fieldBytes);
    if (Facts.BlockKiB < 1 || Facts.BlockKiB > 32)
        return Format("its block size of %lld KiB is not one the format has", Facts.BlockKiB);
    if (Facts.Records < 0 || Facts.FileBlocks < 0 || Facts.FirstBlock < 0 || Facts.LastBlock < 0)
        return "its header holds negative counts";
    // Example: 2 KiB blocks take 2048 bytes, so a 2048-byte header and 3 blocks need 2048 + 3 *
    // 2048 = 8192 bytes of file.
    const long long blockBytes = Facts.BlockKiB * 1024LL;
    const long long needed = Facts.HeaderSize + Facts.FileBlocks * blockBytes;
    if (FileSize < needed)
        return Format(
            "the data blocks are cut short (the header counts %lld blocks of %lld KiB, which take %lld bytes with the "
            "header, but the file has %lld)",
            Facts.FileBlocks, Facts.BlockKiB, needed, FileSize);
    if (Facts.FirstBlock > Facts.FileBlocks || Facts.LastBlock > Facts.FileBlocks)
        return Format("the header names block %lld, but the file has %lld blocks",
                      Facts.FirstBlock > Facts.FileBlocks ? Facts.FirstBlock : Facts.LastBlock, Facts.FileBlocks);
    // Each block loses 6 bytes to its head. With 2048-byte blocks and 30-byte records, (2048 - 6)
    // / 30 = 68 records fit in a block, so 3 blocks hold at most 204.
    const long long perBlock = (blockBytes - kBlockHeaderBytes) / Facts.RecordSize;
    if (Facts.Records > Facts.FileBlocks * perBlock)
        return Format("the header counts %lld records, more than its %lld blocks hold (%lld)", Facts.Records,
                      Facts.FileBlocks, Facts.FileBlocks * perBlock);
    // Block numbers start at 1 and 0 means none, so any records need a real first and last block.
    if (Facts.Records > 0 && (Facts.FirstBlock < 1 || Facts.LastBlock < 1))
        return Format("the header counts %lld records but names no block that holds them", Facts.Records);
    return {};
}

std::string OldBlockProblem(const TOldTableFacts& Facts, const TOldFileReader& Read)
{
    // The walk starts at FirstBlock, or nowhere when there are no blocks, and stops at a link of
    // 0.
    const long long blockBytes = Facts.BlockKiB * 1024LL;
    long long held = 0;
    long long visited = 0;
    for (long long block = Facts.FileBlocks > 0 ? Facts.FirstBlock : 0; block != 0;) {
        if (block > Facts.FileBlocks)
            return Format("a data block links to block %lld, but the file has %lld blocks", block, Facts.FileBlocks);
        // A chain without a repeat cannot be longer than FileBlocks, so one visit more than that
        // proves a circle.
        if (++visited > Facts.FileBlocks)
            return "its data blocks link to each other in a circle";
        // Each block starts with the number of the next, that of the one before, and the
        // offset of its last record (less than zero when it holds none).
        unsigned char head[kBlockHeaderBytes] = {};
        // Block n starts (n - 1) block sizes after the header: block 3, with 2048-byte blocks
        // after a 2048-byte header, is at 6144.
        if (!Read(Facts.HeaderSize + (block - 1) * blockBytes, head, int(kBlockHeaderBytes)))
            return Format("data block %lld cannot be read", block);
        // The last-record offset is signed, so 0xFFE2 becomes -30 and marks an empty block.
        const int lastOffset = static_cast<std::int16_t>(Word(head + 4));
        // With 30-byte records an offset of 60 gives 60 / 30 + 1 = 3 records, and a negative
        // offset gives none.
        const long long records = lastOffset < 0 ? 0 : lastOffset / Facts.RecordSize + 1;
        if (records * Facts.RecordSize > blockBytes - kBlockHeaderBytes)
            return Format("data block %lld counts %lld records, more than it has room for", block, records);
        held += records;
        // The number of the next block is the first word of the head.
        block = Word(head);
    }
    // Only blocks on the chain are counted, so records in blocks off the chain, or missing from
    // it, show up as a mismatch.
    if (held != Facts.Records)
        return Format("the header counts %lld records, but its data blocks hold %lld", Facts.Records, held);
    return {};
}
