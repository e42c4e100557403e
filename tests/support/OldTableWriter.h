// Table files of the old engine's format made in the tests with the old-format library's
// own writer (pxlib), with texts in the code page asked for: nothing of another program
// is read or copied.
#pragma once

// The library's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdio>
#include <cstring>
#include <vector>

#include "data/oldformat/CodePageText.h"
#include "data/tables/TTableSeed.h"
#include "support/PlainConnection.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>

namespace ViloTest {

struct TOldColumn {
    QString Name;
    int Type = pxfAlpha;
    int Length = 0;  // 0: the type's own length
    int Decimals = 0;
};

struct TOldFile {
    QList<TOldColumn> Columns;
    QList<QVariantList> Rows;  // an invalid QVariant leaves the field empty
    int CodePage = 1252;
    QByteArray Password;  // empty: the file is not protected
    int BlockKiB = 2;
    QString MemoPath;  // the memo file, for memo and binary values too long for the record
};

inline int OldTypeLength(int type)
{
    switch (type) {
        case pxfAlpha:
            return 20;
        case pxfShort:
            return 2;
        case pxfLogical:
            return 1;
        case pxfCurrency:
        case pxfNumber:
        case pxfTimestamp:
            return 8;
        case pxfBCD:
            return 17;
        case pxfMemoBLOb:
        case pxfBLOb:
        case pxfFmtMemoBLOb:
        case pxfOLE:
        case pxfGraphic:
            return 11;
        case pxfBytes:
            return 6;
        default:
            return 4;
    }
}

// Bytes of Text in CodePage, NUL-terminated for the writer.
inline QByteArray OldBytes(const QString& text, int codePage)
{
    const std::optional<QByteArray> bytes = ToCodePage(text, codePage);
    if (!bytes)
        qFatal("'%s' has no bytes in code page %d", qPrintable(text), codePage);
    return *bytes;
}

// Writes Spec to Path (and its memo file); false when the writer refuses.
inline bool WriteOldTable(const QString& Path, const TOldFile& Spec)
{
    QFile::remove(Path);
    pxdoc_t* doc = PX_new();
    const int count = int(Spec.Columns.size());
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * count, "test fields"));
    std::vector<int> lengths;
    int recordSize = 0;
    for (int i = 0; i < count; ++i) {
        const TOldColumn& column = Spec.Columns[i];
        fields[i].px_fname = PX_strdup(doc, OldBytes(column.Name, Spec.CodePage).constData());
        fields[i].px_ftype = char(column.Type);
        fields[i].px_flen = column.Length > 0 ? column.Length : OldTypeLength(column.Type);
        fields[i].px_fdc = column.Decimals;
        lengths.push_back(fields[i].px_flen);
        recordSize += fields[i].px_flen;
    }
    if (PX_create_file(doc, fields, count, QFile::encodeName(Path).constData(), pxfFileTypNonIndexDB) < 0)
        return false;
    doc->px_head->px_doscodepage = Spec.CodePage;
    doc->px_head->px_maxtablesize = Spec.BlockKiB;
    if (!Spec.Password.isEmpty() && PX_set_parameter(doc, "password", Spec.Password.constData()) < 0)
        return false;
    if (!Spec.MemoPath.isEmpty()) {
        QFile::remove(Spec.MemoPath);
        if (PX_set_blob_file(doc, QFile::encodeName(Spec.MemoPath).constData()) < 0)
            return false;
    }
    std::vector<char> record(std::size_t(recordSize), 0);
    for (const QVariantList& row : Spec.Rows) {
        std::fill(record.begin(), record.end(), 0);
        char* at = record.data();
        for (int i = 0; i < count; ++i) {
            const QVariant value = row.value(i);
            const int type = Spec.Columns[i].Type;
            // A NULL cell (a floor without a critical RH) is an empty field.
            if (value.isValid() && !value.isNull()) {
                switch (type) {
                    case pxfAlpha: {
                        QByteArray bytes = OldBytes(value.toString(), Spec.CodePage);
                        PX_put_data_alpha(doc, at, lengths[i], bytes.data());
                        break;
                    }
                    case pxfDate:
                        PX_put_data_long(doc, at, 4, int(value.toDate().toJulianDay() - 1721425));
                        break;
                    case pxfTime:
                        PX_put_data_long(doc, at, 4, value.toTime().msecsSinceStartOfDay());
                        break;
                    case pxfTimestamp: {
                        const QDateTime stamp = value.toDateTime();
                        const double days = double(stamp.date().toJulianDay() - 1721425);
                        PX_put_data_double(doc, at, 8, days * 86400000.0 + stamp.time().msecsSinceStartOfDay());
                        break;
                    }
                    case pxfShort:
                        PX_put_data_short(doc, at, 2, short(value.toInt()));
                        break;
                    case pxfLong:
                    case pxfAutoInc:
                        PX_put_data_long(doc, at, 4, value.toInt());
                        break;
                    case pxfCurrency:
                    case pxfNumber:
                        PX_put_data_double(doc, at, 8, value.toDouble());
                        break;
                    case pxfLogical:
                        PX_put_data_byte(doc, at, 1, value.toBool() ? 1 : 0);
                        break;
                    case pxfBCD: {
                        QByteArray digits = value.toString().toLatin1();
                        PX_put_data_bcd(doc, at, Spec.Columns[i].Decimals, digits.data());
                        break;
                    }
                    case pxfBytes: {
                        QByteArray bytes = value.toByteArray().leftJustified(lengths[i], '\0', true);
                        PX_put_data_bytes(doc, at, lengths[i], bytes.data());
                        break;
                    }
                    default: {  // memo and binary kinds
                        QByteArray bytes = value.typeId() == QMetaType::QString
                                               ? OldBytes(value.toString(), Spec.CodePage)
                                               : value.toByteArray();
                        PX_put_data_blob(doc, at, lengths[i], bytes.data(), int(bytes.size()));
                        break;
                    }
                }
            }
            at += lengths[i];
        }
        if (PX_put_record(doc, record.data()) < 0)
            return false;
    }
    PX_close(doc);
    PX_delete(doc);
    return true;
}

