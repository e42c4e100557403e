// Small table files made in the test, and a plain second connection to see what
// really reached a file.
#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <memory>

#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>

#include "data/tables/TServerAddress.h"
#include "data/tables/TTable.h"
#include "data/tables/TTableCopy.h"
#include "support/PlainConnection.h"
#include "support/TestHome.h"
#include "support/PostgresCluster.h"

namespace Fixture {

using ViloTest::TPlainConnection;

// Creates a table file: CREATE TABLE <table> (<columns>) and the rows (rowids 1, 2, ...).
inline void MakeTable(const QString& path, const QString& table, const QString& columns,
                      const QList<QVariantList>& rows)
{
    TPlainConnection db(path);
    QVERIFY(db.Exec(QStringLiteral("PRAGMA synchronous=OFF")));  // fixtures need no durability
    QVERIFY(db.Exec(QStringLiteral("BEGIN")));
    QVERIFY(db.Exec(QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(table, columns)));
    for (const QVariantList& row : rows) {
        QStringList marks;
        for (int i = 0; i < row.size(); ++i)
            marks << QStringLiteral("?");
        QVERIFY2(db.Exec(QStringLiteral("INSERT INTO \"%1\" VALUES (%2)").arg(table, marks.join(u',')), row),
                 qPrintable(db.LastError()));
    }
    QVERIFY(db.Exec(QStringLiteral("COMMIT")));
}

// The first column of every row, in rowid order, as text.
inline QStringList Names(const QString& path, const QString& table)
{
    TPlainConnection db(path);
    QStringList names;
    for (const QVariantList& row : db.Rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table)))
        names << row.value(0).toString();
    return names;
}

inline QByteArray FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Every entry under Folder, hidden ones and those in subfolders too: a file with a hash of
// its bytes, anything else with its kind, so that a folder or node left behind shows.
inline QMap<QString, QByteArray> FolderContents(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        contents.insert(QDir(folder).relativeFilePath(path),
                        S_ISREG(status.st_mode) ? FileHash(path) : "mode " + QByteArray::number(status.st_mode, 8));
    }
    return contents;
}

// Points the engine's alias at a fresh temporary world: settings and user data
// directories of their own, nothing shared with the real user.
// A home with an empty tables folder, not yet behind the alias, and the data tests' helpers.
class TWorld : public ViloTest::TTestHome {
public:
    TWorld() : TTestHome(Empty) {}
    // The empty tables folder.
    QString Tables() const { return TablesDir(); }
    // A one-row table File in the directory Native (made when missing; its name need not
    // be UTF-8), the row's name being Marker.
    void MakeMarkedTable(const QByteArray& native, const QString& file, const QString& marker)
    {
        ::mkdir(native.constData(), 0755);
        const QString staging = QDir(Root()).filePath(QStringLiteral("staging.db"));
        MakeTable(staging, QStringLiteral("Floor"), QStringLiteral("Name TEXT, Z REAL, R REAL"), {{marker, 1.0, 2.0}});
        QCOMPARE(::rename(QFile::encodeName(staging).constData(), (native + '/' + QFile::encodeName(file)).constData()),
                 0);
    }
};

// Where a test's tables are: a folder of table files, or a fresh database on the test
// program's PostgreSQL cluster. The same cases run on both through this one fixture.
class TPlace {
public:
    // Tables in World's table folder, or in a new database when Server.
    TPlace(bool Server, const TWorld& World) : FFolder(World.Tables())
    {
        if (Server)
            FUri = ViloTest::TPostgresCluster::Shared().NewDatabase();
    }
    bool Server() const { return !FUri.isEmpty(); }
    QString Uri() const { return FUri; }
    QString Path(const QString& FileName) const { return FFolder + u'/' + FileName; }
    // The alias of World pointed at this place.
    void PointAlias(TWorld& World) const { World.PointAlias(Server() ? FUri : FFolder); }

    // Makes table FileName ("Soil.db": the table "Soil") with the file's column
    // declarations Columns and Rows, stored in this order.
    void Make(const QString& FileName, const QString& Columns, const QList<QVariantList>& Rows) const
    {
        QFile::remove(Path(FileName));
        MakeTable(Path(FileName), FileName.section(u'.', 0, 0), Columns, Rows);
        if (Server())
            TTableCopy::Copy({false, FFolder}, {false, FUri}, true, {FileName});
    }
    // Opens table FileName in Table as the program does.
    void Open(TTable& Table, const QString& FileName) const
    {
        if (Server())
            Table.OpenServer(TServerAddress::Parse(FUri), FileName);
        else
            Table.OpenFile(Path(FileName));
    }
    // What another program is told to open: the file, or "server <URI> <file name>".
    QString Spec(const QString& FileName) const
    {
        return Server() ? QStringLiteral("server %1 %2").arg(FUri, FileName) : Path(FileName);
    }

    // Another program's statement on table FileName: %T stands for the table, %R for
    // its row number column; Values are bound in order.
    bool Exec(const QString& FileName, const QString& Sql, const QVariantList& Values = {}) const
    {
        const QString table = u'"' + FileName.section(u'.', 0, 0) + u'"';
        QString sql = Sql;
        sql.replace(QStringLiteral("%T"), table).replace(QStringLiteral("%R"), RowColumn());
        if (!Server()) {
            TPlainConnection plain(Path(FileName));
            const bool ok = plain.Exec(sql, Values);
            if (!ok)
                qWarning("%s: %s", qPrintable(sql), qPrintable(plain.LastError()));
            return ok;
        }
        return WithServer([&](QSqlDatabase& db) {
            QSqlQuery query(db);
            // The server prepares only queries and row changes, not a change of the table.
            if (!Values.isEmpty())
                query.prepare(sql);
            for (const QVariant& value : Values)
                query.addBindValue(value);
            if (!(Values.isEmpty() ? query.exec(sql) : query.exec())) {
                qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
                return false;
            }
            return true;
        });
    }
    // The stored rows of FileName in their order, each without its row number.
    QList<QVariantList> Stored(const QString& FileName) const
    {
        const QString sql =
            QStringLiteral("SELECT * FROM \"%1\" ORDER BY %2").arg(FileName.section(u'.', 0, 0), RowColumn());
        QList<QVariantList> rows;
        if (!Server()) {
            TPlainConnection plain(Path(FileName));
            return plain.Rows(sql);
        }
        WithServer([&](QSqlDatabase& db) {
            QSqlQuery query(db);
            if (!query.exec(sql))
                qWarning("%s", qPrintable(query.lastError().text()));
            const int skip = query.record().indexOf(RowColumn());
            while (query.next()) {
                QVariantList row;
                for (int i = 0; i < query.record().count(); ++i)
                    if (i != skip)
                        row << query.value(i);
                rows << row;
            }
            return true;
        });
        return rows;
    }
    // The first cell of every stored row, as text.
    QStringList Names(const QString& FileName) const
    {
        QStringList names;
        for (const QVariantList& row : Stored(FileName))
            names << row.value(0).toString();
        return names;
    }
    QString RowColumn() const { return Server() ? QStringLiteral("vilo_row") : QStringLiteral("rowid"); }

private:
    template <class F>
    bool WithServer(F&& Body) const
    {
        const QString connection = QStringLiteral("fixture-server");
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            db.setConnectOptions(TServerAddress::Parse(FUri).ConnectionString());
            if (!db.open())
                qFatal("cannot reach the test database: %s", qPrintable(db.lastError().text()));
            ok = Body(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return ok;
    }

    QString FFolder;
    QString FUri;
};

}  // namespace Fixture
