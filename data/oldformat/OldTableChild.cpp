/*
 * Runs in the child process: RunOldTableChild opens the table with the library and copies its
 * header into TOldTableFacts. OldTableProblem and OldBlockProblem then check that header against
 * the file, and a password is checked by comparing the stored checksum with one the library works
 * out in a scratch table. Every answer is built in one TMessage in memory and written to the pipe
 * only at the end by Send, so the parent gets either a whole message with its end marker or a cut
 * one without it. AppendValue turns each field of each record into a kind byte and a value, and
 * gLibraryFailed catches library errors that a call's return value does not show.
 */
#include "data/oldformat/OldTableChild.h"

#include "data/oldformat/OldTableHeader.h"
#include "data/oldformat/TPxlib.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set by the library's error handler: a failure that the return value alone may not show.
bool gLibraryFailed = false;

// Warnings are ignored; any other level marks the current call as failed. Callers clear
// gLibraryFailed right before the calls whose result they judge by it, which are GetRecord and
// GetDataBlob.
void OnLibraryError(pxdoc_t*, int level, const char*, void*)
{
    if (level != PX_Warning)
        gLibraryFailed = true;
}

// Builds the whole message in one string, lowest byte first. Int32 and Int64 keep only the low 4
// or 8 bytes of the value, so Int32 of 0x100000002 writes 02 00 00 00. Text writes a 4-byte length
// and then the bytes themselves.
class TMessage {
public:
    // An integer or double value, or an empty field when Present is false.
    void Integer(bool Present, long long value)
    {
        Byte(Present ? OldTableStream::Integer : OldTableStream::Null);
        if (Present)
            Int64(value);
    }
    void Real(bool Present, double value)
    {
        Byte(Present ? OldTableStream::Double : OldTableStream::Null);
        if (Present)
            Double(value);
    }
    void Byte(unsigned char value) { FBytes.push_back(static_cast<char>(value)); }
    void Int32(long long value) { Little(static_cast<unsigned long long>(value), 4); }
    void Int64(long long value) { Little(static_cast<unsigned long long>(value), 8); }
    void Double(double value)
    {
        unsigned long long bits = 0;
        // The double's bit pattern is copied whole, so the reader gets back exactly the value that
        // was read, sign and NaN included.
        std::memcpy(&bits, &value, sizeof bits);
        Little(bits, 8);
    }
    void Text(const char* data, std::size_t size)
    {
        Int32(static_cast<long long>(size));
        FBytes.append(data, size);
    }
    void Text(const std::string& text) { Text(text.data(), text.size()); }
    void Raw(const char* text) { FBytes.append(text); }

