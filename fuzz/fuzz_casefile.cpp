// Reading a case file from any bytes: a whole case or TCaseFileError (one line of text,
// whatever the bytes held), never anything else; and a case that was read is written and
// read back to the same case.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "calc/messagetext.h"
#include "data/case/TCaseFile.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using vilo::fuzz::Require;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TCase read;
    try {
        read = ParseCase(bytes, QStringLiteral("fuzz.vilo"));
    } catch (const TCaseFileError& error) {
        const QString message = QString::fromUtf8(error.what());
        Require(message.contains(QLatin1String("'fuzz.vilo'")), "the error names the file");
        for (const uint c : message.toUcs4())
            Require(!NeedsMessageEscape(c), "the error is one line of text in its own direction");
        return 0;
    }
    const QByteArray written = CaseJson(read);
    const TCase again = ParseCase(written, QStringLiteral("again.vilo"));
    Require(again == read, "a case read back from its own JSON is the same case");
    Require(CaseJson(again) == written, "writing is stable");
    return 0;
}
