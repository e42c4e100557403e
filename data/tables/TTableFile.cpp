/*
 * Writes one table held in memory into a new SQLite file at Path. Write opens Path through its own
 * Qt connection and creates the table named by FileName up to its first dot. It inserts every row
 * with its row id in one transaction and throws TDatabaseError with SQLite's failure text if any
 * step fails. FileType turns server column types back into file declarations.
 */
#include "data/tables/TTableFile.h"

#include "data/tables/SqlName.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TStoreError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// A file's declaration for a column of the server's type Type.
QString FileType(const QString& Type)
{
    if (Type == QLatin1String("bigint"))
        return QStringLiteral("INTEGER");
    if (Type == QLatin1String("double precision"))
        return QStringLiteral("REAL");
    if (Type == QLatin1String("bytea"))
        return QStringLiteral("BLOB");
    if (Type == QLatin1String("boolean"))
        return QStringLiteral("BOOLEAN");
    if (Type == QLatin1String("text"))
        return QStringLiteral("TEXT");
    // e.g. "VARCHAR(20)" read from a file is written back as it was.
    return Type;  // a file's own declaration
}

}  // namespace

void TTableFile::Write(const QString& Path, const QString& FileName, const TTableStore::TContents& Contents)
{
    // A connection name unique to each call keeps concurrent writes from sharing a Qt connection.
    const QString connection = QStringLiteral("vilo-write-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        // db and query end with this block, before removeDatabase, which Qt expects of a
        // connection no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(Path);
        if (!db.open()) {
            failure = SqliteFailureText(db, db.lastError());
        } else {
            const TTableStore::TContents& c = Contents;
            QStringList columns;
            QStringList names;
            QStringList marks{QStringLiteral("?")};
            for (int i = 0; i < c.Names.size(); ++i) {
                columns << QuotedSqlName(c.Names[i]) + u' ' + FileType(c.Types.value(i)) +
                               (i == c.KeyColumn ? QStringLiteral(" PRIMARY KEY") : QString());
                names << QuotedSqlName(c.Names[i]);
                marks << QStringLiteral("?");
            }
            QSqlQuery query(db);
            const QString sqlName = QuotedSqlName(FileName.section(u'.', 0, 0));
            // Each step runs only if the one before succeeded, and the first failure's lastError
            // is reported.
            bool ok = query.exec(QStringLiteral("PRAGMA synchronous=FULL")) && query.exec(QStringLiteral("BEGIN")) &&
                      query.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(sqlName, columns.join(u',')));
            // rowid is given explicitly from RowId, so each row keeps the id it had in its source.
            ok = ok && query.prepare(QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3)")
                                         .arg(sqlName, names.join(u','), marks.join(u',')));
            for (int r = 0; ok && r < c.Rows.size(); ++r) {
                query.bindValue(0, c.Rows[r].RowId);
                for (int i = 0; i < c.Rows[r].Values.size(); ++i)
                    query.bindValue(i + 1, c.Rows[r].Values[i]);
                ok = query.exec();
            }
            ok = ok && query.exec(QStringLiteral("COMMIT"));
            if (!ok)
                failure = SqliteFailureText(db, query.lastError());
            // finish and close release the file before the connection is removed.
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        throw TDatabaseError(failure);
}
