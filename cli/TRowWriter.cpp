#include "cli/TRowWriter.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "calc/messagetext.h"
#include "data/TFileWriter.h"

namespace {

[[noreturn]] void CannotWrite(const std::string& Path, const TWriteError& Error)
{
    throw std::runtime_error("cannot write '" + Path + "': " + Error.what());
}

}  // namespace

TOutput::TOutput(std::FILE* Stream) : FStream(Stream)
{
    FBuffer.reserve(FlushBytes * 2);
}

TOutput::TOutput(const std::string& Path) : FPath(EscapedUtf8(Path))
{
    FBuffer.reserve(FlushBytes * 2);
    try {
        // A command line waits for a FIFO's reader, as the shell's own redirection does.
        FFile = std::make_unique<TFileWriter>(QByteArray::fromStdString(Path), TFileWriter::TFifo::Wait);
    } catch (const TWriteError& error) {
        CannotWrite(FPath, error);
    }
}

TOutput::~TOutput() = default;

void TOutput::Flush()
{
    if (FBuffer.empty())
        return;
    if (FFile) {
        try {
            FFile->Write(FBuffer);
        } catch (const TWriteError& error) {
            CannotWrite(FPath, error);
        }
    } else if (std::fwrite(FBuffer.data(), 1, FBuffer.size(), FStream) != FBuffer.size()) {
        throw std::runtime_error(std::string("cannot write the output: ") + std::strerror(errno));
    }
    FBuffer.clear();
}

void TOutput::Commit()
{
    Flush();
    if (FFile) {
        try {
            FFile->Commit();
        } catch (const TWriteError& error) {
            CannotWrite(FPath, error);
        }
    } else if (std::fflush(FStream) != 0) {
        throw std::runtime_error(std::string("cannot write the output: ") + std::strerror(errno));
    }
}

void TOutput::Abandon()
{
    if (FFile) {
        FBuffer.clear();
        FFile->Abandon();
    } else {
        try {
            Flush();
        } catch (const std::exception&) {
            // Already failing; the first error is the one reported.
        }
        std::fflush(FStream);
    }
}

TCsvWriter::TCsvWriter(TOutput& Output, char Separator) : FOutput(Output), FSeparator(Separator)
{
    for (const char c : {Separator, '"', '\r', '\n'})
        FSpecial[static_cast<unsigned char>(c)] = true;
}

bool TCsvWriter::NeedsQuotes(std::string_view Text) const
{
    if (Text.empty())
        return false;
    if (Text.front() == ' ' || Text.back() == ' ')
        return true;
    for (const char c : Text)
        if (FSpecial[static_cast<unsigned char>(c)])
            return true;
    return false;
}

namespace {

constexpr std::size_t kBlockBytes = 16;
using TBlock = unsigned char __attribute__((vector_size(kBlockBytes)));
using TBlockMask = decltype(std::declval<TBlock>() == std::declval<TBlock>());  // -1 where equal

// True when the Length bytes at Line hold no quote and no line break and exactly
// Fields - 1 separators, so that no field needs quotes. Reads in blocks of 16 bytes, up
// to 15 zero bytes past the end.
bool PlainLine(const char* Line, std::size_t Length, char Separator, std::size_t Fields)
{
    const TBlock separator = TBlock{} + static_cast<unsigned char>(Separator);
    const TBlock quote = TBlock{} + static_cast<unsigned char>('"');
    const TBlock cr = TBlock{} + static_cast<unsigned char>('\r');
    const TBlock lf = TBlock{} + static_cast<unsigned char>('\n');
    std::size_t separators = 0;
    TBlockMask others{};
    for (std::size_t start = 0; start < Length;) {
        // Each byte of the count goes down by one for each separator: summed at most 127 blocks apart.
        TBlockMask counts{};
        const std::size_t end = std::min(Length, start + 127 * kBlockBytes);
        for (; start < end; start += kBlockBytes) {
            TBlock block;
            std::memcpy(&block, Line + start, kBlockBytes);
            counts += block == separator;
            others |= (block == quote) | (block == cr) | (block == lf);
        }
        for (std::size_t i = 0; i < kBlockBytes; ++i)
            separators += static_cast<std::size_t>(-counts[i]);
    }
    for (std::size_t i = 0; i < kBlockBytes; ++i)
        if (others[i])
            return false;
    return separators + 1 == Fields;
}

}  // namespace

