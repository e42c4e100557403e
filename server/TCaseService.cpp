/*
 * Serves the API's case requests. It takes a snapshot of the request language's tables from
 * TTablesWatch and runs the desktop's reads, TBatchCalculator, case-file writer and report form
 * over it. Calculate and Design work over the snapshot's named rows. BuildCase, shared by CaseFile
 * and Report, also moves the thread's own table cursors to each pick and back to the first row.
 * Failures become TApiError with a status and, where it can be found, the request member the
 * failure concerns, found by FieldOf or BodyMemberOf. Report also switches the thread tables'
 * number style and restores it with their first rows through a scope guard.
 */
#include "server/TCaseService.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>

#include "calc/numtext.h"
#include "chart/TChartModule.h"
#include "chart/TDesignChart.h"
#include "chart/TDesignChartData.h"
#include "data/MessageText.h"
#include "data/case/TCaseCaptions.h"
#include "data/case/TCaseFile.h"
#include "data/case/TCaseInputs.h"
#include "data/case/TCasePicks.h"
#include "data/case/TCaseSheet.h"
#include "data/case/TCaseTexts.h"
#include "data/study/TBatchCalculator.h"
#include "data/study/TDesignTexts.h"
#include "data/study/TNamedRows.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableKind.h"
#include "data/tables/TTableSet.h"
#include "data/UnitText.h"
#include "report/TReportPdf.h"
#include "report/TReportRenderer.h"
#include "report/Unit6.h"
#include "report/Unit8.h"
#include "server/TApiError.h"
#include "server/TCaseJson.h"
#include "server/TDesignStudy.h"
#include "server/TJsonText.h"
#include "server/TRequestBody.h"
#include "server/TTablesWatch.h"

namespace {

// Floor leaves the switch and reaches the final return, as would any kind the switch does not
// list.
QString Caption(TLanguage language, TTableKind kind)
{
    const TCaseCaptions& t = CaseCaptions(language);
    switch (kind) {
        case TTableKind::City:
            return t.City;
        case TTableKind::Concrete:
            return t.Concrete;
        case TTableKind::Insulation:
            return t.Insulation;
        case TTableKind::Soil:
            return t.Soil;
        case TTableKind::Floor:
            break;
    }
    return t.FloorConfig;
}

// The result columns in the order of their names, as a JSON object keeps its members.
const std::array<std::size_t, ResultColumnNames.size()>& SortedResultColumns()
{
    // Built once, on first call, from the indices 0, 1, 2 and so on. The comparison is byte-wise,
    // so uppercase names sort before lowercase ones.
    static const auto sorted = [] {
        std::array<std::size_t, ResultColumnNames.size()> order;
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
            return std::string_view(ResultColumnNames[a]) < std::string_view(ResultColumnNames[b]);
        });
        return order;
    }();
    return sorted;
}

QString WarningText(TLanguage language, const std::string& code)
{
    // Tries the codes of indices 0 to 3. An unknown code gives an empty text rather than an error,
    // so the answer still lists the code.
    for (int i = 0; i < 4; ++i)
        if (code == RangeWarningCode(i))
            return RangeWarningText(CaseCaptions(language), static_cast<TRangeWarning>(i));
    return QString();
}

const char* TableKey(TTableKind kind)
{
    // TableNumber counts from one, so subtracting one indexes NameColumnNames.
    return NameColumnNames[static_cast<std::size_t>(TableNumber(kind) - 1)];
}

