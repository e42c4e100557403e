#include "data/tables/TTableSeed.h"

#include "data/MessageText.h"
#include "data/tables/TDatabaseError.h"
#include "data/TFileWriter.h"
#include "data/tables/TFolderLock.h"
#include "data/tables/TTableFile.h"
#include "data/tables/TTableKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <sys/stat.h>

namespace {

// One CSV record: fields separated by commas, double quotes around a field that
// holds commas, a doubled quote inside quotes.
QStringList SplitCsvLine(const QString& line, const QString& source, int lineNumber)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    if (quoted)
        throw TDatabaseError(
            QStringLiteral("Default table %1, line %2: unterminated quote").arg(source).arg(lineNumber));
    fields << field;
    return fields;
}

struct TDefaultTable {
    QStringList Columns;
    QVector<QVector<QVariant>> Rows;  // the name as text, every other cell a number or NULL
};

// Reads a default table from the resource: '#' lines are comments (sources), the first
// other line names the columns, each further line is a row; an empty cell stays empty.
TDefaultTable ReadDefaultTable(const QString& fileName)
{
    const QString resource = QStringLiteral(":/tables/%1.csv").arg(QFileInfo(fileName).completeBaseName());
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw TDatabaseError(QStringLiteral("Default table %1 is missing from the program").arg(resource));
    TDefaultTable table;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = SplitCsvLine(line, resource, lineNumber);
        if (table.Columns.isEmpty()) {
            table.Columns = fields;
        } else if (fields.size() != table.Columns.size()) {
            throw TDatabaseError(QStringLiteral("Default table %1, line %2: %3 fields where %4 columns are named")
                                     .arg(resource)
                                     .arg(lineNumber)
                                     .arg(fields.size())
                                     .arg(table.Columns.size()));
        } else {
            QVector<QVariant> row;
            row << fields[0];
            for (int c = 1; c < fields.size(); ++c) {
                // An empty cell is a value that does not apply (no floor, no critical RH).
                if (fields[c].trimmed().isEmpty()) {
                    row << QVariant(QMetaType::fromType<double>());
                    continue;
                }
                bool isNumber = false;
                const double value = fields[c].trimmed().toDouble(&isNumber);  // C-locale digits in the file
                if (!isNumber)
                    throw TDatabaseError(QStringLiteral("Default table %1, line %2: '%3' is not a number")
                                             .arg(resource)
                                             .arg(lineNumber)
                                             .arg(fields[c]));
                row << value;
            }
            table.Rows << row;
        }
    }
    return table;
}

// Writes one table file: the name column as TEXT, every other column REAL, rows spaced
// out in rowid so that rows inserted later fit between their neighbours.
void WriteDefaultTable(const QString& path, const QString& fileName)
{
    const TDefaultTable table = ReadDefaultTable(fileName);
    TTableStore::TContents contents;
    contents.Names = table.Columns;
    for (int i = 0; i < table.Columns.size(); ++i) {
        contents.Types << (i == 0 ? QStringLiteral("TEXT") : QStringLiteral("REAL"));
        contents.Numeric << (i != 0);
    }
    for (int r = 0; r < table.Rows.size(); ++r)
        contents.Rows << RowProtocol::TStoredRow{static_cast<qint64>(r + 1) * 1024, table.Rows[r]};
    try {
        TTableFile::Write(path, fileName, contents);
    } catch (const TDatabaseError& error) {
        throw TDatabaseError(QStringLiteral("table '%1' cannot be written (%2)").arg(fileName, error.Message()));
    }
}

// Makes Folder and the folders above it that are missing. Throws TDatabaseError with the reason.
void MakePath(const QByteArray& folder)
{
    struct stat status {};
    if (::stat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode))
        return;
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0)
        MakePath(folder.left(slash));
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
        throw TDatabaseError(QStringLiteral("Cannot create the directory '%1' for the default tables (%2)")
                                 .arg(EscapedBytes(folder), TFileWriter::SystemErrorText(errno)));
}

}  // namespace

QStringList TTableSeed::FileNames()
{
    QStringList names;
    for (TLanguage language : {TLanguage::Swedish, TLanguage::English})
        for (TTableKind kind : AllTableKinds)
            names << TableFileName(language, kind);
    return names;
}

void TTableSeed::Seed(const QString& Directory)
{
    const QFileInfo target(Directory);
    if (target.exists() || target.isSymLink())
        return;
    const QString parent = target.absolutePath();
    const QByteArray nativeParent = QFile::encodeName(parent);
    const QByteArray nativeTarget = QFile::encodeName(target.absoluteFilePath());
    const QString shown = EscapedText(target.absoluteFilePath());
    MakePath(nativeParent);

    // Two first starts at once: one seeds, the other waits for it and finds the tables.
    TFolderLock lock(nativeParent);
    struct stat status {};
    if (::lstat(nativeTarget.constData(), &status) == 0)
        return;
    // Everything is written beside the target and renamed into place at the end, so an
    // interrupted first start leaves no half-filled table directory behind; what a killed
    // one left goes now (it cannot be anyone's work in progress: that holds the lock).
    const QString prefix = u'.' + target.fileName() + QStringLiteral("-seed-");
    for (const QString& left : QDir(parent).entryList({prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
        QDir(QDir(parent).filePath(left)).removeRecursively();
    const QString staging =
        QDir(parent).filePath(prefix + QString::number(QRandomGenerator::global()->generate64(), 16));
    const QByteArray nativeStaging = QFile::encodeName(staging);
    if (::mkdir(nativeStaging.constData(), 0777) != 0)
        throw TDatabaseError(QStringLiteral("Cannot write the default tables into '%1': a folder beside it cannot be "
                                            "made (%2)")
                                 .arg(shown, TFileWriter::SystemErrorText(errno)));
    try {
        for (const QString& name : FileNames())
            WriteDefaultTable(QDir(staging).filePath(name), name);
        TFileWriter::SyncFolder(nativeStaging);
        // rename() never replaces a folder that holds files, nor anything but a folder.
        if (::rename(nativeStaging.constData(), nativeTarget.constData()) != 0)
            throw TWriteError(
                QStringLiteral("the tables cannot be moved into place (%1)").arg(TFileWriter::SystemErrorText(errno)));
        TFileWriter::SyncFolder(nativeParent);
    } catch (const TWriteError& error) {
        QDir(staging).removeRecursively();
        throw TDatabaseError(
            QStringLiteral("Cannot write the default tables into '%1': %2").arg(shown, error.Reason()));
    } catch (const TDatabaseError& error) {
        QDir(staging).removeRecursively();
        throw TDatabaseError(
            QStringLiteral("Cannot write the default tables into '%1': %2").arg(shown, error.Message()));
    }
}
