// vilo-calc: the calculation without windows, over cases from CSV or from case files.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ViloVersion.h"
#include "calc/messagetext.h"
#include "cli/TCsvDialect.h"
#include "cli/TCsvReader.h"
#include "cli/TRowWriter.h"
#include "data/NumberText.h"
#include "data/study/TBatchCalculator.h"
#include "data/tables/TAlias.h"
#include "data/tables/TFolderChange.h"
#include "data/case/TCaseFile.h"
#include "data/study/TNamedRows.h"
#include "data/TNumberStyle.h"
#include "data/tables/TServerAddress.h"

namespace {

// Help text printed by --help. The exit statuses it promises are the ones Run returns: 0 when
// every row has an empty error, 2 when some row failed, 1 when a TRunError reaches main or a case
// file could not be read.
const char* const kHelp =
    "Usage: vilo-calc [OPTION]... [FILE.csv | - | CASE.vilo...]\n"
    "Calculates slab-on-ground cases without a display: one result row per case.\n"
    "\n"
    "Cases come from a CSV file (standard input when the file is - or none is named) or\n"
    "from case files saved by vilo (names ending in .vilo). CSV columns, in any order,\n"
    "separated by commas, semicolons or tabs (whichever the header line uses):\n"
    "  city, concrete, insulation, soil, floor          row names, as picked in vilo\n"
    "  indoor_temp, moisture_supplement, length, width,\n"
    "  concrete_thickness, insulation_thickness          numbers (a decimal comma with\n"
    "                                                   semicolons, else a point)\n"
    "  floor_structure, vapour_barrier                  0/1, yes/no, true/false, ja/nej\n"
    "  critical_rh (may be left out or empty)           the critical RH, %, in place of\n"
    "                                                   the floor row's\n"
    "Other columns are copied to the output. Without a floor structure the floor may be\n"
    "left empty: the first floor row is read then, as in vilo before any pick.\n"
    "\n"
    "Output, in the input's dialect: the input columns, then total_resistance,\n"
    "equivalent_thickness, u0, ground_temp, ground_vapour_content, concrete_top_temp,\n"
    "concrete_top_vapour_content, concrete_top_rh, july_rh (empty without a floor\n"
    "structure), delta_t as vilo shows them (with a decimal comma where the dialect has\n"
    "one), critical_rh, verdict (ok, not_ok or condensation) and margin (critical RH minus\n"
    "the decisive RH, percentage points), all three empty without a critical RH, error\n"
    "(empty when the row was calculated) and warnings (the range warnings: narrow_width,\n"
    "width_over_length, no_concrete, negative_insulation).\n"
    "\n"
    "Options:\n"
    "  --language en|sv   the tables of this language (default en); a case file is\n"
    "                     calculated with the tables of its own language\n"
    "  --tables DIR|URI   read the tables in the folder DIR, or in the database of a\n"
    "                     postgresql:// URI, instead of where the database alias points\n"
    "  --decimal-separator ,|.\n"
    "                     the decimal separator of the CSV input's numbers (default: a\n"
    "                     comma with semicolons between the fields, else a point)\n"
    "  --output-separator ,|;|tab\n"
    "                     separate the output's fields so (default: as the input does);\n"
    "                     the decimal separator goes with it, a comma with semicolons\n"
    "  --output-decimal-separator ,|.\n"
    "                     the decimal separator of the numbers written\n"
    "  --format csv|jsonl CSV (default) or JSON Lines, one object per case\n"
    "  -o, --output FILE  write to FILE, replaced only when the run completes (a device\n"
    "                     or FIFO is written directly, as a shell's redirection does)\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 every case was calculated, 2 some were not (see the error column),\n"
    "1 a usage or file error (message on standard error).\n";

// Which standard streams the caller had closed (<&-, >&-).
struct TClosedStreams {
    // Descriptor 0 was closed when the program started and is now held on the null device.
    bool Input = false;
    // Descriptor 1 was closed at start. Writes to it would now go quietly to the null device, so
    // any run that writes to standard output must refuse instead.
    bool Output = false;
};

// A standard stream the caller closed leaves its number free, and the next file opened
// (the tables, Qt's own event descriptor) would take it: it would be read as the input or
// written over as the output. Each such number is held on the null device instead, and a
// run that needs the stream says that it is closed.
TClosedStreams HoldClosedStreams()
{
    // Descriptor 2 is checked and held too, so a later file cannot take its number, but its state
    // is not returned.
    bool closed[3] = {};
    for (int fd = 0; fd < 3; ++fd) {
        // fcntl fails with EBADF only for a number that is not open. An open descriptor, or any
        // other failure, leaves the number alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Marked closed even if opening the null device below fails; the number then stays free.
        closed[fd] = true;
        // The lowest free number is fd itself, the ones below being open by now.
        const int held = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        // If the null device landed on some other number, it is closed again so it does not leak,
        // and fd stays free.
        if (held >= 0 && held != fd)
            ::close(held);
    }
    // Only 0 and 1 are reported. Once held, writes to standard error simply go to the null device.
    return {closed[0], closed[1]};
}

// Writes Text to standard output whole; false with a message when it cannot.
bool PrintWhole(const char* Text, const TClosedStreams& Closed)
{
    // A held descriptor 1 would accept the text and drop it, so reporting success here would be
    // false.
    if (Closed.Output) {
        std::fputs("vilo-calc: standard output is closed\n", stderr);
        return false;
    }
    // The fflush makes a write error show before the exit status is chosen; errno then comes from
    // the call that failed.
    if (std::fputs(Text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "vilo-calc: cannot write the output: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// Filled by ParseOptions and read by Run. An unset optional means the value comes from the input's
// dialect.
struct TOptions {
    TLanguage Language = TLanguage::English;
    // Kept as bytes. TTableCache decides later whether this is a folder or a server address.
    std::optional<QByteArray> Tables;  // as the file system names it
    bool JsonLines = false;
    std::optional<char> DecimalSeparator;
    std::optional<char> OutputSeparator;
    std::optional<char> OutputDecimalSeparator;
    // Empty only when no -o or --output was given, because ParseOptions rejects an empty name.
    // Empty means standard output.
    std::string Output;
    // After ParseOptions, this holds either at most one CSV name (possibly "-") or one or more
    // case-file names, never a mix.
    std::vector<std::string> Inputs;
};

// A failure of the whole run: exit status 1 with Message on standard error.
struct TRunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command line that cannot be followed: the same, with a pointer to --help.
struct TUsageError : TRunError {
    using TRunError::TRunError;
};

// Compares the last bytes of path with "." + CaseFileSuffix, ignoring case, so "A.VILO" matches
// ".vilo". A path shorter than the suffix never matches.
bool EndsWithCaseSuffix(const std::string& path)
{
    const std::string suffix = std::string(".") + CaseFileSuffix;
    if (path.size() < suffix.size())
        return false;
    return QString::fromStdString(path.substr(path.size() - suffix.size()))
               .compare(QString::fromStdString(suffix), Qt::CaseInsensitive) == 0;
}

// Throws TUsageError for anything it cannot follow. When an option is given twice, the last value
// wins; --help and --version never reach here.
TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    // Set by "--": from then on every argument is an input, even one starting with '-'.
    bool onlyFiles = false;
    // Steps i past the value, so the loop does not read the value as an option. The value is taken
    // as it is, even if it starts with '-'. With no argument left, it throws.
    auto value = [&](int& i, const std::string& name) -> std::string {
        if (i + 1 >= argc)
            throw TUsageError("option " + name + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "-" (standard input) and an empty argument count as input names, not options. An empty
        // name fails later when fopen cannot open it.
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            options.Inputs.push_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--language") {
            const std::string language = value(i, arg);
            if (language == "en")
                options.Language = TLanguage::English;
            else if (language == "sv")
                options.Language = TLanguage::Swedish;
            else
                throw TUsageError("--language takes en or sv, not '" + EscapedUtf8(language) + "'");
        } else if (arg == "--tables") {
            // Not checked here. TTableCache decides later whether it is a folder or a server
            // address.
            options.Tables = QByteArray::fromStdString(value(i, arg));
        } else if (arg == "--format") {
            const std::string format = value(i, arg);
            if (format != "csv" && format != "jsonl")
                throw TUsageError("--format takes csv or jsonl, not '" + EscapedUtf8(format) + "'");
            options.JsonLines = format == "jsonl";
        } else if (arg == "--decimal-separator" || arg == "--output-decimal-separator") {
            const std::string separator = value(i, arg);
            // Returns nullopt for anything it does not accept, which turns into the usage error
            // below.
            const std::optional<char> parsed = ParseDecimalSeparator(separator);
            if (!parsed)
                throw TUsageError(arg + " takes , or ., not '" + EscapedUtf8(separator) + "'");
            (arg == "--decimal-separator" ? options.DecimalSeparator : options.OutputDecimalSeparator) = parsed;
        } else if (arg == "--output-separator") {
            const std::string separator = value(i, arg);
            // Accepts the forms the help lists (comma, semicolon, tab) and yields nullopt
            // otherwise.
            options.OutputSeparator = ParseFieldSeparator(separator);
            if (!options.OutputSeparator)
                throw TUsageError(arg + " takes , ; or tab, not '" + EscapedUtf8(separator) + "'");
        } else if (arg == "-o" || arg == "--output") {
            // An empty name is no file; taken as standard output it would hide a script's mistake.
            options.Output = value(i, arg);
            // Rejects only an empty name; whether the file can be written is learned when TOutput
            // opens it.
            if (options.Output.empty())
                throw TUsageError(arg + " takes a file name, not an empty text");
        } else {
            // A single "-" is handled above, so something like "-x" or "--frobnicate" ends up
            // here.
            throw TUsageError("unknown option '" + EscapedUtf8(arg) + "'");
        }
    }
    // Counts case-file names. For "a.csv b.vilo", cases is 1 against 2 inputs, so the mix is
    // rejected below.
    std::size_t cases = 0;
    for (const std::string& input : options.Inputs)
        cases += EndsWithCaseSuffix(input) ? 1 : 0;
    // Mixing case files with a CSV name is refused, because Run picks the mode from the first
    // input alone.
    if (cases > 0 && cases != options.Inputs.size())
        throw TUsageError("name either one CSV input or case files (.vilo), not both");
    // No inputs at all is allowed and means standard input.
    if (cases == 0 && options.Inputs.size() > 1)
        throw TUsageError("name one CSV input at most");
    // --decimal-separator stays allowed with JSON Lines, since it governs how the CSV input is
    // read.
    if (options.JsonLines && (options.OutputSeparator || options.OutputDecimalSeparator))
        throw TUsageError("JSON Lines has no separators to choose: their options are for CSV output");
    return options;
}

// The tables of each language, read the first time a case needs them: from --tables (a
// folder or a server's address, never an address taken for a folder), else from where
// the alias points, as vilo resolves it.
class TTableCache {
public:
    // Cells that hold text are read as the user's desktop reads them, in Style.
    TTableCache(const std::optional<QByteArray>& Tables, TNumberStyle Style) : FTables(Tables), FStyle(Style) {}

    // Loads a language's tables the first time they are asked for, then returns the cached rows.
    // Any load failure becomes a TRunError, which ends the whole run with status 1.
    const TNamedRows& Rows(TLanguage Language)
    {
        // A reference to this language's cache slot, so the Load below fills the right one.
        std::optional<TNamedRows>& rows = Language == TLanguage::Swedish ? FSwedish : FEnglish;
        if (!rows) {
            try {
                // The target is resolved once and shared by both languages. Recovery of a folder
                // runs only on that first resolution.
                if (!FTarget) {
                    FTarget = Target();
                    // A change of the folder that was cut short is completed or undone first.
                    if (!FTarget->Server)
                        TFolderChange::Recover(FTarget->Directory);
                }
                // Loaded with the decimal separator of the user's locale style, for table cells
                // that hold text.
                rows = TNamedRows::Load(*FTarget, Language, FStyle.DecimalSeparator);
            } catch (const std::exception& e) {
                throw TRunError(e.what());
            }
        }
        // Valid for the cache's lifetime, because the optional is never reset.
        return *rows;
    }

private:
    // With no --tables, the alias target is used. Text that looks like a server address becomes a
    // server target with an empty directory. Anything else is used as a folder, with its bytes
    // unchanged.
    TAliasTarget Target() const
    {
        if (!FTables)
            return TAlias::Target();
        // Decoded only for the address test; a folder keeps the bytes exactly as they were given.
        if (const QString text = QFile::decodeName(*FTables); TServerAddress::LooksLikeAddress(text))
            return {QByteArray(), TServerAddress::ParseGiven(text)};
        return {*FTables, std::nullopt};
    }

    // Exactly as on the command line, not yet decoded.
    std::optional<QByteArray> FTables;  // as given, bytes
    TNumberStyle FStyle;
    // Empty until the first Rows call resolves it.
    std::optional<TAliasTarget> FTarget;
    std::optional<TNamedRows> FEnglish;
    std::optional<TNamedRows> FSwedish;
};

// The order here must match AppendOutcome exactly: results, critical RH, verdict, margin, error,
// warnings. In JSON Lines, an empty Number or OptionalText value becomes null.
void AppendOutcomeColumns(std::vector<TColumn>& columns)
{
    for (const char* name : ResultColumnNames)
        columns.push_back({name, TColumnKind::Number});
    columns.push_back({JudgementColumnNames[0], TColumnKind::Number});
    columns.push_back({JudgementColumnNames[1], TColumnKind::OptionalText});
    columns.push_back({JudgementColumnNames[2], TColumnKind::Number});
    columns.push_back({"error", TColumnKind::OptionalText});
    columns.push_back({"warnings", TColumnKind::OptionalText});
}

// The views point into outcome's strings. Each row must be written before outcome is filled again,
// which both callers do.
void AppendOutcome(std::vector<std::string_view>& values, const TCaseOutcome& outcome)
{
    for (const std::string& text : outcome.Results)
        values.emplace_back(text);
    values.emplace_back(outcome.CriticalRH);
    values.emplace_back(outcome.Verdict);
    values.emplace_back(outcome.Margin);
    values.emplace_back(outcome.Error);
    values.emplace_back(outcome.Warnings);
}

// True for any name AppendOutcomeColumns adds. An input column with such a name is left out of the
// output so no name appears twice.
bool IsOutputColumn(std::string_view name)
{
    for (const char* result : ResultColumnNames)
        if (name == result)
            return true;
    for (const char* judgement : JudgementColumnNames)
        if (name == judgement)
            return true;
    return name == "error" || name == "warnings";
}

// The output's rows in Dialect, or as JSON Lines; a byte order mark goes first when the
// input had one, so that a spreadsheet reads the output as it read its input.
std::unique_ptr<TRowWriter> MakeWriter(const TOptions& options, TOutput& output, const TCsvDialect& dialect)
{
    // JSON Lines gets no byte order mark and ignores the dialect's separators.
    if (options.JsonLines)
        return std::make_unique<TJsonLinesWriter>(output);
    // Written before the header, so it is the first thing in the output.
    if (dialect.ByteOrderMark)
        output.Write("\xEF\xBB\xBF");
    return std::make_unique<TCsvWriter>(output, dialect.FieldSeparator);
}

// The separators numbers are read and written with; JSON numbers have a point.
TDecimalSeparators DecimalSeparators(const TOptions& options, const TCsvDialect& input, const TCsvDialect& output)
{
    // Input numbers keep the CSV's separator. Output uses a point for JSON, since JSON numbers
    // need one.
    return {input.DecimalSeparator, options.JsonLines ? '.' : output.DecimalSeparator};
}

// Cases from CSV; returns true when every row was calculated.
bool RunCsv(std::FILE* input, const std::string& source, const TOptions& options, TTableCache& tables, TOutput& output)
{
    // The field separator is found from the header line.
    TCsvReader reader(input, TCsvReader::FromFirstLine);
    // Input that is empty, or holds only empty lines, has no header.
    if (!reader.Next())
        throw TRunError(source + ": no header line");
    // Uses the header's real line number, which is above 1 when empty lines come first.
    const std::string at = source + ", line " + std::to_string(reader.LineNumber()) + ": ";
    // A header with a fault (for example an unclosed quote) stops the whole run, because the
    // column positions cannot be trusted.
    if (!reader.Problem().empty())
        throw TRunError(at + reader.Problem());

    // Which field holds each input; fields named like an output column are not copied.
    std::map<std::string, std::size_t, std::less<>> byName;
    // Indices of the header fields copied to the output; columns is the output header, built in
    // the same order.
    std::vector<std::size_t> copied;
    std::vector<TColumn> columns;
    // Every data row must have exactly this many fields, or it is reported as a problem row.
    const std::size_t fieldCount = reader.Fields().size();
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const std::string name(reader.Fields()[i]);
        // A repeated name is fatal even for a column that would not be copied.
        if (!byName.emplace(name, i).second)
            throw TRunError(at + "the column '" + EscapedUtf8(name) + "' is named twice");
        if (!IsOutputColumn(name)) {
            copied.push_back(i);
            columns.push_back({name, TColumnKind::Text});
        }
    }
    std::string missing;
    // Collects every missing name into one message before anything throws. The 0 it returns is
    // never used, because a missing name makes the code below throw.
    auto find = [&](const char* name) -> std::size_t {
        const auto found = byName.find(std::string_view(name));
        if (found != byName.end())
            return found->second;
        missing += missing.empty() ? "" : ", ";
        missing += name;
        return 0;
    };
    // Field positions of the required columns, with the same counts as NameColumnNames,
    // NumberColumnNames and TickColumnNames.
    std::array<std::size_t, 5> nameAt{};
    std::array<std::size_t, 6> numberAt{};
    std::array<std::size_t, 2> tickAt{};
    for (std::size_t i = 0; i < 5; ++i)
        nameAt[i] = find(NameColumnNames[i]);
    for (std::size_t i = 0; i < 6; ++i)
        numberAt[i] = find(NumberColumnNames[i]);
    for (std::size_t i = 0; i < 2; ++i)
        tickAt[i] = find(TickColumnNames[i]);
    // With no separator in the header, the whole line was read as one name. The real cause is more
    // likely the separator than absent columns.
    if (!missing.empty() && !reader.SeparatorFound())
        throw TRunError(at + "no column " + missing +
                        ": the header line has no comma, semicolon or tab between column names");
    // Names the separator used for the split, so a wrong guess is visible in the message.
    if (!missing.empty())
        throw TRunError(at + "no column " + missing + " (the header line was split at its " +
                        SeparatorName(reader.Separator()) + ")");
    // critical_rh may be missing; then every row gets an empty critical RH.
    const auto criticalAt = byName.find(std::string_view(CriticalRHColumnName));
    const bool criticalGiven = criticalAt != byName.end();

    TCsvDialect inputDialect;
    inputDialect.FieldSeparator = reader.Separator();
    // An explicit --decimal-separator wins. Otherwise it follows the field separator: a comma with
    // semicolons, else a point.
    inputDialect.DecimalSeparator = options.DecimalSeparator.value_or(MatchingDecimalSeparator(reader.Separator()));
    inputDialect.ByteOrderMark = reader.ByteOrderMark();
    // The output starts as the input's dialect, with the output options applied on top.
    const TCsvDialect outputDialect =
        OutputDialect(inputDialect, options.OutputSeparator, options.OutputDecimalSeparator);
    // The tables are loaded only after the header has passed every check, so a bad header fails
    // without reading them. One calculator serves all rows.
    const TBatchCalculator calculator(tables.Rows(options.Language),
                                      DecimalSeparators(options, inputDialect, outputDialect));
    // Result columns go after the copied input columns, matching AppendOutcome's order in each
    // row.
    AppendOutcomeColumns(columns);
    // Any byte order mark is written only now, right before the header.
    const std::unique_ptr<TRowWriter> writer = MakeWriter(options, output, outputDialect);
    writer->Begin(columns);

    bool allCalculated = true;
    TTypedCase texts;
    TCaseOutcome outcome;
    std::vector<std::string_view> values;
    // An empty view used for absent fields and for a missing critical RH.
    static const std::string_view none;
    while (reader.Next()) {
        const std::vector<std::string_view>& fields = reader.Fields();
        // A copy, because a field-count problem may replace the reader's own (empty) problem.
        std::string problem = reader.Problem();
        if (problem.empty() && fields.size() != fieldCount)
            problem = std::to_string(fields.size()) + " fields where the header names " + std::to_string(fieldCount);
        if (problem.empty()) {
            // The views point into the reader's current line and are used before the next Next
            // call invalidates them.
            for (std::size_t i = 0; i < 5; ++i)
                texts.Names[i] = fields[nameAt[i]];
            for (std::size_t i = 0; i < 6; ++i)
                texts.Numbers[i] = fields[numberAt[i]];
            for (std::size_t i = 0; i < 2; ++i)
                texts.Ticks[i] = fields[tickAt[i]];
            texts.CriticalRH = criticalGiven ? fields[criticalAt->second] : none;
            calculator.Calculate(texts, outcome);
        } else {
            // A faulty line still gets an output row, with the reason in its error column.
            outcome.Fail("line " + std::to_string(reader.LineNumber()) + ": " + problem);
        }
        // One failed row is enough to make the exit status 2.
        allCalculated = allCalculated && outcome.Error.empty();
        values.clear();
        for (std::size_t i : copied)
            values.push_back(i < fields.size() ? fields[i] : none);
        AppendOutcome(values, outcome);
        writer->Row(values);
    }
    return allCalculated;
}

// Cases from case files; a file that cannot be read is reported and gets a row of its own.
void RunCases(const TOptions& options, TTableCache& tables, TOutput& output, bool& allCalculated, bool& fileError)
{
    // With no CSV input, the default dialect is the starting point, changed only by the output
    // options.
    const TCsvDialect outputDialect = OutputDialect({}, options.OutputSeparator, options.OutputDecimalSeparator);
    const TDecimalSeparators separators = DecimalSeparators(options, {}, outputDialect);
    // file, language, then 5 names, 6 numbers and 2 ticks: 15 columns, matching the 15 texts
    // below.
    std::vector<TColumn> columns = {{"file", TColumnKind::Text}, {"language", TColumnKind::Text}};
    for (const char* name : NameColumnNames)
        columns.push_back({name, TColumnKind::Text});
    for (const char* name : NumberColumnNames)
        columns.push_back({name, TColumnKind::Text});
    for (const char* name : TickColumnNames)
        columns.push_back({name, TColumnKind::Text});
    AppendOutcomeColumns(columns);
    const std::unique_ptr<TRowWriter> writer = MakeWriter(options, output, outputDialect);
    writer->Begin(columns);

    TCaseOutcome outcome;
    for (const std::string& path : options.Inputs) {
        // Layout: 0 file, 1 language, 2 to 6 names, 7 to 12 numbers, 13 and 14 ticks. A fresh
        // vector per file means a failed read leaves the later fields empty.
        std::vector<std::string> texts(15);  // file, language, names, numbers, ticks
        // Names are shown as messages show them, so that each case stays on one line.
        texts[0] = EscapedUtf8(path);
        try {
            // The path's bytes are turned into a QString the way the file system names them.
            const TCase read = ReadCaseFile(QFile::decodeName(QByteArray::fromStdString(path)));
            texts[1] = read.Language == TLanguage::Swedish ? "sv" : "en";
            for (TTableKind kind : AllTableKinds) {
                const std::optional<TCasePick>& pick = read.Pick(kind);
                // Each pick goes to 1 + TableNumber(kind). With the names at 2 to 6, a TableNumber
                // from 1 to 5 lands in them.
                texts[1 + static_cast<std::size_t>(TableNumber(kind))] =
                    pick ? EscapedUtf8(pick->Name.toStdString()) : "";
            }
            const float numbers[] = {read.IndoorTemp, read.MoistureSupplement, read.Length,
                                     read.Width,      read.ConcreteThickness,  read.InsulationThickness};
            for (std::size_t i = 0; i < 6; ++i)
                texts[7 + i] = FormatFloatText(numbers[i], separators.Output).toStdString();
            // The ticks are written as 1 or 0, one of the forms the CSV input accepts.
            texts[13].assign(1, read.HasFloorCovering ? '1' : '0');
            texts[14].assign(1, read.HasVapourBarrier ? '1' : '0');
            // Each file uses the tables of its own language, not --language. A table load failure
            // is a TRunError and is not caught here.
            TBatchCalculator(tables.Rows(read.Language), separators).Calculate(read, outcome);
        } catch (const TCaseFileError& e) {
            // A case's name may be an address typed in the wrong place.
            const std::string message = TServerAddress::WithoutSecrets(e.Message()).toStdString();
            std::fprintf(stderr, "vilo-calc: %s\n", message.c_str());
            // Makes the exit status 1 even though the rows are still written and committed.
            fileError = true;
            outcome.Fail(message);
        }
        allCalculated = allCalculated && outcome.Error.empty();
        // Views into texts, which lives until after Row has written them.
        std::vector<std::string_view> values(texts.begin(), texts.end());
        AppendOutcome(values, outcome);
        writer->Row(values);
    }
}

// Returns the exit status. Errors that stop the run leave as TRunError, after the output has been
// abandoned.
int Run(const TOptions& options, TNumberStyle style, const TClosedStreams& closed)
{
    // Checked before anything is opened, because a held descriptor 1 would swallow the output
    // silently.
    if (options.Output.empty() && closed.Output)
        throw TRunError("standard output is closed");
    // ParseOptions allows no mix of inputs, so the first input decides the mode.
    const bool cases = !options.Inputs.empty() && EndsWithCaseSuffix(options.Inputs.front());
    const bool fromInput = !cases && (options.Inputs.empty() || options.Inputs.front() == "-");
    if (fromInput && closed.Input)
        throw TRunError("standard input is closed");
    std::unique_ptr<TOutput> output;
    try {
        // An output file that cannot be opened becomes a TRunError naming the path.
        output = options.Output.empty() ? std::make_unique<TOutput>(stdout) : std::make_unique<TOutput>(options.Output);
    } catch (const std::exception& e) {
        throw TRunError(e.what());
    }
    // Tables are read only when a case first needs them.
    TTableCache tables(options.Tables, style);
    bool allCalculated = true;
    bool fileError = false;
    try {
        if (cases) {
            RunCases(options, tables, *output, allCalculated, fileError);
        } else {
            const std::string name = options.Inputs.empty() ? "-" : options.Inputs.front();
            // Opened in binary mode, so the reader sees the CR and LF bytes as they are.
            std::FILE* input = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
            if (!input)
                throw TRunError("cannot open '" + EscapedUtf8(name) + "': " + std::strerror(errno));
            const std::string source = name == "-" ? "standard input" : EscapedUtf8(name);
            try {
                allCalculated = RunCsv(input, source, options, tables, *output);
            } catch (...) {
                if (input != stdin)
                    std::fclose(input);
                throw;
            }
            if (input != stdin)
                std::fclose(input);
        }
        // Reached only after every row was written; only then does a file replace its target.
        output->Commit();
    } catch (const std::exception& e) {
        // A file target is left as it was; standard output keeps what it already received.
        output->Abandon();
        throw TRunError(e.what());
    }
    // An unreadable case file takes priority over failed rows.
    if (fileError)
        return 1;
    return allCalculated ? 0 : 2;
}

}  // namespace

// Closed standard streams are held first, before Qt or the tables open any descriptor.
int main(int argc, char** argv)
{
    const TClosedStreams closed = HoldClosedStreams();
    // --help and --version are found before parsing, so they win even beside bad options, but not
    // after "--".
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return PrintWhole(kHelp, closed) ? 0 : 1;
        if (std::strcmp(argv[i], "--version") == 0)
            return PrintWhole((std::string("vilo-calc ") + VILO_VERSION + "\n").c_str(), closed) ? 0 : 1;
    }
    try {
        // Options are parsed before QCoreApplication exists, so usage errors need no Qt setup.
        const TOptions options = ParseOptions(argc, argv);
        QCoreApplication application(argc, argv);
        TAlias::UseProgramNames();
        // Table cells that hold text are read with the decimal point of the user's locale.
        return Run(options, TNumberStyle::FromDecimalPoint(QLocale().decimalPoint()), closed);
    } catch (const std::exception& e) {
        // Never a secret of an address; other messages keep their bytes as they are.
        const QString text = QString::fromUtf8(e.what());
        // When nothing was removed, the original bytes are printed, even if they are not valid
        // UTF-8.
        const QString clean = TServerAddress::WithoutSecrets(text);
        std::fprintf(stderr, "vilo-calc: %s\n", clean == text ? e.what() : qUtf8Printable(clean));
        // Only usage errors get the hint to see --help.
        if (dynamic_cast<const TUsageError*>(&e))
            std::fputs("Try 'vilo-calc --help'.\n", stderr);
        return 1;
    }
}
