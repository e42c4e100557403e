/*
 * Converts between Unicode text and numbered code pages through iconv, naming each page "CP"
 * followed by its number. TConverter owns one iconv descriptor and runs the conversion loop,
 * handing each byte it cannot convert to a callback. FromCodePage keeps such a byte as the
 * character with the same number, so decoding only fails for an unknown page. ToCodePage gives up
 * on the first such byte and returns nothing.
 */
#include "data/oldformat/CodePageText.h"

#include <cerrno>
#include <iconv.h>

namespace {

QByteArray IconvName(int CodePage)
{
    // For example, 850 gives "CP850".
    return "CP" + QByteArray::number(CodePage);
}

// One conversion descriptor, closed when it goes.
class TConverter {
public:
    // iconv_open returns (iconv_t)-1 on failure; Valid tests for it, and the destructor closes
    // only a real descriptor.
    TConverter(const QByteArray& To, const QByteArray& From) : FHandle(iconv_open(To.constData(), From.constData())) {}
    ~TConverter()
    {
        if (Valid())
            iconv_close(FHandle);
    }
    // Copying is deleted because two copies would close the same descriptor twice.
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

    // Converts In; a byte that cannot be converted is handed to Unconvertible, which
    // appends its own replacement to the output (or returns false to give up).
    template <typename TFallback>
    bool Convert(const QByteArray& In, QByteArray& Out, TFallback Unconvertible)
    {
        char* in = const_cast<char*>(In.constData());
        std::size_t inLeft = static_cast<std::size_t>(In.size());
        char buffer[1024];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            // iconv advances in, inLeft and out itself. Whatever it wrote before stopping is
            // appended first, and E2BIG only means the 1024-byte buffer filled, so the loop goes
            // on with an empty one.
            const std::size_t done = iconv(FHandle, &in, &inLeft, &out, &outLeft);
            Out.append(buffer, static_cast<qsizetype>(out - buffer));
            if (done != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // An undefined or incomplete sequence: one byte at a time is left to the caller.
            if (!Unconvertible(static_cast<unsigned char>(*in), Out))
                return false;
            ++in;
            --inLeft;
            // After a byte is skipped, the descriptor's shift state is reset so conversion
            // restarts cleanly at the next byte.
            iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t FHandle;
};

}  // namespace

bool CodePageKnown(int CodePage)
{
    // A zero or negative page is refused before iconv_open is tried.
    return CodePage > 0 && TConverter("UTF-8", IconvName(CodePage)).Valid();
}

std::optional<QString> FromCodePage(const QByteArray& Bytes, int CodePage)
{
    if (CodePage <= 0)
        return std::nullopt;
    TConverter converter("UTF-8", IconvName(CodePage));
    if (!converter.Valid())
        return std::nullopt;
    QByteArray utf8;
    // A byte the page does not define becomes the code point of the same number: 0xE9 becomes
    // U+00E9, appended as UTF-8 C3 A9. It always returns true, so the loop runs to the end of
    // Bytes.
    converter.Convert(Bytes, utf8, [](unsigned char byte, QByteArray& out) {
        out += QString(QChar(char16_t(byte))).toUtf8();
        return true;
    });
    return QString::fromUtf8(utf8);
}

std::optional<QByteArray> ToCodePage(const QString& Text, int CodePage)
{
    if (CodePage <= 0)
        return std::nullopt;
    TConverter converter(IconvName(CodePage), "UTF-8");
    if (!converter.Valid())
        return std::nullopt;
    QByteArray bytes;
    // A character that has no byte in the page makes the whole conversion return none, and no
    // partial bytes are returned.
    if (!converter.Convert(Text.toUtf8(), bytes, [](unsigned char, QByteArray&) { return false; }))
        return std::nullopt;
    return bytes;
}