// The first read of the window's order whose text fails the way Error says: the member
// the error box is about; none when the error came from a table's cell.
std::optional<QString> FieldOf(const TCalculateRequest& request, const TNamedRows& rows, const std::string& error)
{
    // The floor counts as needed only with a floor structure, but a floor name given without one
    // must still exist. The first failing table in AllTableKinds order is returned without
    // checking that Error speaks of it.
    for (TTableKind kind : AllTableKinds) {
        const std::string& name = request.Names[static_cast<std::size_t>(TableNumber(kind) - 1)];
        const bool needed = kind != TTableKind::Floor || request.FloorStructure;
        if ((needed || !name.empty()) && !rows.Find(kind, name))
            return QString::fromLatin1(TableKey(kind));
    }
    // Edit1 .. Edit5, the table reads, Edit16: indices into NumberColumnNames.
    for (std::size_t index : {0, 3, 2, 5, 4, 1}) {
        // The first number that fails decides. If its message equals Error, that input is named.
        // Otherwise the error came from elsewhere and no member is given. A later number is never
        // reached once an earlier one fails.
        try {
            ReadNumber(request.Numbers[index], request.Separator);
        } catch (const std::exception& e) {
            if (e.what() == error)
                return QStringLiteral("inputs.") + QLatin1String(NumberColumnNames[index]);
            return std::nullopt;
        }
    }
    // An error beginning with the critical RH column's name and a colon is put on that member.
    if (error.rfind(std::string(CriticalRHColumnName) + ":", 0) == 0)
        return QString::fromLatin1(CriticalRHColumnName);
    return std::nullopt;
}

// A member a case file cannot hold, as the case-file body names it.
std::optional<QString> BodyMemberOf(const QStringList& fileMember)
{
    // Maps a case-file member path onto the body's names. {"details", "contact", "[2]"} gives
    // "details.contact_lines[2]", and {"picks", x} gives "case." plus x. Any other first part
    // gives no member.
    if (fileMember.value(0) == QLatin1String("details")) {
        QString member =
            QStringLiteral("details.") +
            (fileMember.value(1) == QLatin1String("contact") ? QStringLiteral("contact_lines") : fileMember.value(1));
        if (fileMember.size() > 2 && fileMember[2].startsWith(QLatin1Char('[')))
            member += fileMember[2];
        return member;
    }
    if (fileMember.value(0) == QLatin1String("picks"))
        return QStringLiteral("case.") + fileMember.value(1);
    return std::nullopt;
}

// A case body read, its picks found and its own Calculate done, over one snapshot.
struct TBuiltCase {
    TCalculateRequest Request;
    TCase Case;
    TCaseOutcome Outcome;
};

