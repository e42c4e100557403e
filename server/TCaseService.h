// The one place where the service calls into calc/, data/ and report/: the tables of both
// languages kept open and current, and each request body turned into the desktop's own
// reads, calculation, case files and report.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

#include <array>
#include <memory>
#include <optional>

#include "data/tables/TAlias.h"
#include "data/TLanguage.h"

class TNamedRows;
class TTable;

class TCaseService : public QObject {
    Q_OBJECT
public:
    // The tables where Target points; nothing is opened yet.
    explicit TCaseService(TAliasTarget Target, QObject* parent = nullptr);
    ~TCaseService() override;

    // Opens the five tables of both languages and watches them for changes made by other
    // programs. Throws TDatabaseError as the desktop's start-up does.
    void Open();

    // The tag of Language's tables as they are now; it changes with every change of them.
    QByteArray Etag(TLanguage Language);

    // GET /api/tables: every table of Language as the editor grid shows it. Throws
    // TApiError 503 when the tables cannot be reached.
    QJsonObject Tables(TLanguage Language);

    // POST /api/calculate: Body read and calculated as the calculation window does.
    // Throws TApiError 400 for a body that is not a case, 422 for what the window refuses
    // (the error box's text), 503 when the tables cannot be reached.
    // The answer is the JSON document's bytes.
    QByteArray Calculate(const QJsonObject& Body);

    // POST /api/case: a case file's bytes read as the desktop opens it (Source names the
    // file in messages), as a calculate body with its details, design settings and the
    // differences against the current tables. Throws TApiError 422 with the desktop's
    // refusal, 503 as Tables.
    QJsonObject ReadCase(const QByteArray& File, const QString& Source);

    // POST /api/case/file: the bytes the desktop's Save writes for Body's case. Throws
    // TApiError 400 / 422 / 503 as Calculate.
    QByteArray CaseFile(const QJsonObject& Body);

    // POST /api/design: what the design window shows for Body's case and sweep. Throws
    // TApiError 400 / 422 / 503 as Calculate.
    QJsonObject Design(const QJsonObject& Body);

    // POST /api/report: the desktop's report of Body's case as a PDF/A-1b document. Throws
    // TApiError 400 / 422 / 503 as CaseFile. Page two, the design's, when Body's
    // design asks for it.
    QByteArray Report(const QJsonObject& Body);

    // Checks that the tables can be reached (at most once a second for a server's
    // tables); throws TApiError 503 with the reason when they cannot.
    void RequireReachable();

signals:
    // The tags of Language's tables changed.
    void TablesChanged(TLanguage Language);

private:
    struct TLanguageTables;
    TLanguageTables& Of(TLanguage Language);
    const TNamedRows& Rows(TLanguage Language);
    void Recompute(TLanguage Language);
    void OpenLanguage(TLanguage Language);

    TAliasTarget FTarget;
    std::array<std::unique_ptr<TLanguageTables>, 2> FLanguages;
    qint64 FLastCheckMs = -1;
    QString FUnreachable;  // why the tables could not be reached at the last check
};