// The default tables' columns and rows (as seeding writes them).
struct TDefaultRows {
    QStringList Names;
    QList<QVariantList> Rows;
};

// The default tables' columns and rows (as seeding writes them), by file name; seeded
// once per test program.
inline QMap<QString, TDefaultRows> DefaultTableRows()
{
    static const QMap<QString, TDefaultRows> tables = [] {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("tables"));
        TTableSeed::Seed(folder);
        QMap<QString, TDefaultRows> read;
        for (const QString& name : TTableSeed::FileNames()) {
            TPlainConnection db(QDir(folder).filePath(name));
            TDefaultRows table;
            for (const QVariantList& column : db.Rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(db.TableName())))
                table.Names << column.value(1).toString();
            table.Rows = db.Rows();
            read.insert(name, table);
        }
        return read;
    }();
    return tables;
}

// Three code pages over the ten tables, each table in one that has all its letters
// (437 lacks the superscript three and the en dash, 850 the en dash).
inline int ThreeCodePages(const QString& table)
{
    if (table.startsWith(QLatin1String("INSULAT")))
        return 1252;
    if (table.startsWith(QLatin1String("Concrete")) || table == QLatin1String("CityEng.DB"))
        return 850;
    return 437;
}

// The ten default tables as old-format files in Folder: the name column as alpha, the
// numbers as number fields, texts in the code page CodePage gives each table; FileName
// gives each table's file name (its letter case). False when the writer refuses one.
inline bool WriteOldDefaultTables(const QString& Folder, const std::function<int(const QString&)>& CodePage,
                                  const std::function<QString(const QString&)>& FileName = {})
{
    const QMap<QString, TDefaultRows> tables = DefaultTableRows();
    for (const QString& name : TTableSeed::FileNames()) {
        const TDefaultRows& table = tables[name];
        TOldFile file;
        file.CodePage = CodePage(name);
        for (int c = 0; c < table.Names.size(); ++c)
            file.Columns << TOldColumn{table.Names[c], c == 0 ? pxfAlpha : pxfNumber, c == 0 ? 60 : 0};
        file.Rows = table.Rows;
        if (!WriteOldTable(QDir(Folder).filePath(FileName ? FileName(name) : name), file))
            return false;
    }
    return true;
}

}  // namespace ViloTest
