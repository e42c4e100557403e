/*
 * Reads and writes a case as an indented JSON document. ReadCaseFile opens only a regular file
 * within a size limit and hands its bytes to ParseCase. ParseCase rejects empty, malformed or
 * strictly invalid JSON, checks the format name and version, and then reads inputs, ticks, picks,
 * details and the optional results and design through TReader, whose failures throw TCaseFileError
 * naming the member's path. CaseJson writes the same members from the same key tables, so the two
 * directions stay in step. CaseLimitProblem is run both after a parse and before WriteCaseFile
 * writes, so both directions hold cases to one set of text and count limits.
 */
#include "data/case/TCaseFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "calc/messagetext.h"
#include "data/MessageText.h"
#include "data/case/StrictJson.h"

#include "data/TFileWriter.h"

namespace {

// Far beyond any real case; a larger file is something else and is not read into memory.
constexpr qint64 MaximumCaseFileBytes = 16 * 1024 * 1024;

// Paired by index with kInputFields: entry i names the JSON key of the member at kInputFields[i],
// in both the read loop and the write loop. Reordering one table without the other would swap
// values.
const char* const kInputKeys[] = {"indoor_temp", "moisture_supplement", "length",
                                  "width",       "concrete_thickness",  "insulation_thickness"};
// Entry i is the key of c.Picks[i], both in the file and in the limit messages.
const char* const kPickKeys[] = {"city", "concrete", "insulation", "soil", "floor"};

// The design's swept input, in TSweepVariable order: the names of the inputs.
const char* const kSweepKeys[] = {"insulation_thickness", "concrete_thickness", "width", "indoor_temp",
                                  "moisture_supplement"};

float TCase::*const kInputFields[] = {&TCase::IndoorTemp, &TCase::MoistureSupplement, &TCase::Length,
                                      &TCase::Width,      &TCase::ConcreteThickness,  &TCase::InsulationThickness};

// The ten results: JSON key and member, in the order the file lists them.
struct TResultKey {
    const char* Key;
    QString TResultTexts::*Member;
};
const TResultKey kResultKeys[] = {
    {"total_resistance", &TResultTexts::TotalResistance},
    {"equivalent_thickness", &TResultTexts::EquivalentThickness},
    {"u0", &TResultTexts::U0},
    {"ground_temp", &TResultTexts::GroundTemp},
    {"ground_vapour_content", &TResultTexts::GroundVapourContent},
    {"concrete_top_temp", &TResultTexts::ConcreteTopTemp},
    {"concrete_top_vapour_content", &TResultTexts::ConcreteTopVapourContent},
    {"concrete_top_rh", &TResultTexts::ConcreteTopRH},
    {"delta_t", &TResultTexts::DeltaT},
};

// A path as the messages show it: native separators first, then escaped through EscapedText.
QString Shown(const QString& path)
{
    return EscapedText(QDir::toNativeSeparators(path));
}

// A member's way from the document as the messages write it: "picks"."city"."cells"[2],
// each name escaped and cut to a readable length.
QString CasePath(const std::vector<TJsonStep>& Steps)
{
    // A step with Index >= 0 is a list position and gets no dot; any other step is a quoted,
    // escaped name. Steps name "picks", name "city", name "cells", index 2 give
    // "picks"."city"."cells"[2].
    QString path;
    for (const TJsonStep& step : Steps) {
        if (step.Index >= 0)
            path += QStringLiteral("[%1]").arg(step.Index);
        else
            path += (path.isEmpty() ? QString() : QStringLiteral(".")) + u'"' + EscapedExcerpt(step.Name) + u'"';
    }
    return path;
}

// Where byte Offset of Json is, as the messages say it.
QString Where(const QByteArray& json, qsizetype offset)
{
    // Keeps an offset past either end from counting bytes that are not there. Columns count bytes,
    // not characters.
    offset = std::clamp<qsizetype>(offset, 0, json.size());
    const QByteArray before = json.left(offset);
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = offset - (before.lastIndexOf('\n') + 1) + 1;
    return QStringLiteral("at line %1, column %2 (byte %3)").arg(line).arg(column).arg(offset);
}

// Characters of Text, a surrogate pair counted once.
qsizetype Characters(const QString& text)
{
    // size() counts UTF-16 units. Each low surrogate that follows a high one takes one back: "a"
    // followed by one emoji has size 3 and counts 2.
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --count;
    return count;
}

QString FilePath(const QStringList& member)
{
    // Steps that already start with '[' are kept as they are; the others are quoted. The joining
    // dot before an index is then dropped, so {picks, city, cells, [2]} becomes
    // "picks"."city"."cells"[2].
    QString path;
    for (const QString& step : member)
        path += (path.isEmpty() ? QString() : QStringLiteral(".")) +
                (step.startsWith(QLatin1Char('[')) ? step : QStringLiteral("\"%1\"").arg(step));
    return path.replace(QStringLiteral(".["), QStringLiteral("["));
}

}  // namespace

