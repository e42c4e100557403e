/*
 * Reads a CSV stream line by line through a buffer that starts at two chunks and doubles up to
 * MaximumLineBytes plus a chunk. It splits each line into string_view fields. Next ends a line at
 * CR, LF or CRLF, skips empty lines, strips a byte order mark from the first line, and detects the
 * field separator on the first non-empty line when asked. The fields point into the buffer or into
 * FUnquoted, so they are valid only until the next call to Next. A line too long to hold is
 * skipped whole and reported through FProblem, with no fields.
 */
#include "cli/TCsvReader.h"

#include "cli/TCsvDialect.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::size_t ChunkBytes = 1 << 16;

}  // namespace

// With FromFirstLine, the separator is a comma until the first non-empty line decides it.
TCsvReader::TCsvReader(std::FILE* Input, char Separator)
    : FInput(Input),
      FSeparator(Separator == FromFirstLine ? ',' : Separator),
      FDetect(Separator == FromFirstLine),
      FBuffer(new char[2 * ChunkBytes]),
      FCapacity(2 * ChunkBytes)
{
}

bool TCsvReader::FillBuffer()
{
    if (FAtEof)
        return false;
    // Unread bytes are moved to the front, so FBegin to FEnd stays contiguous and the freed space
    // is read into.
    if (FBegin > 0) {
        std::memmove(FBuffer.get(), FBuffer.get() + FBegin, FEnd - FBegin);
        FEnd -= FBegin;
        FBegin = 0;
    }
    // A long line grows the buffer, up to the longest line held whole and a chunk more.
    if (FCapacity - FEnd < ChunkBytes && FCapacity < MaximumLineBytes + ChunkBytes) {
        const std::size_t capacity = std::min(FCapacity * 2, MaximumLineBytes + ChunkBytes);
        std::unique_ptr<char[]> larger(new char[capacity]);
        std::memcpy(larger.get(), FBuffer.get(), FEnd);
        FBuffer = std::move(larger);
        FCapacity = capacity;
    }
    // Offsets may have shifted after the move, so the remembered LF is dropped.
    FLfKnown = false;
    const std::size_t read = std::fread(FBuffer.get() + FEnd, 1, FCapacity - FEnd, FInput);
    FEnd += read;
    // Only a read of nothing marks the end; after that, FillBuffer returns false at once.
    if (read == 0) {
        if (std::ferror(FInput))
            throw std::runtime_error(std::string("cannot read the input: ") + std::strerror(errno));
        FAtEof = true;
    }
    return read > 0;
}

const char* TCsvReader::FindLineEnd(std::size_t From)
{
    // The next LF is remembered: a file of CR line ends has none, and looking for one on
    // every line would read the rest of the buffer each time.
    if (!FLfKnown || From < FLfFrom || From > FLf) {
        const void* lf = std::memchr(FBuffer.get() + From, '\n', FEnd - From);
        // When there is no LF, FLf is FEnd, which is the limit for the CR search.
        FLf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - FBuffer.get()) : FEnd;
        FLfFrom = From;
        FLfKnown = true;
    }
    // A CR before the next LF ends the line first, so a CRLF ends at its CR and Next drops the LF
    // afterwards.
    if (const void* cr = std::memchr(FBuffer.get() + From, '\r', FLf - From))
        return static_cast<const char*>(cr);
    return FLf < FEnd ? FBuffer.get() + FLf : nullptr;
}

bool TCsvReader::Next()
{
    for (;;) {
        // The LF of a CRLF whose CR ended the last line.
        if (FAfterCr) {
            // The LF may be the first byte of the next read, so an empty buffer is filled first.
            if (FBegin == FEnd)
                FillBuffer();
            if (FBegin < FEnd && FBuffer[FBegin] == '\n')
                ++FBegin;
            FAfterCr = false;
        }
        // A whole line in the buffer, or the end of the input, or a line too long to hold.
        std::size_t searchFrom = FBegin;
        const char* lineEnd = nullptr;
        while (!(lineEnd = FindLineEnd(searchFrom))) {
            const std::size_t held = FEnd - FBegin;
            if (held > MaximumLineBytes || !FillBuffer())
                break;
            // Searching resumes past the bytes already searched. FillBuffer may have moved them to
            // the front, hence FBegin + held.
            searchFrom = FBegin + held;
        }
        // No line end and nothing held means the input is used up.
        if (!lineEnd && FEnd == FBegin)
            return false;
        ++FLineNumber;
        FProblem.clear();
        FFields.clear();
        // The long line is dropped a buffer at a time until its end or the input's end. Next then
        // returns true with FProblem set and no fields, and the line is still counted.
        if (!lineEnd && FEnd - FBegin > MaximumLineBytes) {
            FProblem = "line longer than " + std::to_string(MaximumLineBytes) + " bytes";
            for (;;) {
                FBegin = FEnd;
                if (!FillBuffer())
                    return true;
                if (const char* end = FindLineEnd(0)) {
                    FBegin = static_cast<std::size_t>(end - FBuffer.get()) + 1;
                    FAfterCr = *end == '\r';
                    return true;
                }
            }
        }
        const std::size_t end = lineEnd ? static_cast<std::size_t>(lineEnd - FBuffer.get()) : FEnd;
        std::string_view line(FBuffer.get() + FBegin, end - FBegin);
        // Moves past the CR or LF; for a last line without an end, takes everything left.
        FBegin = lineEnd ? end + 1 : FEnd;
        FAfterCr = lineEnd && *lineEnd == '\r';
        if (FLineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
            FByteOrderMark = true;
        }
        // Empty lines, including a first line that holds only the byte order mark, are skipped but
        // still counted in FLineNumber.
        if (line.empty())
            continue;
        // When the first non-empty line holds none of the known separators, a comma is used, and
        // FSeparatorFound tells which case happened.
        if (FDetect) {
            const std::optional<char> found = DetectFieldSeparator(line);
            FSeparator = found.value_or(',');
            FSeparatorFound = found.has_value();
            FDetect = false;
        }
        Split(line);
        return true;
    }
}

void TCsvReader::Split(std::string_view line)
{
    FFields.clear();
    FUnquoted.clear();
    // Unquoted texts are appended here; reserving the line's length keeps earlier views valid.
    FUnquoted.reserve(line.size());
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        if (i < n && line[i] == '"') {
            const std::size_t start = FUnquoted.size();
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = line[i++];
                if (c != '"') {
                    FUnquoted.push_back(c);
                } else if (i < n && line[i] == '"') {
                    FUnquoted.push_back('"');
                    ++i;
                } else {
                    closed = true;
                    break;
                }
            }
            // An unclosed quote keeps what was read as the last field and stops with FProblem set.
            FFields.emplace_back(FUnquoted.data() + start, FUnquoted.size() - start);
            if (!closed) {
                FProblem = "unclosed quote";
                return;
            }
            if (i == n)
                return;
            if (line[i] != FSeparator) {
                FProblem = "text after a closing quote";
                return;
            }
            ++i;
        } else {
            // Unquoted fields are views straight into the line, and a quote in the middle of one
            // stays as text. A trailing separator adds an empty field, so "a," gives "a" and "".
            const std::size_t comma = line.find(FSeparator, i);
            if (comma == std::string_view::npos) {
                FFields.push_back(line.substr(i));
                return;
            }
            FFields.push_back(line.substr(i, comma - i));
            i = comma + 1;
        }
    }
}
