// The CSV reader over any bytes: every line is counted once, and each line read without a
// problem is written by the CSV writer and read back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/TCsvReader.h"
#include "cli/TRowWriter.h"
#include "fuzz/FuzzCheck.h"

namespace {

using vilo::fuzz::Require;

// The fields of the second line of Text (the first is a header that absorbs a byte order mark).
std::vector<std::string> ReadBack(const std::string& text, std::string& problem)
{
    std::FILE* input = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    Require(input != nullptr, "fmemopen");
    TCsvReader reader(input);
    std::vector<std::string> fields;
    Require(reader.Next() && reader.Next(), "the written line is read");
    for (std::string_view field : reader.Fields())
        fields.emplace_back(field);
    problem = reader.Problem();
    Require(!reader.Next(), "one line written, one line read");
    std::fclose(input);
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::FILE* input = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    Require(input != nullptr, "fmemopen");
    TCsvReader reader(input);
    // Line ends: LF, CRLF and CR alone.
    std::size_t newlines = 0;
    for (std::size_t i = 0; i < size; ++i)
        newlines += data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')) ? 1 : 0;
    std::size_t lastLine = 0;
    while (reader.Next()) {
        Require(reader.LineNumber() > lastLine, "line numbers grow");
        lastLine = reader.LineNumber();
        Require(lastLine <= newlines + 1, "no more lines than the input has");
        const std::vector<std::string_view>& fields = reader.Fields();
        for (std::string_view field : fields)
            Require(field.find_first_of("\r\n") == std::string_view::npos, "no field holds a line end");
        if (!reader.Problem().empty() || (fields.size() == 1 && fields[0].empty()))
            continue;
        char* buffer = nullptr;
        std::size_t length = 0;
        std::FILE* out = open_memstream(&buffer, &length);
        Require(out != nullptr, "open_memstream");
        {
            TOutput output(out);
            TCsvWriter writer(output);
            writer.Begin({{"h", TColumnKind::Text}});
            writer.Row(std::vector<std::string_view>(fields.begin(), fields.end()));
            output.Commit();
        }
        std::fclose(out);
        const std::string written(buffer, length);
        std::free(buffer);
        std::string problem;
        const std::vector<std::string> again = ReadBack(written, problem);
        Require(problem.empty(), "a written line reads without a problem");
        Require(again.size() == fields.size(), "the same number of fields");
        for (std::size_t i = 0; i < again.size(); ++i)
            Require(again[i] == fields[i], "the same fields");
    }
    std::fclose(input);
    return 0;
}