// Returns the first limit broken, checking picks in kPickKeys order, then details, then results;
// nullopt when all are within bounds.
std::optional<TCaseLimitProblem> CaseLimitProblem(const TCase& c)
{
    const auto tooLong = [](const QString& text, const QStringList& member) -> std::optional<TCaseLimitProblem> {
        // size() is never below the character count, so a text within the limit by UTF-16 units
        // skips the exact count. Only longer texts are counted character by character.
        if (text.size() <= MaximumCaseTextCharacters || Characters(text) <= MaximumCaseTextCharacters)
            return std::nullopt;
        return TCaseLimitProblem{member, QStringLiteral("%1 is %2 characters long; a case holds texts of up to %3 "
                                                        "characters")
                                             .arg(FilePath(member))
                                             .arg(Characters(text))
                                             .arg(MaximumCaseTextCharacters)};
    };
    const auto index = [](qsizetype k) { return QStringLiteral("[%1]").arg(k); };
    for (std::size_t i = 0; i < std::size(kPickKeys); ++i) {
        if (!c.Picks[i])
            continue;
        const QStringList pick{QStringLiteral("picks"), QLatin1String(kPickKeys[i])};
        if (auto problem = tooLong(c.Picks[i]->Name, pick + QStringList{QStringLiteral("name")}))
            return problem;
        const QVector<TCaseCell>& cells = c.Picks[i]->Cells;
        const QStringList cellsMember = pick + QStringList{QStringLiteral("cells")};
        // The cell count is checked before any cell text, so an overlong list is reported once
        // instead of through its cells.
        if (cells.size() > MaximumCaseCells)
            return TCaseLimitProblem{cellsMember, QStringLiteral("%1 holds %2 cells; a case holds up to %3 in a pick")
                                                      .arg(FilePath(cellsMember))
                                                      .arg(cells.size())
                                                      .arg(MaximumCaseCells)};
        for (qsizetype k = 0; k < cells.size(); ++k) {
            const QStringList cell = cellsMember + QStringList{index(k)};
            if (auto problem = tooLong(cells[k].Column, cell + QStringList{QStringLiteral("column")}))
                return problem;
            // Only text values have a length to limit; numbers and empty values pass.
            if (cells[k].Value.typeId() == QMetaType::QString)
                if (auto problem = tooLong(cells[k].Value.toString(), cell + QStringList{QStringLiteral("value")}))
                    return problem;
        }
    }
    const QStringList details{QStringLiteral("details")};
    if (auto problem = tooLong(c.Details.Name, details + QStringList{QStringLiteral("name")}))
        return problem;
    if (auto problem = tooLong(c.Details.Project, details + QStringList{QStringLiteral("project")}))
        return problem;
    const QStringList& contact = c.Details.ContactLines;
    const QStringList contactMember = details + QStringList{QStringLiteral("contact")};
    if (contact.size() > MaximumCaseContactLines)
        return TCaseLimitProblem{contactMember, QStringLiteral("%1 holds %2 lines; a case holds up to %3")
                                                    .arg(FilePath(contactMember))
                                                    .arg(contact.size())
                                                    .arg(MaximumCaseContactLines)};
    for (qsizetype k = 0; k < contact.size(); ++k)
        if (auto problem = tooLong(contact[k], contactMember + QStringList{index(k)}))
            return problem;
    // A case without results has nothing more to check.
    if (c.Results) {
        for (const TResultKey& key : kResultKeys)
            if (auto problem =
                    tooLong(c.Results->Texts.*key.Member, {QStringLiteral("results"), QLatin1String(key.Key)}))
                return problem;
        if (auto problem = tooLong(c.Results->Texts.JulyRH, {QStringLiteral("results"), QStringLiteral("july_rh")}))
            return problem;
    }
    return std::nullopt;
}

