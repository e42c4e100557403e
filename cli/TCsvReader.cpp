#include "cli/TCsvReader.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::size_t ChunkBytes = 1 << 16;

}  // namespace

TCsvReader::TCsvReader(std::FILE* Input) : FInput(Input), FBuffer(new char[2 * ChunkBytes]), FCapacity(2 * ChunkBytes)
{
}

bool TCsvReader::FillBuffer()
{
    if (FAtEof)
        return false;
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
    const std::size_t read = std::fread(FBuffer.get() + FEnd, 1, FCapacity - FEnd, FInput);
    FEnd += read;
    if (read == 0) {
        if (std::ferror(FInput))
            throw std::runtime_error(std::string("cannot read the input: ") + std::strerror(errno));
        FAtEof = true;
    }
    return read > 0;
}

bool TCsvReader::Next()
{
    for (;;) {
        // A whole line in the buffer, or the end of the input, or a line too long to hold.
        std::size_t searchFrom = FBegin;
        const char* newline = nullptr;
        while (
            !(newline = static_cast<const char*>(std::memchr(FBuffer.get() + searchFrom, '\n', FEnd - searchFrom)))) {
            const std::size_t held = FEnd - FBegin;
            if (held > MaximumLineBytes || !FillBuffer())
                break;
            searchFrom = FBegin + held;
        }
        if (!newline && FEnd == FBegin)
            return false;
        ++FLineNumber;
        FProblem.clear();
        FFields.clear();
        if (!newline && FEnd - FBegin > MaximumLineBytes) {
            FProblem = "line longer than " + std::to_string(MaximumLineBytes) + " bytes";
            for (;;) {
                FBegin = FEnd;
                if (!FillBuffer())
                    return true;
                if (const void* end = std::memchr(FBuffer.get(), '\n', FEnd)) {
                    FBegin = static_cast<std::size_t>(static_cast<const char*>(end) - FBuffer.get()) + 1;
                    return true;
                }
            }
        }
        const std::size_t lineEnd = newline ? static_cast<std::size_t>(newline - FBuffer.get()) : FEnd;
        std::string_view line(FBuffer.get() + FBegin, lineEnd - FBegin);
        FBegin = newline ? lineEnd + 1 : FEnd;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (FLineNumber == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        if (line.empty())
            continue;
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
            FFields.emplace_back(FUnquoted.data() + start, FUnquoted.size() - start);
            if (!closed) {
                FProblem = "unclosed quote";
                return;
            }
            if (i == n)
                return;
            if (line[i] != ',') {
                FProblem = "text after a closing quote";
                return;
            }
            ++i;
        } else {
            const std::size_t comma = line.find(',', i);
            if (comma == std::string_view::npos) {
                FFields.push_back(line.substr(i));
                return;
            }
            FFields.push_back(line.substr(i, comma - i));
            i = comma + 1;
        }
    }
}
