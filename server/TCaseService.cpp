#include "server/TCaseService.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <string_view>

#include "calc/numtext.h"
#include "chart/TChartModule.h"
#include "chart/TDesignChart.h"
#include "chart/TDesignChartData.h"
#include "data/MessageText.h"
#include "data/study/TBatchCalculator.h"
#include "data/case/TCaseCaptions.h"
#include "data/case/TCaseFile.h"
#include "data/case/TCaseInputs.h"
#include "data/case/TCaseSheet.h"
#include "data/case/TCasePicks.h"
#include "data/case/TCaseTexts.h"
#include "data/tables/TDatabaseError.h"
#include "data/study/TDesignTexts.h"
#include "data/tables/TFolderChange.h"
#include "data/study/TNamedRows.h"
#include "data/tables/TPostgresConnection.h"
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

namespace {

// How often a server's tables are asked whether they can still be reached.
constexpr qint64 kReachCheckMs = 1000;

std::size_t IndexOf(TLanguage language)
{
    return language == TLanguage::Swedish ? 1 : 0;
}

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
    for (int i = 0; i < 4; ++i)
        if (code == RangeWarningCode(i))
            return RangeWarningText(CaseCaptions(language), static_cast<TRangeWarning>(i));
    return QString();
}

QJsonObject TableJson(TLanguage language, TTableKind kind, const TTable& table)
{
    QJsonArray columns;
    for (const QString& name : table.FieldNames())
        columns.append(name);
    QJsonArray rows;
    const int count = table.RecordCount();
    const int fields = table.FieldCount();
    for (int row = 0; row < count; ++row) {
        QJsonArray cells;
        for (int position = 0; position < fields; ++position)
            cells.append(table.CellText(row, position));
        rows.append(cells);
    }
    QString name = TableFileName(language, kind);
    name.truncate(name.lastIndexOf(QLatin1Char('.')));
    return {{QStringLiteral("table"), name},
            {QStringLiteral("caption"), Caption(language, kind)},
            {QStringLiteral("columns"), columns},
            {QStringLiteral("rows"), rows}};
}

const char* TableKey(TTableKind kind)
{
    return NameColumnNames[static_cast<std::size_t>(TableNumber(kind) - 1)];
}

// The first read of the window's order whose text fails the way Error says: the member
// the error box is about; none when the error came from a table's cell.
std::optional<QString> FieldOf(const TCalculateRequest& request, const TNamedRows& rows, const std::string& error)
{
    for (TTableKind kind : AllTableKinds) {
        const std::string& name = request.Names[static_cast<std::size_t>(TableNumber(kind) - 1)];
        const bool needed = kind != TTableKind::Floor || request.FloorStructure;
        if ((needed || !name.empty()) && !rows.Find(kind, name))
            return QString::fromLatin1(TableKey(kind));
    }
    // Edit1 .. Edit5, the table reads, Edit16: indices into NumberColumnNames.
    for (std::size_t index : {0, 3, 2, 5, 4, 1}) {
        try {
            ReadNumber(request.Numbers[index], request.Separator);
        } catch (const std::exception& e) {
            if (e.what() == error)
                return QStringLiteral("inputs.") + QLatin1String(NumberColumnNames[index]);
            return std::nullopt;
        }
    }
    if (error.rfind(std::string(CriticalRHColumnName) + ":", 0) == 0)
        return QString::fromLatin1(CriticalRHColumnName);
    return std::nullopt;
}

}  // namespace

struct TCaseService::TLanguageTables {
    // The tables answer with a full stop; each request names its own separator.
    explicit TLanguageTables(TLanguage Language) : Set(Language, TNumberStyle{'.'}) {}
    TTableSet Set;
    QJsonObject Json;
    QByteArray Etag;
    std::optional<TNamedRows> Rows;
    bool Queued = false;
};

TCaseService::TCaseService(TAliasTarget Target, QObject* parent) : QObject(parent), FTarget(std::move(Target)) {}

TCaseService::~TCaseService() = default;

void TCaseService::Open()
{
    // A change of the folder that was cut short is completed or undone first, as the desktop does.
    if (!FTarget.Server)
        TFolderChange::Recover(FTarget.Directory);
    OpenLanguage(TLanguage::English);
    OpenLanguage(TLanguage::Swedish);
}

