// The one place where the service calls into calc/, data/ and report/: each request body
// turned into the desktop's own reads, calculation, case files and report, over one
// snapshot of its language's tables. Safe to call from any number of threads at once;
// Report only from the program's main thread (it paints through the report's form).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <utility>

#include "data/TLanguage.h"

class TTablesWatch;
struct TTablesSnapshot;

class TCaseService {
public:
    // Over the tables Tables watches (not owned).
    explicit TCaseService(TTablesWatch& Tables);

    // GET /api/tables: Language's tables as the editor grid shows them (the answer's bytes)
    // and their tag. Throws TApiError 503 when the tables cannot be used now.
    std::pair<QByteArray, QByteArray> Tables(TLanguage Language) const;

    // The tag of Language's tables as they are now (empty while they cannot be used).
    QByteArray Etag(TLanguage Language) const;

    // POST /api/calculate: Body read and calculated as the calculation window does.
    // Throws TApiError 400 for a body that is not a case, 422 for what the window refuses
    // (the error box's text), 503 when the tables cannot be used now. The answer's bytes.
    QByteArray Calculate(const QJsonObject& Body) const;

    // POST /api/case: a case file's bytes read as the desktop opens it (Source names the
    // file in messages), as a calculate body with its details, design settings and the
    // differences against the current tables. Throws TApiError 422 with the desktop's
    // refusal, 503 as Tables.
    QJsonObject ReadCase(const QByteArray& File, const QString& Source) const;

    // POST /api/case/file: the bytes the desktop's Save writes for Body's case. Throws
    // TApiError 400 / 503 as Calculate, 422 for what the window refuses or what a case
    // file cannot hold (naming the member): the service writes nothing its reader refuses.
    QByteArray CaseFile(const QJsonObject& Body) const;

    // POST /api/design: what the design window shows for Body's case and sweep. Throws
    // TApiError 400 / 422 / 503 as Calculate.
    QJsonObject Design(const QJsonObject& Body) const;

    // POST /api/report: the desktop's report of Body's case as a PDF/A-1b document. Throws
    // TApiError 400 / 422 / 503 as CaseFile. Page two, the design's, when Body's design
    // asks for it. Main thread only.
    QByteArray Report(const QJsonObject& Body) const;

private:
    std::shared_ptr<const TTablesSnapshot> Snapshot(TLanguage Language) const;

    TTablesWatch& FTables;
};
