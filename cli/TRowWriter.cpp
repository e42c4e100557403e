#include "cli/TRowWriter.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <stdexcept>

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

namespace {

bool NeedsQuotes(std::string_view text, char separator)
{
    if (text.empty())
        return false;
    if (text.front() == ' ' || text.back() == ' ')
        return true;
    for (const char c : text)
        if (c == separator || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

}  // namespace

void TCsvWriter::Field(std::string_view Text)
{
    const bool quote = NeedsQuotes(Text, FSeparator);
    if (!quote) {
        FOutput.Write(Text);
        return;
    }
    FOutput.Write('"');
    for (;;) {
        const std::size_t q = Text.find('"');
        if (q == std::string_view::npos)
            break;
        FOutput.Write(Text.substr(0, q + 1));
        FOutput.Write('"');
        Text.remove_prefix(q + 1);
    }
    FOutput.Write(Text);
    FOutput.Write('"');
}

void TCsvWriter::Begin(const std::vector<TColumn>& Columns)
{
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        if (i > 0)
            FOutput.Write(FSeparator);
        Field(Columns[i].Name);
    }
    FOutput.Write('\n');
}

void TCsvWriter::Row(const std::vector<std::string_view>& Values)
{
    for (std::size_t i = 0; i < Values.size(); ++i) {
        if (i > 0)
            FOutput.Write(FSeparator);
        Field(Values[i]);
    }
    FOutput.Write('\n');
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
