/*
 * Reads one old-format table file into a TOldTable of column names, declared SQL types and rows.
 * Read checks the header start itself, then runs the loaded library in a forked child (RunChild),
 * which writes a binary message into a pipe under a time limit, a memory cap and a byte cap.
 * ParseAnswer reads that message with TMessageReader, and ConvertValue turns each field into the
 * value the current tables keep, throwing TDatabaseError with a prefix that names the file. When
 * the child says a password is needed, Read asks the prompt and runs the child again; when the
 * child crashes with a memo file, Read runs it again without the memo.
 */
#include "data/oldformat/TOldTableReader.h"

#include "data/oldformat/CodePageText.h"
#include "data/MessageText.h"
#include "data/oldformat/OldTableChild.h"
#include "data/oldformat/OldTableHeader.h"
#include "data/tables/TDatabaseError.h"
#include "data/oldformat/TPxlib.h"

#include <QDate>
#include <QFile>
#include <QTime>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer the child's address-space cap is left out, because the sanitizer
// reserves far more virtual memory than such a cap allows.
#define VILO_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VILO_UNDER_SANITIZER 1
#endif
#endif

namespace {

// The date field counts days from the day before 1 January of year 1; Julian day numbers
// count from 4714 BC.
constexpr qint64 kJulianDayOfDayZero = 1721425;
constexpr qint64 kMsPerDay = 86400000;
// A double holds every decimal of this many significant digits exactly.
constexpr int kExactDecimalDigits = 15;

// Every failure in this file goes through here, so each message starts with the prefix that names
// the table and its folder.
[[noreturn]] void Fail(const QString& Prefix, const QString& What)
{
    throw TDatabaseError(Prefix + What);
}

// Reads the child's message front to back; any read past its end is a malformed message.
class TMessageReader {
public:
    TMessageReader(const QByteArray& Bytes, const QString& Prefix) : FBytes(Bytes), FPrefix(Prefix) {}

