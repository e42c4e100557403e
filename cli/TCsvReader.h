// CSV records, one per line, read in chunks so that memory does not grow with the input:
// fields separated by commas (or semicolons or tabs, as the first line shows), a field in
// double quotes may hold separators and doubled quotes;
// a quote never spans lines, so a damaged line spoils only itself. Lines end in LF, CRLF
// or CR alone, as the programs that wrote them chose.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCsvReader {
public:
    // Separator that stands for the one the first line uses (DetectFieldSeparator).
    static constexpr char FromFirstLine = 0;

    // Reads from Input (not owned), which stays open for the reader's lifetime, with
    // fields separated by Separator.
    explicit TCsvReader(std::FILE* Input, char Separator = ',');

    // Moves to the next line that is not empty; false at the end of the input. Throws
    // std::runtime_error when the input cannot be read.
    bool Next();

    // 1-based number of the current line, counting empty lines (CRLF ends one line).
    std::size_t LineNumber() const { return FLineNumber; }
    // The current line's fields, unquoted; valid until the next call of Next.
    const std::vector<std::string_view>& Fields() const { return FFields; }
    // What is wrong with the current line ("unclosed quote", ...); empty when well formed.
    // The fields read up to the fault are still there.
    const std::string& Problem() const { return FProblem; }

    // The field separator: as given, or found in the first line (a comma when it has none).
    char Separator() const { return FSeparator; }
    // False when the separator was to be found in the first line and it held none.
    bool SeparatorFound() const { return FSeparatorFound; }
    // True when the input began with UTF-8's byte order mark (which is not read as text).
    bool ByteOrderMark() const { return FByteOrderMark; }

    // The longest line read whole; a longer one is a line with a problem.
    static constexpr std::size_t MaximumLineBytes = 1 << 20;

private:
    bool FillBuffer();
    // The first line end at or after From in the buffer: LF, or CR (alone or before LF);
    // nullptr when there is none yet.
    const char* FindLineEnd(std::size_t From);
    void Split(std::string_view line);

    std::FILE* FInput;
    char FSeparator;
    bool FDetect;
    bool FSeparatorFound = true;
    bool FByteOrderMark = false;
    std::unique_ptr<char[]> FBuffer;  // grows with the longest line, up to MaximumLineBytes
    std::size_t FCapacity;
    std::size_t FBegin = 0;  // first unread byte in FBuffer
    std::size_t FEnd = 0;    // one past the last byte read into FBuffer
    bool FAtEof = false;
    bool FAfterCr = false;  // the last line ended in CR: an LF right after it ends nothing more
    // No LF in the buffer from FLfFrom up to FLf, the next LF or FEnd; forgotten at each fill.
    bool FLfKnown = false;
    std::size_t FLfFrom = 0;
    std::size_t FLf = 0;
    std::size_t FLineNumber = 0;
    std::vector<std::string_view> FFields;
    std::string FUnquoted;  // the texts of quoted fields of the current line
    std::string FProblem;
};