    // Writes the whole message; false when the pipe fails.
    bool WriteTo(int fd) const
    {
        std::size_t done = 0;
        while (done < FBytes.size()) {
            // write may take only part of what is left, so the loop goes on from where it stopped.
            // It tries again after an interrupting signal and gives up on an error or on a write
            // of zero bytes.
            const ssize_t written = ::write(fd, FBytes.data() + done, FBytes.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

private:
    // Lowest byte first: 0x0102 written with 2 bytes gives 02 01.
    void Little(unsigned long long value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            FBytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
    std::string FBytes;
};

int Send(int fd, TMessage& message)
{
    // The end marker goes last, so a message cut short by a crash lacks it. Exit status 3 means
    // the pipe could not take the message.
    message.Raw(OldTableStream::kEnd);
    return message.WriteTo(fd) ? 0 : 3;
}

// A problem message is the magic, the Problem status, then the text after its length.
int SendProblem(int fd, const std::string& what)
{
    TMessage message;
    message.Raw(OldTableStream::kMagic);
    message.Byte(OldTableStream::Problem);
    message.Text(what);
    return Send(fd, message);
}

// Record and field numbers are passed as long long to match %lld. Text longer than the 160-byte
// buffer is cut.
std::string Numbered(const char* format, long long a, long long b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The checksum that the library's writer stores for Password: the one a protected file
// holds when Password is its password. Zero when it cannot be worked out.
unsigned long PasswordChecksum(const TPxlib& px, const std::string& password)
{
    // Builds a one-field table, a 2-byte short, in a 64 KiB in-memory file, so the library's
    // writer can work out the checksum for Password without touching the real file. The checksum
    // is then taken from the new header. Any step that fails gives zero.
    pxdoc_t* doc = px.New2(OnLibraryError, nullptr, nullptr, nullptr);
    FILE* scratch = doc ? fmemopen(nullptr, 1 << 16, "w+") : nullptr;
    if (!scratch)
        return 0;
    auto* field = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t), "password field"));
    if (!field)
        return 0;
    field->px_fname = px.Strdup(doc, "a");
    field->px_ftype = pxfShort;
    field->px_flen = 2;
    field->px_fdc = 0;
    if (px.CreateFp(doc, field, 1, scratch, pxfFileTypNonIndexDB) < 0 || !doc->px_head)
        return 0;
    if (px.SetParameter(doc, "password", password.c_str()) < 0)
        return 0;
    return doc->px_head->px_encryption;
}

// A size of zero or less counts as all zero.
bool AllZero(const char* data, int size)
{
    for (int i = 0; i < size; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

// Appends field Field of the record at Data; false when the library cannot read it.
bool AppendValue(const TPxlib& px, pxdoc_t* doc, const pxfield_t& field, char* data, TMessage& out)
{
    using namespace OldTableStream;
    // Writes a Bytes value of Size bytes and then frees the library's copy; a null value writes an
    // empty one. The copy into the message must come before the free.
    const auto bytes = [&](char* value, long long size) {
        out.Byte(Bytes);
        out.Text(value ? value : "", value ? static_cast<std::size_t>(size) : 0);
        if (value)
            doc->free(doc, value);
    };
    // The format keeps an empty field as zero bytes, whatever its type.
    if (AllZero(data, field.px_flen)) {
        out.Byte(Null);
        return true;
    }
    switch (static_cast<TOldFieldType>(field.px_ftype)) {
        case TOldFieldType::Alpha: {
            char* value = nullptr;
            const int got = px.GetDataAlpha(doc, data, field.px_flen, &value);
            if (got < 0)
                return false;
            // Alpha text ends at its first zero byte or at the field length, whichever comes
            // first: "AB" in a 10-byte field sends 2 bytes.
            if (got == 0 || !value)
                out.Byte(Null);
            else
                bytes(value, static_cast<long long>(strnlen(value, static_cast<std::size_t>(field.px_flen))));
            return true;
        }
        case TOldFieldType::Bytes: {
            char* value = nullptr;
            const int got = px.GetDataBytes(doc, data, field.px_flen, &value);
            if (got < 0)
                return false;
            // The library's own copy is dropped, and all Length raw bytes of the field are sent
            // instead.
            if (value)
                doc->free(doc, value);
            // The library takes a leading zero byte for an empty field; only all zeros are.
            out.Byte(Bytes);
            out.Text(data, static_cast<std::size_t>(field.px_flen));
            return true;
        }
        case TOldFieldType::Short: {
            short value = 0;
            const int got = px.GetDataShort(doc, data, field.px_flen, &value);
            if (got < 0)
                return false;
            // When the library returns 0 the value is empty and goes out as Null; a return above 0
            // sends the number.
            out.Integer(got > 0, value);
            return true;
        }
        case TOldFieldType::Date:
        case TOldFieldType::Long:
        case TOldFieldType::Time:
        case TOldFieldType::AutoIncrement: {
            // These four types go out as the plain integers the library reads.
            long value = 0;
            const int got = px.GetDataLong(doc, data, field.px_flen, &value);
            if (got < 0)
                return false;
            out.Integer(got > 0, value);
            return true;
        }
        case TOldFieldType::Logical: {
            char value = 0;
            // A logical value is one byte and is sent as a small integer.
            const int got = px.GetDataByte(doc, data, field.px_flen, &value);
            if (got < 0)
                return false;
            out.Integer(got > 0, value);
            return true;
        }
        case TOldFieldType::Money:
        case TOldFieldType::Number:
        case TOldFieldType::Timestamp: {
            double value = 0;
            const int got = px.GetDataDouble(doc, data, field.px_flen, &value);
            if (got < 0)
                return false;
            out.Real(got > 0, value);
            return true;
        }
        case TOldFieldType::Bcd: {
            char* value = nullptr;
            // BCD is decoded with the field's decimal count, which is 0 to 32 after
            // OldTableProblem, not with its length. Its text is taken up to 64 bytes.
            const int got = px.GetDataBcd(doc, reinterpret_cast<unsigned char*>(data), field.px_fdc, &value);
            if (got < 0)
                return false;
            if (got == 0 || !value)
                out.Byte(Null);
            else
                bytes(value, static_cast<long long>(strnlen(value, 64)));
            return true;
        }
        case TOldFieldType::Memo:
        case TOldFieldType::Binary:
        case TOldFieldType::FormattedMemo:
        case TOldFieldType::Ole:
        case TOldFieldType::Graphic: {
            char* value = nullptr;
            int modification = 0;
            int size = 0;
            // The flag is cleared so that only an error raised by this call counts. A negative
            // size is refused as well.
            gLibraryFailed = false;
            // A graphic too is taken as the bytes it is stored as: the library's graphic reader
            // would leave some of them out.
            const int got = px.GetDataBlob(doc, data, field.px_flen, &modification, &size, &value);
            if (got < 0 || gLibraryFailed || size < 0)
                return false;
            if (got == 0)
                out.Byte(Null);
            else
                bytes(value, size);
            return true;
        }
    }
    // A type outside the switch counts as unreadable, and OldTableProblem has already turned away
    // any header with such a type.
    return false;
}

}  // namespace

// Each step can end the child with a Problem message. The order matters: the header is checked
// before the password and the blocks, and the block walk reads through the library only after the
// password has matched.
int RunOldTableChild(const TPxlib& Library, int Fd, const char* Path, const char* MemoPath, const std::string* Password)
{
    using namespace OldTableStream;
    const TPxlib& px = Library;
    // The size from fstat is what OldTableProblem measures the header and blocks against.
    FILE* file = std::fopen(Path, "rb");
    struct stat status {};
    if (!file || ::fstat(fileno(file), &status) != 0)
        return SendProblem(Fd, std::string("the file cannot be read (") + std::strerror(errno) + ")");
    px.Boot();
    pxdoc_t* doc = px.New2(OnLibraryError, nullptr, nullptr, nullptr);
    if (!doc)
        return SendProblem(Fd, "the library cannot start");
    if (px.OpenFp(doc, file) < 0 || !doc->px_head)
        return SendProblem(Fd, "its header cannot be read");

    const pxhead_t& head = *doc->px_head;
    TOldTableFacts facts;
    facts.FileType = head.px_filetype;
    facts.RecordSize = head.px_recordsize;
    facts.HeaderSize = head.px_headersize;
    facts.BlockKiB = head.px_maxtablesize;
    facts.Records = head.px_numrecords;
    facts.FileBlocks = head.px_fileblocks;
    facts.FirstBlock = head.px_firstblock;
    facts.LastBlock = head.px_lastblock;
    // The field count is checked before the loop indexes px_fields with it. The 4096 limit bounds
    // how much a damaged header can make the loop copy.
    if (head.px_numfields < 0 || head.px_numfields > 4096 || (head.px_numfields > 0 && !head.px_fields))
        return SendProblem(Fd, "its header lists a number of fields that cannot be");
    for (int i = 0; i < head.px_numfields; ++i) {
        const pxfield_t& f = head.px_fields[i];
        facts.Fields.push_back({f.px_ftype, f.px_flen, f.px_fdc, f.px_fname ? std::string(f.px_fname) : std::string()});
    }
    if (const std::string problem = OldTableProblem(facts, static_cast<long long>(status.st_size)); !problem.empty())
        return SendProblem(Fd, problem);

    if (head.px_encryption != 0) {
        TMessage message;
        message.Raw(kMagic);
        // With no password given, the parent gets the code page, so the password can be passed as
        // bytes of that code page.
        if (!Password) {
            message.Byte(NeedsPassword);
            message.Int32(head.px_doscodepage);
            return Send(Fd, message);
        }
        const unsigned long checksum = PasswordChecksum(px, *Password);
        // A zero checksum counts as a failure only for a non-empty password; for an empty one,
        // zero is compared like any other value. With a 64-bit long, a stored 0x80000001 read as
        // 0xFFFFFFFF80000001 and a computed 0x80000001 both mask to 0x80000001 and match.
        if (checksum == 0 && !Password->empty())
            return SendProblem(Fd, "its password cannot be checked");
        // The library reads the stored checksum sign-extended; it is 32 bits.
        if ((checksum & 0xffffffffUL) != (head.px_encryption & 0xffffffffUL)) {
            message.Byte(WrongPassword);
            message.Int32(head.px_doscodepage);
            return Send(Fd, message);
        }
    }
    // The library reads as many records as the header counts, whatever the blocks hold.
    // Its own reading decrypts the blocks of a protected file.
    const auto read = [doc](long long offset, unsigned char* bytes, int size) {
        // Seeks and then reads exactly Size bytes; a short read fails the check.
        return doc->seek(doc, doc->px_stream, static_cast<long>(offset), SEEK_SET) >= 0 &&
               doc->read(doc, doc->px_stream, static_cast<std::size_t>(size), bytes) == static_cast<std::size_t>(size);
    };
    if (const std::string problem = OldBlockProblem(facts, read); !problem.empty())
        return SendProblem(Fd, problem);
    // The memo file is attached only when one was named. Without it, a memo-type field that cannot
    // be read is reported as kept in a memo file.
    if (MemoPath && px.SetBlobFile(doc, MemoPath) < 0)
        return SendProblem(Fd, "its memo file cannot be read");

    TMessage message;
    message.Raw(kMagic);
    message.Byte(Table);
    message.Int32(head.px_doscodepage);
    message.Int32(head.px_numfields);
    for (const TOldField& field : facts.Fields) {
        message.Byte(static_cast<unsigned char>(field.Type));
        message.Int32(field.Length);
        message.Int32(field.Decimals);
        message.Text(field.Name);
    }
    message.Int32(facts.Records);
    // One buffer of RecordSize bytes is reused for every record.
    std::string record(static_cast<std::size_t>(facts.RecordSize), '\0');
    for (long long r = 0; r < facts.Records; ++r) {
        gLibraryFailed = false;
        // GetRecord returns zero on failure, and gLibraryFailed also catches an error the library
        // reports only through the handler. Records are numbered from zero for the library and
        // from one in the message.
        if (!px.GetRecord(doc, static_cast<int>(r), record.data()) || gLibraryFailed)
            return SendProblem(Fd, Numbered("record %lld cannot be read", r + 1));
        // Fields lie back to back in the record. OldTableProblem checked that their lengths add up
        // to RecordSize, so offset never goes past the buffer.
        int offset = 0;
        for (int i = 0; i < head.px_numfields; ++i) {
            const pxfield_t& field = head.px_fields[i];
            if (!AppendValue(px, doc, field, record.data() + offset, message)) {
                // A blob-type field that fails is reported as kept in a memo file; any other type
                // is reported as unreadable.
                const bool memo = field.px_ftype == pxfMemoBLOb || field.px_ftype == pxfBLOb ||
                                  field.px_ftype == pxfFmtMemoBLOb || field.px_ftype == pxfOLE ||
                                  field.px_ftype == pxfGraphic;
                return SendProblem(Fd, Numbered(memo ? "field %lld of record %lld is kept in a memo file"
                                                     : "field %lld of record %lld cannot be read",
                                                i + 1, r + 1));
            }
            offset += field.px_flen;
        }
    }
    // The table is written only after every record was read, so a failure partway through sends
    // only a Problem message.
    return Send(Fd, message);
}