void TCaseService::OpenLanguage(TLanguage Language)
{
    auto tables = std::make_unique<TLanguageTables>(Language);
    for (TTableKind kind : AllTableKinds) {
        TTable* table = tables->Set.Table(kind);
        const QString fileName = TableFileName(Language, kind);
        if (FTarget.Server)
            table->OpenServer(*FTarget.Server, fileName);
        else
            table->OpenNativeFile(FTarget.Directory + '/' + fileName.toLatin1());
        // Another program's change reaches the table as a fresh read: tags and rows follow.
        const auto changed = [this, Language] {
            TLanguageTables& t = Of(Language);
            if (t.Queued)
                return;
            t.Queued = true;
            QTimer::singleShot(0, this, [this, Language] { Recompute(Language); });
        };
        connect(table, &TTable::Reset, this, changed);
        connect(table, &TTable::RowsChanged, this, changed);
        connect(table, &TTable::LayoutChanged, this, changed);
    }
    FLanguages[IndexOf(Language)] = std::move(tables);
    Recompute(Language);
}

TCaseService::TLanguageTables& TCaseService::Of(TLanguage Language)
{
    return *FLanguages[IndexOf(Language)];
}

void TCaseService::Recompute(TLanguage Language)
{
    TLanguageTables& t = Of(Language);
    t.Queued = false;
    QJsonObject tables;
    for (TTableKind kind : AllTableKinds)
        tables.insert(QLatin1String(TableKey(kind)), TableJson(Language, kind, *t.Set.Table(kind)));
    const QByteArray etag =
        QCryptographicHash::hash(QJsonDocument(tables).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    t.Json = tables;
    if (etag == t.Etag)
        return;
    t.Etag = etag;
    // The rows calculated with are read again on the next calculation.
    t.Rows.reset();
    emit TablesChanged(Language);
}

const TNamedRows& TCaseService::Rows(TLanguage Language)
{
    TLanguageTables& t = Of(Language);
    if (!t.Rows) {
        try {
            t.Rows = TNamedRows::Load(FTarget, Language, t.Set.NumberStyle().DecimalSeparator);
        } catch (const TDatabaseError& e) {
            throw TApiError(503, QString::fromUtf8(e.what()));
        }
    }
    return *t.Rows;
}

void TCaseService::RequireReachable()
{
    if (!FTarget.Server)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (FUnreachable.isEmpty() && FLastCheckMs >= 0 && now - FLastCheckMs < kReachCheckMs)
        return;
    FLastCheckMs = now;
    FUnreachable.clear();
    try {
        const std::shared_ptr<TPostgresConnection> connection = TPostgresConnection::Open(*FTarget.Server);
        bool answered = false;
        if (!connection->Lost()) {
            const TPostgresConnection::TWait wait(*connection);
            QSqlQuery query(connection->Database());
            answered = query.exec(QStringLiteral("SELECT 1"));
            if (!answered)
                connection->MarkLost();
        }
        // Opened again, the tables read themselves anew (their stores hear of it).
        if (!answered && !connection->Reconnect())
            FUnreachable = QStringLiteral("The tables cannot be reached: the database server %1 does not answer")
                               .arg(connection->ServerText());
    } catch (const std::exception& e) {
        FUnreachable = QStringLiteral("The tables cannot be reached: %1").arg(QString::fromUtf8(e.what()));
    }
    if (!FUnreachable.isEmpty())
        throw TApiError(503, FUnreachable);
}

QByteArray TCaseService::Etag(TLanguage Language)
{
    return Of(Language).Etag;
}

QJsonObject TCaseService::Tables(TLanguage Language)
{
    RequireReachable();
    const TLanguageTables& t = Of(Language);
    return {{QStringLiteral("language"), LanguageCode(Language)},
            {QStringLiteral("etag"), QString::fromLatin1(t.Etag)},
            {QStringLiteral("tables"), t.Json}};
}

QByteArray TCaseService::Calculate(const QJsonObject& Body)
{
    const TCalculateRequest request = ReadCalculateRequest(Body);
    RequireReachable();
    const TNamedRows& rows = Rows(request.Language);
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
    json.BeginObject().Name("results").BeginObject();
    for (const std::size_t i : SortedResultColumns())
        json.Name(ResultColumnNames[i]).Text(outcome.Results[i]);
    json.EndObject().Name("verdict");
    if (outcome.Judgement) {
        const TDesignTexts& designTexts =
            request.Language == TLanguage::Swedish ? SwedishDesignTexts() : EnglishDesignTexts();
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

QJsonObject TCaseService::ReadCase(const QByteArray& File, const QString& Source)
{
    TCase read;
    try {
        read = ParseCase(File, Source);
    } catch (const TCaseFileError& e) {
        throw TApiError(422, e.Message());
    }
    RequireReachable();
    const TTableSet& tables = Of(read.Language).Set;
    QJsonArray differences;
    const TCaseTexts& texts = ::CaseTexts(read.Language);
    for (const TCaseDifference& difference : ComparePicks(read, tables))
        differences.append(
            CaseDifferenceLine(texts, read.Language, Caption(read.Language, difference.Table), difference, '.'));
    return {{QStringLiteral("case"), CalculateBodyOf(read)},
            {QStringLiteral("details"), DetailsJsonOf(read.Details)},
            {QStringLiteral("design"), read.Design ? QJsonValue(DesignJsonOf(*read.Design)) : QJsonValue()},
            {QStringLiteral("differences"), differences}};
}

QByteArray TCaseService::CaseFile(const QJsonObject& Body)
{
    const QJsonValue caseValue = Body.value(QLatin1String("case"));
    if (!caseValue.isObject())
        throw TApiError(400, QStringLiteral("The member 'case' must be an object"), QStringLiteral("case"));
    const TCalculateRequest request = ReadCalculateRequest(caseValue.toObject(), QStringLiteral("case"));
    TCase c;
    c.Language = request.Language;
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
    if (!details.isUndefined() && !details.isNull() && !details.isObject())
        throw TApiError(400, QStringLiteral("The member 'details' must be an object"), QStringLiteral("details"));
    c.Details = ReadDetails(details.toObject(), QStringLiteral("details"));
    const QJsonValue design = Body.value(QLatin1String("design"));
    if (design.isObject())
        c.Design = ReadDesign(design.toObject(), QStringLiteral("design"), request.Separator);
    else if (!design.isUndefined() && !design.isNull())
        throw TApiError(400, QStringLiteral("The member 'design' must be an object or null"), QStringLiteral("design"));

    RequireReachable();
    // The picks as the window holds them: the row of each name, as Save takes the current rows.
    const TTableSet& tables = Of(request.Language).Set;
    const TNamedRows& rows = Rows(request.Language);
    for (TTableKind kind : AllTableKinds) {
        const std::string& name = request.Names[static_cast<std::size_t>(TableNumber(kind) - 1)];
        TTable* table = tables.Table(kind);
        const QString nameField = NameFieldName(request.Language, kind);
        if (name.empty() && kind == TTableKind::Floor && !request.FloorStructure) {
            table->First();
        } else if (!rows.Find(kind, name) || !table->Locate(nameField, QString::fromStdString(name))) {
            throw TApiError(422,
                            QStringLiteral("No %1 named '%2' in %3")
                                .arg(kind == TTableKind::Floor ? QStringLiteral("floor construction")
                                                               : QLatin1String(TableKey(kind)),
                                     EscapedText(QString::fromStdString(name)), TableFileName(request.Language, kind)),
                            QLatin1String(TableKey(kind)));
        }
        c.Pick(kind) = CurrentPick(*table, nameField);
        table->First();
    }

    // The results of the case's own Calculate, as the window's boxes would show them.
    TTypedCase texts = TypedCaseOf(request);
    TCaseOutcome outcome;
    TBatchCalculator(rows, {request.Separator, '.'}).Calculate(texts, outcome);
    if (outcome.Error.empty()) {
        const auto text = [&](std::size_t i) { return QString::fromStdString(outcome.Results[i]); };
        TCaseResults results;
        results.Texts = {text(0), text(1), text(2), text(3), text(4), text(5), text(9), text(6), text(7), text(8)};
        results.HasJulyRH = request.FloorStructure;
        c.Results = results;
    }
    try {
        return CaseJson(c);
    } catch (const TCaseFileError& e) {
        throw TApiError(422, e.Message());
    }
}

QByteArray TCaseService::Report(const QJsonObject& Body)
{
    // What the desktop's Save would keep is what the report prints: the same reads, refusals and results.
    const TCase c = ParseCase(CaseFile(Body), QStringLiteral("case.vilo"));
    const QJsonObject caseBody = Body.value(QLatin1String("case")).toObject();
    const TCalculateRequest request = ReadCalculateRequest(caseBody, QStringLiteral("case"));
    if (!c.Results) {
        // The error the calculation window shows for this case.
        Calculate(caseBody);
        throw TApiError(422, QStringLiteral("The case cannot be calculated"));
    }
    TReportInput input;
    input.HasFloorStructure = c.HasFloorCovering;
    input.InsulationThicknessText = QString::fromStdString(request.Numbers[5]);
    input.ConcreteThicknessText = QString::fromStdString(request.Numbers[4]);
    input.Results = c.Results->Texts;
    input.Name = c.Details.Name;
    input.Project = c.Details.Project;
    input.ContactLines = c.Details.ContactLines;

    // The page writes the date as the user's locale does, and the numbers in the request's separator.
    const TNumberStyle style{request.Separator};
    const TTableSet& tables = Of(request.Language).Set;
    // The tables' first rows, their own style and the locale again, however the report ends.
    struct TRestore {
        const TTableSet& Tables;
        QLocale Before;
        ~TRestore()
        {
            for (TTableKind kind : AllTableKinds) {
                Tables.Table(kind)->SetNumberStyle(Tables.NumberStyle());
                try {
                    Tables.Table(kind)->First();
                } catch (...) {  // a table that cannot move is refused by the next request
                }
            }
            QLocale::setDefault(Before);
        }
    } restore{tables, QLocale()};
    // Both pages show the picked rows' numbers as the request types them.
    for (TTableKind kind : AllTableKinds)
        tables.Table(kind)->SetNumberStyle(style);
    QLocale::setDefault(request.Separator == ',' ? QLocale(QLocale::Swedish, QLocale::Sweden)
                                                 : QLocale(QLocale::English, QLocale::UnitedKingdom));
    for (TTableKind kind : AllTableKinds)
        if (const std::optional<TCasePick>& pick = c.Pick(kind))
            tables.Table(kind)->Locate(NameFieldName(request.Language, kind), pick->Name);
    // The design page, as the design window includes it: the sheet of the case and the chart.
    std::optional<TReportPageTwo> pageTwo;
    std::unique_ptr<TDesignChart> chart;
    if (c.Design && c.Design->IncludeInReport) {
        const QJsonObject settings = Body.value(QLatin1String("design")).toObject();
        const auto typed = [&](const char* name) { return settings.value(QLatin1String(name)).toString(); };
        const TServerDesign design = FindServerDesign(request, typed("variable"), typed("from"), typed("to"),
                                                      typed("critical_rh"), Rows(request.Language), tables);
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
        static_cast<TCaseSheet&>(page) =
            DesignSheet(CaseSheetOf(CaseCaptions(request.Language), inputs, texts.Yes, texts.No, tables), texts,
                        design.Findings.Lines, int(design.Variable), typed("from"), typed("to"), typed("critical_rh"));
        page.Heading = texts.ReportHeading;
        page.InputsHeading = texts.InputsHeading;
        try {
            chart.reset(TChartModule::CreateChart(nullptr));
        } catch (const std::exception& e) {
            throw TApiError(500, QString::fromUtf8(e.what()));
        }
        chart->SetData(DesignChartData(texts, design.Findings, design.Input, int(design.Variable), page.Rows[4].Name,
                                       page.Rows[0].Name, request.Separator));
        page.PaintChart = chart->Snapshot();
        pageTwo = std::move(page);
    }
    QByteArray pdf;
    try {
        std::unique_ptr<TReportForm> form;
        if (request.Language == TLanguage::Swedish)
            form = std::make_unique<TForm8>(style);
        else
            form = std::make_unique<TForm6>(style);
        form->SetInputSource([&input] { return input; });
        form->SetTableSource(
            [&tables](TTableKind table, const QString& column) { return tables.Table(table)->DisplayText(column); });
        form->SetPageTwoSource([&pageTwo] { return pageTwo; });
        form->Fill();
        const TReportRenderer renderer(form->Prepared());
        pdf = TReportPdf::Document(renderer);
    } catch (const std::exception& e) {
        throw TApiError(422, QString::fromUtf8(e.what()));
    }
    return pdf;
}

QJsonObject TCaseService::Design(const QJsonObject& Body)
{
    const TCalculateRequest request = ReadCalculateRequest(Body);
    RequireReachable();
    return StudyDesign(Body, Rows(request.Language), Of(request.Language).Set);
}