namespace {

// The double whose shortest text is the float's shortest text, so the file shows "0.1"
// for the float 0.1f and reads back to that float.
double AsShortestDouble(float value)
{
    // to_chars gives the float's shortest round-tripping text, such as "0.1" for 0.1f, and
    // from_chars turns that into the double 0.1. A plain widening would give 0.100000001490116…
    // and write every digit. 32 bytes hold any float's shortest form.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double result = 0;
    std::from_chars(buffer, written.ptr, result);
    return result;
}

// The shortest text that reads back to value, with a full stop whatever the locale.
QString ShortestText(double value)
{
    // to_chars ignores the locale, so the decimal point is always a full stop.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

// Reads the members of one JSON object, naming the path of each in its errors.
class TReader {
public:
    // FSource is only used to name the file in failure messages.
    TReader(const QString& source) : FSource(source) {}

    // [[noreturn]] lets callers go on after a failed check without an else, since control never
    // comes back.
    [[noreturn]] void Fail(const QString& what) const
    {
        throw TCaseFileError(QStringLiteral("The case file '%1' is damaged: %2").arg(Shown(FSource), what));
    }

    // A missing key fails, but a present null is returned as it is; callers that allow null test
    // for it themselves.
    QJsonValue Member(const QJsonObject& object, const QString& path, const char* key) const
    {
        const auto found = object.constFind(QLatin1String(key));
        if (found == object.constEnd())
            Fail(QStringLiteral("%1 is missing").arg(Path(path, key)));
        return *found;
    }

    QJsonObject Object(const QJsonObject& object, const QString& path, const char* key) const
    {
        const QJsonValue value = Member(object, path, key);
        if (!value.isObject())
            Fail(QStringLiteral("%1 is not an object").arg(Path(path, key)));
        return value.toObject();
    }

    QString String(const QJsonObject& object, const QString& path, const char* key) const
    {
        const QJsonValue value = Member(object, path, key);
        if (!value.isString())
            Fail(QStringLiteral("%1 is not a text").arg(Path(path, key)));
        return value.toString();
    }

    bool Bool(const QJsonObject& object, const QString& path, const char* key) const
    {
        const QJsonValue value = Member(object, path, key);
        if (!value.isBool())
            Fail(QStringLiteral("%1 is not true or false").arg(Path(path, key)));
        return value.toBool();
    }

    // JSON numbers come as doubles and are narrowed to float. 1e39 is a finite double but becomes
    // infinity as a float, so it fails here instead of reaching the case.
    float Float(const QJsonObject& object, const QString& path, const char* key) const
    {
        const QJsonValue value = Member(object, path, key);
        if (!value.isDouble())
            Fail(QStringLiteral("%1 is not a number").arg(Path(path, key)));
        const double number = value.toDouble();
        const auto single = static_cast<float>(number);
        if (!std::isfinite(number) || !std::isfinite(single))
            Fail(QStringLiteral("%1 is beyond single precision").arg(Path(path, key)));
        return single;
    }

    // Path is already quoted and empty at the top level: ("", "version") gives "version", and
    // ("\"inputs\"", "length") gives "inputs"."length".
    static QString Path(const QString& path, const char* key)
    {
        return path.isEmpty() ? QStringLiteral("\"%1\"").arg(QLatin1String(key))
                              : QStringLiteral("%1.\"%2\"").arg(path, QLatin1String(key));
    }

private:
    QString FSource;
};

// Every cell needs a text "column" and a "value" that is a number, text or null. Cells keep their
// list order, and the first bad member fails the whole read.
TCasePick ReadPick(const TReader& reader, const QJsonObject& object, const QString& path)
{
    TCasePick pick;
    pick.Name = reader.String(object, path, "name");
    const QJsonValue cells = reader.Member(object, path, "cells");
    if (!cells.isArray())
        reader.Fail(QStringLiteral("%1 is not a list").arg(TReader::Path(path, "cells")));
    const QJsonArray list = cells.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString cellPath = QStringLiteral("%1[%2]").arg(TReader::Path(path, "cells")).arg(i);
        if (!list[i].isObject())
            reader.Fail(QStringLiteral("%1 is not an object").arg(cellPath));
        const QJsonObject cell = list[i].toObject();
        TCaseCell read;
        read.Column = reader.String(cell, cellPath, "column");
        const QJsonValue value = reader.Member(cell, cellPath, "value");
        if (value.isDouble()) {
            read.Value = value.toVariant();  // qlonglong for an integer, double otherwise
        } else if (value.isString()) {
            read.Value = value.toString();
        } else if (value.isNull()) {
            read.Value = QVariant();
        } else {
            reader.Fail(
                QStringLiteral("%1 is neither a number, a text nor null").arg(TReader::Path(cellPath, "value")));
        }
        pick.Cells.push_back(read);
    }
    return pick;
}

// The inverse of ReadPick's value mapping: invalid or null gives null, integer types a JSON
// integer, and floating types a double. Anything else is written through toString, and a text cell
// falls into that branch.
QJsonValue CellJson(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
            return QJsonValue(value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return QJsonValue(value.toDouble());
        default:
            return QJsonValue(value.toString());
    }
}

}  // namespace