TBuiltCase BuildCase(const QJsonObject& Body, const TTablesSnapshot& Snapshot)
{
    // The reference keeps pointing into built.Request, which the caller also reads for its
    // separator and numbers.
    TBuiltCase built;
    const TCalculateRequest& request = built.Request =
        ReadCalculateRequest(Body.value(QLatin1String("case")).toObject(), QStringLiteral("case"));
    TCase& c = built.Case;
    c.Language = request.Language;
    // Same order as NumberColumnNames and CalculateBodyOf's array, so a case read back yields the
    // same body. A failing number becomes a 422 on "case.inputs.<name>".
    float* const numbers[] = {&c.IndoorTemp, &c.MoistureSupplement, &c.Length,
                              &c.Width,      &c.ConcreteThickness,  &c.InsulationThickness};
    for (std::size_t i = 0; i < NumberColumnNames.size(); ++i) {
        try {
            *numbers[i] = ReadNumber(request.Numbers[i], request.Separator);
        } catch (const std::exception& e) {
            throw TApiError(422, QString::fromUtf8(e.what()),
                            QStringLiteral("case.inputs.") + QLatin1String(NumberColumnNames[i]));
        }
    }
    c.HasFloorCovering = request.FloorStructure;
    c.HasVapourBarrier = request.VapourBarrier;
    const QJsonValue details = Body.value(QLatin1String("details"));
    // An absent or null details reads as an empty object: empty name and project, and no contact
    // lines.
    if (!details.isUndefined() && !details.isNull() && !details.isObject())
        throw TApiError(400, QStringLiteral("The member 'details' must be an object"), QStringLiteral("details"));
    c.Details = ReadDetails(details.toObject(), QStringLiteral("details"));
    const QJsonValue design = Body.value(QLatin1String("design"));
    // Design stays unset unless an object is given. Its numbers use the case's own separator.
    if (design.isObject())
        c.Design = ReadDesign(design.toObject(), QStringLiteral("design"), request.Separator);
    else if (!design.isUndefined() && !design.isNull())
        throw TApiError(400, QStringLiteral("The member 'design' must be an object or null"), QStringLiteral("design"));

    // The picks as the window holds them: the row of each name, as Save takes the current rows.
    const TTableSet& tables = TTablesWatch::ThreadTables(Snapshot);
    const TNamedRows& rows = Snapshot.Rows;
    // A floor with no name and no floor structure rewinds, so its pick is the table's first row.
    // Any other name must be found both in the snapshot's named rows and by Locate on the
    // language's name field. Locate moves the cursor to the row that CurrentPick then reads. First
    // rewinds afterwards, so the next caller starts from the first row.
    for (TTableKind kind : AllTableKinds) {
        const std::string& name = request.Names[static_cast<std::size_t>(TableNumber(kind) - 1)];
        TTable* table = tables.Table(kind);
        const QString nameField = NameFieldName(request.Language, kind);
        if (name.empty() && kind == TTableKind::Floor && !request.FloorStructure) {
            table->First();
        } else if (!rows.Find(kind, name) || !table->Locate(nameField, QString::fromStdString(name))) {
            // For the floor the message says "floor construction", for other tables their key. The
            // name is escaped and the member prefixed with "case.".
            throw TApiError(422,
                            QStringLiteral("No %1 named '%2' in %3")
                                .arg(kind == TTableKind::Floor ? QStringLiteral("floor construction")
                                                               : QLatin1String(TableKey(kind)),
                                     EscapedText(QString::fromStdString(name)), TableFileName(request.Language, kind)),
                            QStringLiteral("case.") + QLatin1String(TableKey(kind)));
        }
        c.Pick(kind) = CurrentPick(*table, nameField);
        table->First();
    }

    // The results of the case's own Calculate, as the window's boxes would show them.
    TTypedCase texts = TypedCaseOf(request);
    // Unlike Calculate, no typed critical RH is copied into texts here.
    TBatchCalculator(rows, {request.Separator, '.'}).Calculate(texts, built.Outcome);
    const TCaseOutcome& outcome = built.Outcome;
    // Results are kept only on success, so a failed calculation leaves c.Results empty for Report
    // to refuse. The stored order is Results 0 to 5, then 9, then 6 to 8; for example, the seventh
    // stored text is Results[9].
    if (outcome.Error.empty()) {
        const auto text = [&](std::size_t i) { return QString::fromStdString(outcome.Results[i]); };
        TCaseResults results;
        results.Texts = {text(0), text(1), text(2), text(3), text(4), text(5), text(9), text(6), text(7), text(8)};
        results.HasJulyRH = request.FloorStructure;
        c.Results = results;
    }
    // What a case file cannot hold is refused here, not by the reader of the file.
    if (const std::optional<TCaseLimitProblem> problem = CaseLimitProblem(c))
        throw TApiError(422, problem->Message, BodyMemberOf(problem->Member));
    return built;
}

}  // namespace

// Only a reference is kept, so the watch must outlive the service.
TCaseService::TCaseService(TTablesWatch& Tables) : FTables(Tables) {}

std::shared_ptr<const TTablesSnapshot> TCaseService::Snapshot(TLanguage Language) const
{
    // A fault text or a missing snapshot both mean 503, and the message may then be empty. The
    // returned pointer keeps this snapshot alive for the request even if the watch replaces it.
    TTablesState state = FTables.State(Language);
    if (!state.Fault.isEmpty() || !state.Snapshot)
        throw TApiError(503, state.Fault);
    return std::move(state.Snapshot);
}

std::pair<QByteArray, QByteArray> TCaseService::Tables(TLanguage Language) const
{
    const std::shared_ptr<const TTablesSnapshot> snapshot = Snapshot(Language);
    return {snapshot->TablesJson, snapshot->Etag};
}

QByteArray TCaseService::Etag(TLanguage Language) const
{
    const TTablesState state = FTables.State(Language);
    // Empty in the same cases where Snapshot would throw, but this method does not throw.
    return state.Fault.isEmpty() && state.Snapshot ? state.Snapshot->Etag : QByteArray();
}