char* TCsvWriter::Field(char* Out, std::string_view Text) const
{
    if (!NeedsQuotes(Text)) {
        if (!Text.empty())
            std::memcpy(Out, Text.data(), Text.size());
        return Out + Text.size();
    }
    *Out++ = '"';
    for (const char c : Text) {
        *Out++ = c;
        if (c == '"')
            *Out++ = '"';
    }
    *Out++ = '"';
    return Out;
}

void TCsvWriter::Begin(const std::vector<TColumn>& Columns)
{
    std::vector<std::string_view> names;
    for (const TColumn& column : Columns)
        names.emplace_back(column.Name);
    Row(names);
}

void TCsvWriter::Row(const std::vector<std::string_view>& Values)
{
    // The line is formed whole and goes out in one write: a write for every field and
    // separator cost more than the fields themselves.
    std::size_t most = Values.size() + 1;  // the separators and the line end
    for (const std::string_view value : Values)
        most += 2 * value.size() + 2;  // every quote doubled, and two around
    most += kBlockBytes;               // room for the last block PlainLine reads
    if (FLine.size() < most)
        FLine.resize(std::max(most, 2 * FLine.size()));
    char* const begin = FLine.data();
    char* out = begin;
    // Nearly every line needs no quotes: the fields are written as they are and the whole
    // line is looked at once, which is cheaper than looking at each field.
    bool spaces = false;
    for (std::size_t i = 0; i < Values.size(); ++i) {
        if (i > 0)
            *out++ = FSeparator;
        const std::string_view value = Values[i];
        if (!value.empty()) {
            spaces = spaces || value.front() == ' ' || value.back() == ' ';
            std::memcpy(out, value.data(), value.size());
            out += value.size();
        }
    }
    std::memset(out, 0, kBlockBytes);  // what the last block reads past the line
    if (spaces || !PlainLine(begin, static_cast<std::size_t>(out - begin), FSeparator, Values.size())) {
        out = begin;
        for (std::size_t i = 0; i < Values.size(); ++i) {
            if (i > 0)
                *out++ = FSeparator;
            out = Field(out, Values[i]);
        }
    }
    *out++ = '\n';
    FOutput.Write(std::string_view(begin, static_cast<std::size_t>(out - begin)));
}

namespace {

// Length of the valid UTF-8 sequence at the start of Text, 0 when it is not one.
std::size_t Utf8Length(std::string_view text)
{
    const auto b0 = static_cast<unsigned char>(text[0]);
    auto follows = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < text.size() && static_cast<unsigned char>(text[i]) >= low &&
               static_cast<unsigned char>(text[i]) <= high;
    };
    if (b0 < 0x80)
        return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return follows(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned char low = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = b0 == 0xED ? 0x9F : 0xBF;
        return follows(1, low, high) && follows(2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned char low = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = b0 == 0xF4 ? 0x8F : 0xBF;
        return follows(1, low, high) && follows(2) && follows(3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

void AppendJsonString(std::string& Out, std::string_view Text)
{
    static const char hex[] = "0123456789abcdef";
    Out.push_back('"');
    std::size_t i = 0;
    while (i < Text.size()) {
        const auto c = static_cast<unsigned char>(Text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            Out.push_back(static_cast<char>(c));
            ++i;
        } else if (c == '"' || c == '\\') {
            Out.push_back('\\');
            Out.push_back(static_cast<char>(c));
            ++i;
        } else if (c < 0x20) {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            Out.append(escaped, sizeof escaped);
            ++i;
        } else if (const std::size_t length = Utf8Length(Text.substr(i))) {
            Out.append(Text.substr(i, length));
            i += length;
        } else {
            Out.append("\\ufffd");
            ++i;
        }
    }
    Out.push_back('"');
}

void TJsonLinesWriter::Begin(const std::vector<TColumn>& Columns)
{
    FKeys.clear();
    FKinds.clear();
    for (const TColumn& column : Columns) {
        std::string key;
        AppendJsonString(key, column.Name);
        key.push_back(':');
        FKeys.push_back(key);
        FKinds.push_back(column.Kind);
    }
}

void TJsonLinesWriter::Row(const std::vector<std::string_view>& Values)
{
    FOutput.Write('{');
    for (std::size_t i = 0; i < Values.size(); ++i) {
        if (i > 0)
            FOutput.Write(',');
        FOutput.Write(FKeys[i]);
        const std::string_view value = Values[i];
        if (value.empty() && FKinds[i] != TColumnKind::Text)
            FOutput.Write("null");
        else if (FKinds[i] == TColumnKind::Number)
            FOutput.Write(value);
        else {
            FScratch.clear();
            AppendJsonString(FScratch, value);
            FOutput.Write(FScratch);
        }
    }
    FOutput.Write("}\n");
}