// The message is stored as UTF-8 by toStdString, and Message decodes it with fromUtf8, so
// non-ASCII paths survive the trip.
TCaseFileError::TCaseFileError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString TCaseFileError::Message() const
{
    return QString::fromUtf8(what());
}

// The checks run in a fixed order: empty, Qt's parse, strict faults, whether the document is a
// case, version, and then members in file order. Each failure throws TCaseFileError.
TCase ParseCase(const QByteArray& Json, const QString& Source)
{
    // Whitespace alone is reported as an empty file, not as a parse error at offset 0.
    if (Json.trimmed().isEmpty())
        throw TCaseFileError(QStringLiteral("The case file '%1' is empty").arg(Shown(Source)));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(Json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw TCaseFileError(QStringLiteral("The case file '%1' is damaged: %2 %3")
                                 .arg(Shown(Source), parseError.errorString(), Where(Json, parseError.offset)));
    // What Qt lets through but JSON does not allow, or leaves to each reader to take as it will.
    if (const std::optional<TJsonFault> fault = FindStrictJsonFault(Json)) {
        // Used only for the two character faults; a duplicate name is described by path and
        // position alone.
        const QString where = Where(Json, fault->Offset);
        const QString character = QString::fromStdString(MessageEscape(fault->Character));
        const QString path = CasePath(fault->Path);
        const QString wrong =
            fault->Kind == TJsonFault::TKind::LoneSurrogate
                ? QStringLiteral("half of a surrogate pair (%1) without the other half").arg(character)
                : QStringLiteral("a control character that is not escaped (%1)").arg(character);
        QString what;
        if (fault->Kind == TJsonFault::TKind::DuplicateName)
            what = QStringLiteral("%1 is given twice; the second is %2").arg(path, where);
        else if (fault->InName)
            what = QStringLiteral("a member name %1 holds %2 %3")
                       .arg(path.isEmpty() ? QStringLiteral("at the top level") : QStringLiteral("in ") + path, wrong,
                            where);
        else
            what = QStringLiteral("%1 holds %2 %3")
                       .arg(path.isEmpty() ? QStringLiteral("the document") : path, wrong, where);
        throw TCaseFileError(QStringLiteral("The case file '%1' is damaged: %2").arg(Shown(Source), what));
    }
    // On a non-object, document.object() is an empty object, so isObject is checked too. A wrong
    // or missing "format" is reported as "not a case" instead of as damage.
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QLatin1String("format")) != QLatin1String(CaseFormatName))
        throw TCaseFileError(QStringLiteral("The file '%1' is not a Vilo case").arg(Shown(Source)));
    const TReader reader(Source);
    // Required and compared exactly; any other number, even one that differs in the last bit, is
    // refused with its exact text.
    const QJsonValue version = reader.Member(root, QString(), "version");
    if (!version.isDouble())
        reader.Fail(QStringLiteral("\"version\" is not a number"));
    // Shortest text that reads back to the same number: 1.0000000000000002 is not shown as 1.
    if (version.toDouble() != CaseFormatVersion)
        throw TCaseFileError(
            QStringLiteral("The case file '%1' has format version %2; this program reads version %3")
                .arg(Shown(Source), ShortestText(version.toDouble()), QString::number(CaseFormatVersion)));

    TCase result;
    // Only the two codes CaseJson writes are accepted.
    const QString language = reader.String(root, QString(), "language");
    if (language == QLatin1String("en"))
        result.Language = TLanguage::English;
    else if (language == QLatin1String("sv"))
        result.Language = TLanguage::Swedish;
    else
        reader.Fail(QStringLiteral("\"language\" is \"%1\", not \"en\" or \"sv\"").arg(EscapedExcerpt(language)));

    const QJsonObject inputs = reader.Object(root, QString(), "inputs");
    // All six inputs are required, and each must fit in a float.
    for (std::size_t i = 0; i < std::size(kInputKeys); ++i)
        result.*kInputFields[i] = reader.Float(inputs, QStringLiteral("\"inputs\""), kInputKeys[i]);

    const QJsonObject ticks = reader.Object(root, QString(), "ticks");
    result.HasFloorCovering = reader.Bool(ticks, QStringLiteral("\"ticks\""), "floor_structure");
    result.HasVapourBarrier = reader.Bool(ticks, QStringLiteral("\"ticks\""), "vapour_barrier");

    const QJsonObject picks = reader.Object(root, QString(), "picks");
    // Every pick key must be present. Null means nothing was picked and leaves Picks[i] empty;
    // anything else must be a pick object.
    for (std::size_t i = 0; i < std::size(kPickKeys); ++i) {
        const QString path = TReader::Path(QStringLiteral("\"picks\""), kPickKeys[i]);
        const QJsonValue pick = reader.Member(picks, QStringLiteral("\"picks\""), kPickKeys[i]);
        if (pick.isNull())
            continue;
        if (!pick.isObject())
            reader.Fail(QStringLiteral("%1 is neither an object nor null").arg(path));
        result.Picks[i] = ReadPick(reader, pick.toObject(), path);
    }

    const QJsonObject details = reader.Object(root, QString(), "details");
    result.Details.Name = reader.String(details, QStringLiteral("\"details\""), "name");
    result.Details.Project = reader.String(details, QStringLiteral("\"details\""), "project");
    const QJsonValue contact = reader.Member(details, QStringLiteral("\"details\""), "contact");
    if (!contact.isArray())
        reader.Fail(QStringLiteral("\"details\".\"contact\" is not a list"));
    // Lines are kept in list order; a single non-text line fails the read.
    for (const QJsonValue& line : contact.toArray()) {
        if (!line.isString())
            reader.Fail(QStringLiteral("\"details\".\"contact\" holds something that is not a text"));
        result.Details.ContactLines << line.toString();
    }

    // Read with value(), not Member(), so "results" may be left out as well as set to null. Once
    // it is present, every field inside is required.
    const QJsonValue results = root.value(QLatin1String("results"));
    if (!results.isUndefined() && !results.isNull()) {
        if (!results.isObject())
            reader.Fail(QStringLiteral("\"results\" is neither an object nor null"));
        const QJsonObject object = results.toObject();
        const QString path = QStringLiteral("\"results\"");
        TCaseResults texts;
        texts.Current = reader.Bool(object, path, "current");
        for (const TResultKey& key : kResultKeys)
            texts.Texts.*key.Member = reader.String(object, path, key.Key);
        const QJsonValue july = reader.Member(object, path, "july_rh");
        // "july_rh" must be present, but null is allowed and means no July value: HasJulyRH stays
        // false and JulyRH is not set.
        texts.HasJulyRH = july.isString();
        if (july.isString())
            texts.Texts.JulyRH = july.toString();
        else if (!july.isNull())
            reader.Fail(QStringLiteral("\"results\".\"july_rh\" is neither a text nor null"));
        result.Results = texts;
    }
    // Optional the same way as "results": left out or null means no design.
    const QJsonValue design = root.value(QLatin1String("design"));
    if (!design.isUndefined() && !design.isNull()) {
        if (!design.isObject())
            reader.Fail(QStringLiteral("\"design\" is neither an object nor null"));
        const QJsonObject object = design.toObject();
        const QString path = QStringLiteral("\"design\"");
        TCaseDesign read;
        const QString sweep = reader.String(object, path, "sweep");
        const auto* key = std::find_if(std::begin(kSweepKeys), std::end(kSweepKeys),
                                       [&](const char* k) { return sweep == QLatin1String(k); });
        if (key == std::end(kSweepKeys))
            reader.Fail(
                QStringLiteral("\"design\".\"sweep\" is \"%1\", not the name of an input").arg(EscapedExcerpt(sweep)));
        // The position in kSweepKeys becomes the TSweepVariable, so "width" at index 2 reads as
        // the enum's value 2.
        read.Sweep = static_cast<TSweepVariable>(std::distance(std::begin(kSweepKeys), key));
        read.From = reader.Float(object, path, "from");
        read.To = reader.Float(object, path, "to");
        // The key must be present, as Member fails otherwise; null clears CriticalRH, and any
        // other value must be a float.
        if (reader.Member(object, path, "critical_rh").isNull())
            read.CriticalRH.reset();
        else
            read.CriticalRH = reader.Float(object, path, "critical_rh");
        read.IncludeInReport = reader.Bool(object, path, "include_in_report");
        result.Design = read;
    }
    // Limits are checked last, on the complete case, so a file that is well formed but over a
    // limit is still reported as damaged and names the member.
    if (const std::optional<TCaseLimitProblem> problem = CaseLimitProblem(result))
        reader.Fail(problem->Message);
    return result;
}