QByteArray TCaseService::Calculate(const QJsonObject& Body) const
{
    // Read from the whole body, not from a "case" member as CaseFile and Report do.
    const TCalculateRequest request = ReadCalculateRequest(Body);
    const std::shared_ptr<const TTablesSnapshot> snapshot = Snapshot(request.Language);
    const TNamedRows& rows = snapshot->Rows;
    TTypedCase texts = TypedCaseOf(request);
    texts.CriticalRH = request.CriticalRH;
    TCaseOutcome outcome;
    // The window's boxes show their results with a full stop in every language.
    TBatchCalculator(rows, {request.Separator, '.'}).Calculate(texts, outcome);
    if (!outcome.Error.empty())
        throw TApiError(422, QString::fromStdString(outcome.Error), FieldOf(request, rows, outcome.Error));

    // Written straight out: this answer is made for every request, and a JSON object
    // built first costs more than the calculation.
    TJsonText json;
    // The answer is {"results": {...}, "verdict": null or {...}, "warnings": [...]}. Result names
    // follow SortedResultColumns.
    json.BeginObject().Name("results").BeginObject();
    for (const std::size_t i : SortedResultColumns())
        json.Name(ResultColumnNames[i]).Text(outcome.Results[i]);
    json.EndObject().Name("verdict");
    if (outcome.Judgement) {
        const TDesignTexts& designTexts =
            request.Language == TLanguage::Swedish ? SwedishDesignTexts() : EnglishDesignTexts();
        // With no typed critical RH, the sentence names Names[4], escaped, as its source.
        // Otherwise it uses the own-value wording.
        const QString source = request.CriticalRH.empty()
                                   ? designTexts.FromFloor.arg(EscapedText(QString::fromStdString(request.Names[4])))
                                   : designTexts.OwnValue;
        const QString sentence =
            VerdictSentence(designTexts, *outcome.Judgement, source, request.Separator) + QLatin1Char('.');
        json.BeginObject()
            .Name("critical_rh")
            .Text(outcome.CriticalRH)
            .Name("margin")
            .Text(outcome.Margin)
            .Name("text")
            .Text(KeepUnitsTogether(sentence))
            .Name("verdict")
            .Text(outcome.Verdict)
            .EndObject();
    } else {
        json.Null();
    }
    json.Name("warnings").BeginArray();
    // Warnings arrive as space-separated codes. Empty parts are skipped, so an empty string gives
    // an empty array.
    for (const QString& code : QString::fromStdString(outcome.Warnings).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        json.BeginObject()
            .Name("code")
            .Text(code)
            .Name("text")
            .Text(WarningText(request.Language, code.toStdString()))
            .EndObject();
    json.EndArray().EndObject();
    return json.Bytes();
}

QJsonObject TCaseService::ReadCase(const QByteArray& File, const QString& Source) const
{
    TCase read;
    try {
        // Any refusal by ParseCase becomes a 422 carrying its message and no member.
        read = ParseCase(File, Source);
    } catch (const TCaseFileError& e) {
        throw TApiError(422, e.Message());
    }
    // The file's own language chooses the tables, since there is no request language here.
    const std::shared_ptr<const TTablesSnapshot> snapshot = Snapshot(read.Language);
    const TTableSet& tables = TTablesWatch::ThreadTables(*snapshot);
    QJsonArray differences;
    const TCaseTexts& texts = ::CaseTexts(read.Language);
    // One line per pick that differs from the current tables, with numbers written with a point.
    for (const TCaseDifference& difference : ComparePicks(read, tables))
        differences.append(
            CaseDifferenceLine(texts, read.Language, Caption(read.Language, difference.Table), difference, '.'));
    // Built with TCaseJson's writers, so the answer can be posted back as a CaseFile or Report
    // body.
    return {{QStringLiteral("case"), CalculateBodyOf(read)},
            {QStringLiteral("details"), DetailsJsonOf(read.Details)},
            {QStringLiteral("design"), read.Design ? QJsonValue(DesignJsonOf(*read.Design)) : QJsonValue()},
            {QStringLiteral("differences"), differences}};
}

QByteArray TCaseService::CaseFile(const QJsonObject& Body) const
{
    const QJsonValue caseValue = Body.value(QLatin1String("case"));
    if (!caseValue.isObject())
        throw TApiError(400, QStringLiteral("The member 'case' must be an object"), QStringLiteral("case"));
    // Read here only for its language. BuildCase reads the same member again.
    const TCalculateRequest request = ReadCalculateRequest(caseValue.toObject(), QStringLiteral("case"));
    const std::shared_ptr<const TTablesSnapshot> snapshot = Snapshot(request.Language);
    const TBuiltCase built = BuildCase(Body, *snapshot);
    QByteArray json;
    try {
        // Either the write or the read-back failing gives a 422, and no bytes are returned. The
        // read-back uses a fixed source name for its messages.
        json = CaseJson(built.Case);
        // What is handed out as a case file opens as one.
        ParseCase(json, QStringLiteral("case.vilo"));
    } catch (const TCaseFileError& e) {
        throw TApiError(422, e.Message());
    }
    return json;
}

QByteArray TCaseService::Report(const QJsonObject& Body) const
{
    const QJsonValue caseValue = Body.value(QLatin1String("case"));
    if (!caseValue.isObject())
        throw TApiError(400, QStringLiteral("The member 'case' must be an object"), QStringLiteral("case"));
    // Read only to choose the snapshot's language. BuildCase's own read is the one used
    // afterwards.
    const TCalculateRequest first = ReadCalculateRequest(caseValue.toObject(), QStringLiteral("case"));
    const std::shared_ptr<const TTablesSnapshot> snapshot = Snapshot(first.Language);
    // What the desktop's Save would keep is what the report prints: the same reads, refusals and results.
    const TBuiltCase built = BuildCase(Body, *snapshot);
    const TCase& c = built.Case;
    const TCalculateRequest& request = built.Request;
    // Results are missing only when the case's calculation failed. FieldOf's member gets the
    // "case." prefix, so "inputs.width" becomes "case.inputs.width".
    if (!c.Results) {
        // The error the calculation window shows for this case.
        const std::string& error = built.Outcome.Error;
        const std::optional<QString> field = FieldOf(request, snapshot->Rows, error);
        throw TApiError(422, QString::fromStdString(error),
                        field ? std::optional<QString>(QStringLiteral("case.") + *field) : std::nullopt);
    }
    TReportInput input;
    input.HasFloorStructure = c.HasFloorCovering;
    // The thicknesses go in as typed texts (Numbers[5] and Numbers[4]), not as the parsed floats.
    input.InsulationThicknessText = QString::fromStdString(request.Numbers[5]);
    input.ConcreteThicknessText = QString::fromStdString(request.Numbers[4]);
    input.Results = c.Results->Texts;
    input.Name = c.Details.Name;
    input.Project = c.Details.Project;
    input.ContactLines = c.Details.ContactLines;

    // The page writes the date as the request's language and separator do, and the
    // numbers in the request's separator; the process's own locale is left alone.
    const TNumberStyle style{request.Separator};
    // The separator alone chooses the locale: a comma gives Swedish/Sweden, anything else
    // English/United Kingdom, whatever the language.
    const QLocale locale = request.Separator == ',' ? QLocale(QLocale::Swedish, QLocale::Sweden)
                                                    : QLocale(QLocale::English, QLocale::UnitedKingdom);
    const TTableSet& tables = TTablesWatch::ThreadTables(*snapshot);
    // The thread's own tables: their first rows and own style again, however the report ends.
    struct TRestore {
        const TTableSet& Tables;
        ~TRestore()
        {
            for (TTableKind kind : AllTableKinds) {
                Tables.Table(kind)->SetNumberStyle(Tables.NumberStyle());
                try {
                    Tables.Table(kind)->First();
                } catch (...) {  // rows in memory: a move cannot fail, and must not end the program
                }
            }
        }
    } restore{tables};
    // Both pages show the picked rows' numbers as the request types them.
    for (TTableKind kind : AllTableKinds)
        tables.Table(kind)->SetNumberStyle(style);
    // The cursor rests on each picked row, so the DisplayText callback below reads those rows in
    // the request's style.
    for (TTableKind kind : AllTableKinds)
        if (const std::optional<TCasePick>& pick = c.Pick(kind))
            tables.Table(kind)->Locate(NameFieldName(request.Language, kind), pick->Name);
    // The design page, as the design window includes it: the sheet of the case and the chart.
    std::optional<TReportPageTwo> pageTwo;
    std::unique_ptr<TDesignChart> chart;
    // The raw texts from the body are passed again rather than the parsed floats, so the sheet
    // shows the values as typed.
    if (c.Design && c.Design->IncludeInReport) {
        const QJsonObject settings = Body.value(QLatin1String("design")).toObject();
        const auto typed = [&](const char* name) { return settings.value(QLatin1String(name)).toString(); };
        const TServerDesign design = FindServerDesign(request, typed("variable"), typed("from"), typed("to"),
                                                      typed("critical_rh"), snapshot->Rows, tables);
        const TDesignTexts& texts = *design.Texts;
        TCaseInputs inputs;
        const auto number = [&](std::size_t i) { return QString::fromStdString(request.Numbers[i]); };
        inputs.IndoorTemp = number(0);
        inputs.MoistureSupplement = number(1);
        inputs.Length = number(2);
        inputs.Width = number(3);
        inputs.ConcreteThickness = number(4);
        inputs.InsulationThickness = number(5);
        inputs.HasFloorCovering = request.FloorStructure;
        inputs.HasVapourBarrier = request.VapourBarrier;
        TReportPageTwo page;
        // Only the TCaseSheet part of page is assigned here; the heading and chart are set below.
        static_cast<TCaseSheet&>(page) =
            DesignSheet(CaseSheetOf(CaseCaptions(request.Language), inputs, texts.Yes, texts.No, tables), texts,
                        design.Findings.Lines, int(design.Variable), typed("from"), typed("to"), typed("critical_rh"));
        page.Heading = texts.ReportHeading;
        page.InputsHeading = texts.InputsHeading;
        try {
            // A chart that cannot be created is the server's failure, a 500, not the client's.
            chart.reset(TChartModule::CreateChart(nullptr));
        } catch (const std::exception& e) {
            throw TApiError(500, QString::fromUtf8(e.what()));
        }
        TChartData data = DesignChartData(texts, design.Findings, design.Input, int(design.Variable), page.Rows[4].Name,
                                          page.Rows[0].Name, request.Separator);
        data.NumberLocale = locale;
        chart->SetData(data);
        // chart is declared outside this block, so it lives until Report returns.
        page.PaintChart = chart->Snapshot();
        pageTwo = std::move(page);
    }
    std::unique_ptr<TReportForm> form;
    // Swedish gets TForm8, every other language TForm6. Both take the request's number style.
    if (request.Language == TLanguage::Swedish)
        form = std::make_unique<TForm8>(style);
    else
        form = std::make_unique<TForm6>(style);
    // The sources capture locals by reference, and those locals outlive form within this call.
    form->SetInputSource([&input] { return input; });
    form->SetPageTwoSource([&pageTwo] { return pageTwo; });
    try {
        form->Fill();
    } catch (const std::exception& e) {
        // The thicknesses as typed: the client's input.
        throw TApiError(422, QString::fromUtf8(e.what()));
    }
    // The callback reads the located rows of the thread's tables. The date is today's, in the
    // locale's short format.
    const TReportPage prepared = form->QuickRep1.Prepared(
        [&tables](TTableKind table, const QString& column) { return tables.Table(table)->DisplayText(column); },
        locale.toString(QDate::currentDate(), QLocale::ShortFormat));
    return TReportPdf::Document(TReportRenderer(prepared));
}

QJsonObject TCaseService::Design(const QJsonObject& Body) const
{
    // Read from the whole body, as in Calculate. StudyDesign reads the rest of the body itself.
    const TCalculateRequest request = ReadCalculateRequest(Body);
    const std::shared_ptr<const TTablesSnapshot> snapshot = Snapshot(request.Language);
    return StudyDesign(Body, snapshot->Rows, TTablesWatch::ThreadTables(*snapshot));
}