    // Assembles the bytes as little-endian, so the bytes 01 02 read with a count of 2 give 0x0201.
    // Need checks the length first, so a short message throws rather than being read past its end.
    quint64 Little(int bytes)
    {
        Need(bytes);
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= quint64(static_cast<unsigned char>(FBytes[FPos + i])) << (8 * i);
        FPos += bytes;
        return value;
    }
    int Byte() { return int(Little(1)); }
    qint32 Int32() { return qint32(quint32(Little(4))); }
    qint64 Int64() { return qint64(Little(8)); }
    double Double()
    {
        const quint64 bits = Little(8);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QByteArray Text()
    {
        // The length is read as an unsigned 32-bit count, so 0xFFFFFFFF becomes 4294967295, which
        // Need refuses, instead of a negative size.
        const qint64 size = quint32(Int32());
        Need(size);
        const QByteArray text = FBytes.mid(FPos, size);
        FPos += size;
        return text;
    }
    void Expect(const char* marker)
    {
        const qsizetype size = qsizetype(std::strlen(marker));
        Need(size);
        if (FBytes.mid(FPos, size) != marker)
            Malformed();
        FPos += size;
    }
    bool AtEnd() const { return FPos == FBytes.size(); }
    qint64 Left() const { return FBytes.size() - FPos; }
    [[noreturn]] void Malformed() const
    {
        Fail(FPrefix, QStringLiteral("the library gave an answer that makes no sense"));
    }

private:
    void Need(qint64 bytes) const
    {
        // Compares the count with the bytes left rather than adding it to FPos, so a huge count
        // cannot overflow the sum.
        if (bytes < 0 || bytes > FBytes.size() - FPos)
            Malformed();
    }
    // Only a reference: the reader must not outlive the message, which ParseAnswer holds for the
    // whole parse.
    const QByteArray& FBytes;
    QString FPrefix;
    qsizetype FPos = 0;
};

// ParseAnswer fills the fields according to the status: Problem only for a problem answer,
// CodePage for password answers and tables, and Table only for a table.
struct TAnswer {
    int Status = -1;
    int CodePage = 0;
    QString Problem;
    TOldTable Table;
};

// Maps each field type to the SQLite column type that ConvertValue's values take. An unknown
// number gives an empty string, which ParseAnswer treats as a malformed message.
QString DeclaredType(int type)
{
    switch (static_cast<TOldFieldType>(type)) {
        case TOldFieldType::Alpha:
        case TOldFieldType::Memo:
        case TOldFieldType::Date:
        case TOldFieldType::Time:
        case TOldFieldType::Timestamp:
            return QStringLiteral("TEXT");
        case TOldFieldType::Short:
        case TOldFieldType::Long:
        case TOldFieldType::AutoIncrement:
        case TOldFieldType::Logical:
            return QStringLiteral("INTEGER");
        case TOldFieldType::Money:
        case TOldFieldType::Number:
        case TOldFieldType::Bcd:
            return QStringLiteral("REAL");
        case TOldFieldType::Binary:
        case TOldFieldType::FormattedMemo:
        case TOldFieldType::Ole:
        case TOldFieldType::Graphic:
        case TOldFieldType::Bytes:
            return QStringLiteral("BLOB");
    }
    return QString();
}

QString TimeText(qint64 ms)
{
    // The milliseconds were already checked to lie within one day. Whole seconds print as
    // 13:05:00, others with milliseconds as 13:05:00.250.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return time.toString(ms % 1000 == 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm:ss.zzz"));
}

// A date field's day count as an ISO date; no value for a day outside years 1 to 9999.
std::optional<QString> DateText(qint64 days)
{
    // Day 1 gives Julian day 1721426, which QDate reads as 1 January of year 1; day 0 and negative
    // days fall before year 1 and give no value.
    const QDate date = QDate::fromJulianDay(days + kJulianDayOfDayZero);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return date.toString(Qt::ISODate);
}

// A BCD field's digits ("-123.45") as a double when one holds them exactly.
std::optional<double> ExactBcd(const QByteArray& digits)
{
    // Leading zeros and trailing zeros do not count toward the 15 digits, so "000123.4500" keeps
    // "12345" and passes. Zeros between digits stay, so "1000000000000001", with 16 digits, fails.
    // "0.00" has digits but none significant, and gives 0.
    const QByteArray text = digits.trimmed();
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    QByteArray significant;
    bool point = false;
    bool anyDigit = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A second point, a sign anywhere but first, or any other character makes the text no
        // number at all.
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (!significant.isEmpty() || c != '0')
                significant += c;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    while (significant.endsWith('0'))
        significant.chop(1);
    if (significant.size() > kExactDecimalDigits)
        return std::nullopt;
    bool ok = false;
    const double value = QByteArray(text).replace('+', "").toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The value of one field as the current tables keep it; throws for a value that has no
// exact counterpart there. Where names the field and record for the message.
QVariant ConvertValue(int type, int kind, qint64 integer, double real, const QByteArray& bytes, int codePage,
                      const QString& prefix, const QString& where)
{
    using namespace OldTableStream;
    // A null value stays null whatever the field's type, before any check of that type.
    if (kind == Null)
        return QVariant();
    // wrong never returns, because Fail throws with the field and record after the prefix. The
    // return after each call runs only when the value is sound.
    const auto wrong = [&](const QString& what) { Fail(prefix, where + what); };
    switch (static_cast<TOldFieldType>(type)) {
        case TOldFieldType::Alpha:
        case TOldFieldType::Memo: {
            const std::optional<QString> text = FromCodePage(bytes, codePage);
            if (!text)
                wrong(QStringLiteral(" is text in code page %1, which this system cannot convert").arg(codePage));
            return *text;
        }
        case TOldFieldType::Short:
        case TOldFieldType::Long:
        case TOldFieldType::AutoIncrement:
            return QVariant(qlonglong(integer));
        case TOldFieldType::Logical:
            // Any nonzero logical value becomes 1, so both 2 and -1 read as true.
            return QVariant(qlonglong(integer != 0 ? 1 : 0));
        case TOldFieldType::Money:
        case TOldFieldType::Number:
            if (!std::isfinite(real))
                wrong(QStringLiteral(" holds a number that is not finite"));
            return QVariant(real);
        case TOldFieldType::Bcd: {
            const std::optional<double> value = ExactBcd(bytes);
            if (!value)
                wrong(QStringLiteral(" holds the number %1, which has more digits than a number column keeps exactly")
                          .arg(EscapedBytes(bytes)));
            return QVariant(*value);
        }
        case TOldFieldType::Date: {
            const std::optional<QString> date = DateText(integer);
            if (!date)
                wrong(QStringLiteral(" holds a date that does not exist (day %1)").arg(integer));
            return *date;
        }
        case TOldFieldType::Time:
            if (integer < 0 || integer >= kMsPerDay)
                wrong(QStringLiteral(" holds a time that does not exist (%1 ms)").arg(integer));
            return TimeText(integer);
        case TOldFieldType::Timestamp: {
            // A timestamp is milliseconds held in a double. floor splits it into whole days and
            // the rest, so 86400500.0 gives day 1 and 500 ms, and a negative value still leaves a
            // rest between 0 and one day. The day count is bounded before the cast so that the
            // cast stays in range, and a rest with a fraction of a millisecond is refused.
            const double days = std::floor(real / double(kMsPerDay));
            const double ms = real - days * double(kMsPerDay);
            const std::optional<QString> date =
                std::isfinite(real) && std::fabs(days) < 1e7 ? DateText(qint64(days)) : std::nullopt;
            if (!date || ms != std::floor(ms))
                wrong(QStringLiteral(" holds a timestamp that does not exist"));
            return *date + u' ' + TimeText(qint64(ms));
        }
        case TOldFieldType::Binary:
        case TOldFieldType::FormattedMemo:
        case TOldFieldType::Ole:
        case TOldFieldType::Graphic:
        case TOldFieldType::Bytes:
            // A null byte array becomes an empty, non-null one, so a present value of no bytes is
            // kept as an empty blob rather than as null.
            return QVariant(bytes.isNull() ? QByteArray("") : bytes);
    }
    // Reached only for a type number outside the enumeration, which ParseAnswer has already
    // refused through DeclaredType. The return after it never runs, because wrong throws.
    wrong(QStringLiteral(" is of a type this program does not know"));
    return QVariant();
}

// The message is the magic marker, a status byte, a body that depends on the status and the end
// marker, with nothing after it. A table body holds the code page and the field count, then each
// field's type, two 32-bit numbers and its name, then the record count and one tagged value per
// field in each record.
TAnswer ParseAnswer(const QByteArray& message, const QString& prefix)
{
    using namespace OldTableStream;
    TMessageReader in(message, prefix);
    TAnswer answer;
    in.Expect(kMagic);
    answer.Status = in.Byte();
    switch (answer.Status) {
        case Problem:
            answer.Problem = QString::fromUtf8(in.Text());
            break;
        case NeedsPassword:
        case WrongPassword:
            answer.CodePage = in.Int32();
            break;
        case Table: {
            TOldTable& table = answer.Table;
            answer.CodePage = table.CodePage = in.Int32();
            const qint32 fields = in.Int32();
            // Up to 4096 fields; any count outside 1 to 4096 makes the whole message malformed.
            if (fields <= 0 || fields > 4096)
                in.Malformed();
            QVector<int> types;
            QStringList folded;
            for (int i = 0; i < fields; ++i) {
                const int type = in.Byte();
                in.Int32();  // length and decimals: checked by the child already
                in.Int32();
                const QByteArray rawName = in.Text();
                if (DeclaredType(type).isEmpty())
                    in.Malformed();
                const std::optional<QString> name = FromCodePage(rawName, table.CodePage);
                if (!name)
                    Fail(prefix, QStringLiteral("its texts are in code page %1, which this system cannot convert")
                                     .arg(table.CodePage));
                if (name->trimmed().isEmpty())
                    Fail(prefix, QStringLiteral("field %1 has no name").arg(i + 1));
                // Column names are equal in SQL when they differ only in letter case.
                if (folded.contains(name->toCaseFolded()))
                    Fail(prefix, QStringLiteral("two fields are named '%1'").arg(EscapedText(*name)));
                folded << name->toCaseFolded();
                types << type;
                table.Names << *name;
                table.Types << DeclaredType(type);
            }
            const qint32 records = in.Int32();
            // Every value takes at least one byte of the message.
            if (records < 0 || qint64(records) * fields > in.Left())
                in.Malformed();
            // The check above keeps a bogus record count from reserving memory the message could
            // never fill: 1000 records of 3 fields need at least 3000 bytes left.
            table.Rows.reserve(records);
            for (int r = 0; r < records; ++r) {
                QVector<QVariant> row;
                row.reserve(fields);
                for (int f = 0; f < fields; ++f) {
                    const int kind = in.Byte();
                    qint64 integer = 0;
                    double real = 0;
                    QByteArray bytes;
                    if (kind == Integer)
                        integer = in.Int64();
                    else if (kind == Double)
                        real = in.Double();
                    else if (kind == Bytes)
                        bytes = in.Text();
                    else if (kind != Null)
                        in.Malformed();
                    const QString where =
                        QStringLiteral("field '%1' of record %2").arg(EscapedText(table.Names[f])).arg(r + 1);
                    row << ConvertValue(types[f], kind, integer, real, bytes, table.CodePage, prefix, where);
                }
                table.Rows << row;
            }
            break;
        }
        default:
            in.Malformed();
    }
    in.Expect(kEnd);
    if (!in.AtEnd())
        in.Malformed();
    return answer;
}

QString SignalName(int signal)
{
    // sigabbrev_np gives the name without its SIG prefix, such as SEGV; a number it does not know
    // is printed as the number.
    const char* name = sigabbrev_np(signal);
    return name ? QStringLiteral("SIG") + QString::fromLatin1(name) : QString::number(signal);
}

// How one run of the child ended: its whole message, or why there is none.
struct TChildRun {
    QByteArray Message;
    QString Failure;  // empty when the message came
    bool Crashed = false;
};

// Runs the child over the file; throws only when no child can be started.
TChildRun RunChild(const TPxlib& px, const QByteArray& path, const QByteArray& memo, const std::string* password,
                   qint64 inputBytes, int timeLimitMs, const QString& prefix)
{
    int pipeFds[2];
    // O_CLOEXEC keeps the pipe out of any program this process starts. The parent closes the write
    // end after the fork, so read sees the end of the file once the child's end is closed.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        Fail(prefix,
             QStringLiteral("no pipe to the reading process (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Flushes every stdio stream so that output still buffered is not written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        Fail(prefix, QStringLiteral("no process to read it in (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        // A crash ends the child at once, past whatever handlers the program installed.
        for (int signal = 1; signal < NSIG; ++signal)
            std::signal(signal, SIG_DFL);
        // Signals blocked in the parent would stay blocked in the child; the empty mask unblocks
        // them all.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The library writes its warnings straight to the standard streams.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
#ifndef VILO_UNDER_SANITIZER
        // A header that asks for absurd amounts of memory ends the child, not the machine.
        rlimit memory{};
        if (::getrlimit(RLIMIT_AS, &memory) == 0) {
            // 4 GiB of address space, 4 shifted left by 30 bits. A lower limit that is already set
            // is kept.
            const rlim_t wanted = rlim_t(4) << 30;
            if (memory.rlim_cur == RLIM_INFINITY || memory.rlim_cur > wanted) {
                memory.rlim_cur = wanted;
                ::setrlimit(RLIMIT_AS, &memory);
            }
        }
#endif
        ::_exit(
            RunOldTableChild(px, pipeFds[1], path.constData(), memo.isEmpty() ? nullptr : memo.constData(), password));
    }
    ::close(pipeFds[1]);

    QByteArray message;
    // A message is a few times the files at most; more means the library went astray.
    const qint64 maxBytes = 64 * inputBytes + (1 << 20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    QString failure;
    char buffer[65536];
    for (;;) {
        // The poll timeout is the time left, at most one second, so the deadline is checked at
        // least once a second; an interrupted poll loops again.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            failure = QStringLiteral("the library did not finish reading it within %1 seconds (the file is damaged)")
                          .arg(timeLimitMs / 1000.0);
            break;
        }
        pollfd wait{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            failure = QStringLiteral("the reading process cannot be heard (%1)")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 means the child's end of the pipe is closed, normally because the child
        // exited. Any other read error also ends the loop, and the exit status decides the result.
        if (got <= 0)
            break;
        message.append(buffer, got);
        if (message.size() > maxBytes) {
            failure = QStringLiteral("the library reads far more from it than the file holds (the file is damaged)");
            break;
        }
    }
    ::close(pipeFds[0]);
    // The child is killed only on a failure; otherwise it has closed the pipe and is left to exit.
    // waitpid reaps it in both cases, so no zombie remains.
    if (!failure.isEmpty())
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    TChildRun run;
    // A failure found while reading wins over the exit status, which after SIGKILL says nothing
    // about the file. A nonzero exit also counts as crashed, so Read retries it without the memo
    // as well.
    if (!failure.isEmpty()) {
        run.Failure = failure;
    } else if (WIFSIGNALED(status)) {
        run.Crashed = true;
        run.Failure = QStringLiteral("the library crashed while reading it (%1; the file is damaged)")
                          .arg(SignalName(WTERMSIG(status)));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.Crashed = true;
        run.Failure = QStringLiteral("the library stopped while reading it (exit status %1; the file is damaged)")
                          .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    } else {
        run.Message = message;
    }
    return run;
}

qint64 FileSize(const QByteArray& path)
{
    struct stat status {};
    // An empty path, or a file that stat cannot reach, counts as 0 bytes, so a missing memo adds
    // nothing to the limits.
    return !path.isEmpty() && ::stat(path.constData(), &status) == 0 ? qint64(status.st_size) : 0;
}

}  // namespace

// Turns a message into a table without running a child. A password answer of either kind is
// reported as protected, and no prompt is asked.
TOldTable TOldTableReader::Decode(const QByteArray& Message, const QString& Prefix)
{
    TAnswer answer = ParseAnswer(Message, Prefix);
    switch (answer.Status) {
        case OldTableStream::Table:
            return std::move(answer.Table);
        case OldTableStream::Problem:
            Fail(Prefix, answer.Problem);
        default:
            Fail(Prefix, QStringLiteral("it is protected by a password"));
    }
}

TOldTable TOldTableReader::Read(const QByteArray& NativePath, const TOptions& Options)
{
    // Splits the path for messages: "/data/CITY.DB" gives CITY.DB in /data, "/CITY.DB" gives the
    // folder /, and a bare name gives the current folder '.'.
    const qsizetype slash = NativePath.lastIndexOf('/');
    const QString name = EscapedBytes(NativePath.mid(slash + 1));
    const QString folder = EscapedBytes(slash < 0    ? QByteArray(".")
                                        : slash == 0 ? QByteArray("/")
                                                     : NativePath.left(slash));
    const QString prefix = QStringLiteral("Cannot convert table '%1' in the directory '%2': ").arg(name, folder);

    const qint64 size = FileSize(NativePath);
    const qint64 memoSize = FileSize(Options.MemoPath);
    // The header start was checked when the file was recognised; a file shorter than its
    // header is refused before the library sees it.
    {
        // Reads at most kOldHeaderProbeBytes; in a shorter file the rest stays zero, and
        // ReadOldHeaderStart gets the count actually read.
        unsigned char start[kOldHeaderProbeBytes] = {};
        QFile file(QFile::decodeName(NativePath));
        TOldHeaderStart header;
        const qint64 got =
            file.open(QIODevice::ReadOnly) ? file.read(reinterpret_cast<char*>(start), sizeof start) : -1;
        if (got < 0)
            Fail(prefix, QStringLiteral("the file cannot be read (%1)").arg(file.errorString()));
        if (!ReadOldHeaderStart(start, std::size_t(got), header))
            Fail(prefix, QStringLiteral("it is not a table file of the old format"));
        if (size < header.HeaderSize)
            Fail(prefix, QStringLiteral("the file ends inside its header (the header takes %1 bytes, the file has %2)")
                             .arg(header.HeaderSize)
                             .arg(size));
    }
    std::string why;
    const TPxlib* px = TPxlib::Load(why);
    if (!px)
        Fail(prefix, QStringLiteral("the library that reads the old format cannot be loaded (%1; it comes with the "
                                    "package pxlib1)")
                         .arg(QString::fromLocal8Bit(why.c_str())));
    // Without a given limit, 5 seconds plus 1 ms for every 100 bytes of table and memo, so
    // 1,000,000 bytes in all allow 15 seconds.
    const int timeLimitMs = Options.TimeLimitMs > 0 ? Options.TimeLimitMs : int(5000 + (size + memoSize) / 100);

    std::optional<std::string> password;
    for (;;) {
        // The first run has no password, and each later run uses the one typed last.
        const std::string* given = password ? &*password : nullptr;
        TChildRun run = RunChild(*px, NativePath, Options.MemoPath, given, size + memoSize, timeLimitMs, prefix);
        // The library may fail on a memo file that is sound: without it, the values kept in
        // the records still come, and a value kept in the memo file is named.
        bool memoFailed = false;
        // The retry without the memo caps the message by the table's size alone, and its result
        // replaces the first run's entirely.
        if (run.Crashed && !Options.MemoPath.isEmpty()) {
            memoFailed = true;
            run = RunChild(*px, NativePath, QByteArray(), given, size, timeLimitMs, prefix);
        }
        if (!run.Failure.isEmpty())
            Fail(prefix, run.Failure);
        TAnswer answer = ParseAnswer(run.Message, prefix);
        // A problem that ends in "memo file" is completed with the reason the memo could not
        // supply the value: there is no memo, the library crashes on it, or it cannot be read.
        if (answer.Status == OldTableStream::Problem && answer.Problem.endsWith(QLatin1String("memo file"))) {
            const QString memo = EscapedBytes(Options.MemoPath.mid(Options.MemoPath.lastIndexOf('/') + 1));
            Fail(prefix,
                 answer.Problem + (Options.MemoPath.isEmpty() ? QStringLiteral(", and the table has none")
                                   : memoFailed ? QStringLiteral(" ('%1') that the library crashes on").arg(memo)
                                                : QStringLiteral(" ('%1') that cannot be read").arg(memo)));
        }
        if (answer.Status == OldTableStream::Table)
            return std::move(answer.Table);
        if (answer.Status == OldTableStream::Problem)
            Fail(prefix, answer.Problem);
        // again tells the prompt that a password was already tried. It is true after a wrong
        // password, and for every repeat inside the loop below.
        bool again = answer.Status == OldTableStream::WrongPassword;
        password.reset();
        while (!password) {
            const std::optional<QString> typed = Options.Password ? Options.Password(name, again) : std::nullopt;
            if (!typed)
                Fail(prefix, again ? QStringLiteral("it is protected by a password, and the right one was not given")
                                   : QStringLiteral("it is protected by a password, and none was given"));
            // A character that the file's code page lacks cannot be part of its password.
            const std::optional<QByteArray> bytes = ToCodePage(*typed, answer.CodePage > 0 ? answer.CodePage : 1252);
            if (bytes && !bytes->contains('\0'))
                password = bytes->toStdString();
            again = true;
        }
    }
}