TCase ReadCaseFile(const QString& Path)
{
    const auto cannotOpen = [&](const QString& why) {
        return TCaseFileError(QStringLiteral("Cannot open the case file '%1': %2").arg(Shown(Path), why));
    };
    const auto systemError = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    const auto tooLarge = [&](qint64 bytes) {
        return TCaseFileError(QStringLiteral("The file '%1' is too large to be a Vilo case (%2 bytes)")
                                  .arg(Shown(Path), QString::number(bytes)));
    };
    // Opening a FIFO would wait for a writer for ever, and a device is no case: only a
    // regular file is opened, and without waiting in case one was put in its place since.
    const QByteArray native = QFile::encodeName(Path);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0)
        throw cannotOpen(systemError());
    if (!S_ISREG(status.st_mode))
        throw cannotOpen(QStringLiteral("it is %1, not a file").arg(FileKindText(status.st_mode)));
    if (status.st_size > MaximumCaseFileBytes)
        throw tooLarge(status.st_size);
    // O_NONBLOCK keeps open from waiting if a FIFO was put in place after the stat; the fstat
    // below then refuses it.
    const int descriptor = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        throw cannotOpen(systemError());
    QFile file;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        // errno is read into the message before ::close, which could change it. The reason is the
        // system error when the mode still reads as regular, and the file kind otherwise.
        const QString why = S_ISREG(status.st_mode)
                                ? systemError()
                                : QStringLiteral("it is %1, not a file").arg(FileKindText(status.st_mode));
        ::close(descriptor);
        throw cannotOpen(why);
    }
    // On success QFile owns the descriptor and closes it; on failure it is closed here by hand.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw cannotOpen(file.errorString());
    }
    // Reading one byte past the limit catches a file that grew after the stat, without reading all
    // of it.
    const QByteArray bytes = file.read(MaximumCaseFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw TCaseFileError(QStringLiteral("Cannot read the case file '%1': %2").arg(Shown(Path), file.errorString()));
    if (bytes.size() > MaximumCaseFileBytes)
        throw tooLarge(bytes.size());
    return ParseCase(bytes, Path);
}

