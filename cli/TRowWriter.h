// Result rows as CSV or JSON Lines, written through a buffer to standard output or through
// TFileWriter to a file that replaces its target only when the whole run has been written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFileWriter;

// Where rows go: standard output, or a file saved atomically (a device or FIFO directly).
class TOutput {
public:
    // Writes to Stream (not owned, not closed).
    explicit TOutput(std::FILE* Stream);
    // Writes to a temporary file beside Path, which Commit renames to Path; a device or a
    // FIFO is written directly (a FIFO once a program reads it). Throws std::runtime_error
    // naming Path and the reason when it cannot be opened.
    explicit TOutput(const std::string& Path);
    ~TOutput();

    // Appends Text; the buffer goes out in large pieces. Throws std::runtime_error on a
    // write error.
    void Write(std::string_view Text)
    {
        FBuffer.append(Text);
        if (FBuffer.size() >= FlushBytes)
            Flush();
    }
    void Write(char c)
    {
        FBuffer.push_back(c);
        if (FBuffer.size() >= FlushBytes)
            Flush();
    }
    // Writes out everything buffered; for a file, renames it into place. Throws
    // std::runtime_error on failure.
    void Commit();
    // A file is left as it was before the run; standard output keeps what it received.
    void Abandon();

private:
    static constexpr std::size_t FlushBytes = 1 << 16;
    void Flush();

    std::FILE* FStream = nullptr;
    std::unique_ptr<TFileWriter> FFile;
    std::string FPath;  // as messages quote it
    std::string FBuffer;
};

// How a column is written in JSON Lines; CSV writes every kind as its text.
enum class TColumnKind {
    Text,          // a string, also when empty
    Number,        // the text as a JSON number, null when empty
    OptionalText,  // a string, null when empty
};

struct TColumn {
    std::string Name;
    TColumnKind Kind = TColumnKind::Text;
};

// Writes a header (CSV only) and rows of the same columns.
class TRowWriter {
public:
    virtual ~TRowWriter() = default;
    // Starts the output with Columns; each later row has one value per column.
    virtual void Begin(const std::vector<TColumn>& Columns) = 0;
    // One row, a value per column in the same order.
    virtual void Row(const std::vector<std::string_view>& Values) = 0;
};

// RFC 4180 CSV with "\n" line ends, fields separated by Separator (a comma, semicolon or
// tab): a field is quoted when it holds the separator, a quote, a line break or a leading
// or trailing space.
class TCsvWriter : public TRowWriter {
public:
    explicit TCsvWriter(TOutput& Output, char Separator = ',');
    void Begin(const std::vector<TColumn>& Columns) override;
    void Row(const std::vector<std::string_view>& Values) override;

private:
    bool NeedsQuotes(std::string_view Text) const;
    // Writes Text at Out, quoted when it must be; returns the end of what it wrote.
    char* Field(char* Out, std::string_view Text) const;
    TOutput& FOutput;
    char FSeparator;
    bool FSpecial[256] = {};  // the characters that make a field quoted
    std::string FLine;        // room for the line being formed
};

// One JSON object per line; bytes that are not UTF-8 become U+FFFD.
class TJsonLinesWriter : public TRowWriter {
public:
    explicit TJsonLinesWriter(TOutput& Output) : FOutput(Output) {}
    void Begin(const std::vector<TColumn>& Columns) override;
    void Row(const std::vector<std::string_view>& Values) override;

private:
    TOutput& FOutput;
    std::vector<std::string> FKeys;  // each column's name as a quoted key and a colon
    std::vector<TColumnKind> FKinds;
    std::string FScratch;
};

// Appends Text to Out as a JSON string; bytes that are not UTF-8 become U+FFFD.
void AppendJsonString(std::string& Out, std::string_view Text);