// Writes every member ParseCase requires. Absent picks become null, because the reader needs every
// pick key. Results and design are left out when absent, which the reader accepts.
QByteArray CaseJson(const TCase& Case)
{
    QJsonObject root;
    root.insert(QLatin1String("format"), QLatin1String(CaseFormatName));
    root.insert(QLatin1String("version"), CaseFormatVersion);
    root.insert(QLatin1String("language"),
                Case.Language == TLanguage::Swedish ? QLatin1String("sv") : QLatin1String("en"));

    QJsonObject inputs;
    for (std::size_t i = 0; i < std::size(kInputKeys); ++i)
        inputs.insert(QLatin1String(kInputKeys[i]), AsShortestDouble(Case.*kInputFields[i]));
    root.insert(QLatin1String("inputs"), inputs);

    root.insert(QLatin1String("ticks"), QJsonObject{{QLatin1String("floor_structure"), Case.HasFloorCovering},
                                                    {QLatin1String("vapour_barrier"), Case.HasVapourBarrier}});

    QJsonObject picks;
    for (std::size_t i = 0; i < std::size(kPickKeys); ++i) {
        if (!Case.Picks[i]) {
            picks.insert(QLatin1String(kPickKeys[i]), QJsonValue(QJsonValue::Null));
            continue;
        }
        QJsonArray cells;
        for (const TCaseCell& cell : Case.Picks[i]->Cells)
            cells.append(
                QJsonObject{{QLatin1String("column"), cell.Column}, {QLatin1String("value"), CellJson(cell.Value)}});
        picks.insert(QLatin1String(kPickKeys[i]),
                     QJsonObject{{QLatin1String("name"), Case.Picks[i]->Name}, {QLatin1String("cells"), cells}});
    }
    root.insert(QLatin1String("picks"), picks);

    root.insert(QLatin1String("details"),
                QJsonObject{{QLatin1String("name"), Case.Details.Name},
                            {QLatin1String("project"), Case.Details.Project},
                            {QLatin1String("contact"), QJsonArray::fromStringList(Case.Details.ContactLines)}});

    if (Case.Results) {
        QJsonObject results;
        results.insert(QLatin1String("current"), Case.Results->Current);
        for (const TResultKey& key : kResultKeys)
            results.insert(QLatin1String(key.Key), Case.Results->Texts.*key.Member);
        results.insert(QLatin1String("july_rh"),
                       Case.Results->HasJulyRH ? QJsonValue(Case.Results->Texts.JulyRH) : QJsonValue(QJsonValue::Null));
        root.insert(QLatin1String("results"), results);
    }
    if (const std::optional<TCaseDesign>& design = Case.Design) {
        root.insert(QLatin1String("design"),
                    QJsonObject{{QLatin1String("sweep"), QLatin1String(kSweepKeys[static_cast<int>(design->Sweep)])},
                                {QLatin1String("from"), AsShortestDouble(design->From)},
                                {QLatin1String("to"), AsShortestDouble(design->To)},
                                {QLatin1String("critical_rh"), design->CriticalRH
                                                                   ? QJsonValue(AsShortestDouble(*design->CriticalRH))
                                                                   : QJsonValue(QJsonValue::Null)},
                                {QLatin1String("include_in_report"), design->IncludeInReport}});
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The limit check comes first, so an over-limit case is never written and the error names the
// member. A TWriteError is rethrown as TCaseFileError, so callers catch one type for reading and
// writing.
void WriteCaseFile(const QString& Path, const TCase& Case)
{
    if (const std::optional<TCaseLimitProblem> problem = CaseLimitProblem(Case))
        throw TCaseFileError(QStringLiteral("Cannot write the case file '%1': %2").arg(Shown(Path), problem->Message));
    const QByteArray json = CaseJson(Case);
    try {
        // A window writes cases: a FIFO nobody reads is refused rather than waited on.
        TFileWriter::WriteWhole(Path, json, TFileWriter::TFifo::Refuse);
    } catch (const TWriteError& error) {
        throw TCaseFileError(QStringLiteral("Cannot write the case file '%1': %2").arg(Shown(Path), error.Reason()));
    }
}
