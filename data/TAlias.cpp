#include "data/TAlias.h"

#include "data/MessageText.h"
#include "data/TDatabaseError.h"
#include "data/TEngineSettings.h"
#include "data/TFileWriter.h"
#include "data/TFolderLock.h"
#include "data/TTableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace {

const char* const kFileNames[] = {"City.db",    "Concrete.db",    "INSULAT.DB",    "SOIL.DB",    "Floor.db",
                                  "CityEng.DB", "ConcreteEng.DB", "INSULATEng.DB", "SOILEng.DB", "FloorEng.DB"};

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

// Drops empty and "." parts and a trailing slash; ".." stays for the file system to
// resolve, since a link may stand before it.
QByteArray CleanNativePath(const QByteArray& path)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/'))
        if (!part.isEmpty() && part != ".")
            parts << part;
    return (path.startsWith('/') ? QByteArrayLiteral("/") : QByteArray()) + parts.join('/');
}

// Empty when the path is a directory that can be reached, else why not, as the end of
// "names ...".
QString NotADirectoryReason(const QByteArray& directory)
{
    const QString shown = EscapedBytes(directory);
    struct stat status {};
    if (::stat(directory.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return QString();
        return QStringLiteral("'%1', which is %2, not a directory").arg(shown, FileKindText(status.st_mode));
    }
    const int error = errno;
    switch (error) {
        case ENOENT: {
            struct stat link {};
            if (::lstat(directory.constData(), &link) == 0 && S_ISLNK(link.st_mode))
                return QStringLiteral("'%1', which is a symbolic link to something that does not exist").arg(shown);
            return QStringLiteral("the directory '%1', which does not exist").arg(shown);
        }
        case ELOOP:
            return QStringLiteral("'%1', which is a loop of symbolic links").arg(shown);
        case ENOTDIR:
            return QStringLiteral("'%1', which cannot be reached: a part of its path is not a directory").arg(shown);
        default:
            return QStringLiteral("'%1', which cannot be reached (%2)")
                .arg(shown, QString::fromLocal8Bit(std::strerror(error)));
    }
}

}  // namespace

void TAlias::UseProgramNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vilo"));
    QCoreApplication::setApplicationName(QStringLiteral("vilo"));
}

QString TAlias::SettingsFilePath()
{
    return TEngineSettings::FilePath();
}

QByteArray TAlias::NativeDirectory(const QString& AliasName)
{
    const TAliasTarget target = Target(AliasName);
    if (target.Server)
        throw TDatabaseError(QStringLiteral("The database alias %1 names the database server %2, not a directory")
                                 .arg(EscapedText(AliasName), target.Server->Text()));
    return target.Directory;
}

TAliasTarget TAlias::Target(const QString& AliasName)
{
    const QString key = QStringLiteral("Aliases/") + AliasName;
    const std::optional<QByteArray> configured = TEngineSettings::Value("Aliases", AliasName.toUtf8());
    if (configured) {
        const QString file = TEngineSettings::FilePath();
        const QString alias = QStringLiteral("The database alias %1 (key %2 in '%3')")
                                  .arg(EscapedText(AliasName), EscapedText(key), EscapedText(file));
        if (configured->isEmpty())
            throw TDatabaseError(alias + QStringLiteral(" is empty: it names no directory"));
        if (const QString uri = QString::fromUtf8(*configured); TServerAddress::LooksLikeAddress(uri)) {
            try {
                return {QByteArray(), TServerAddress::Parse(uri)};
            } catch (const TDatabaseError& error) {
                throw TDatabaseError(alias + QStringLiteral(" names a database server that cannot be used: ") +
                                     error.Message());
            }
        }
        QByteArray directory = *configured;
        // A relative entry counts from the settings file's own directory.
        if (!directory.startsWith('/'))
            directory = QFile::encodeName(QFileInfo(file).absolutePath()) + '/' + directory;
        directory = CleanNativePath(directory);
        if (directory.contains('\0'))
            throw TDatabaseError(alias + QStringLiteral(" names '%1', but no directory name holds a NUL character")
                                             .arg(EscapedBytes(directory)));
        if (const QString reason = NotADirectoryReason(directory); !reason.isEmpty())
            throw TDatabaseError(alias + QStringLiteral(" names ") + reason);
        return {directory, std::nullopt};
    }
    if (AliasName != QLatin1String(DefaultAliasName))
        throw TDatabaseError(QStringLiteral("Unknown database alias: %1 (no entry %2 in %3)")
                                 .arg(EscapedText(AliasName), EscapedText(key), TEngineSettings::FilePath()));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        throw TDatabaseError(QStringLiteral("No user data directory for the database alias %1").arg(AliasName));
    const QString directory = data + QStringLiteral("/tables");
    SeedDefaultTables(directory);
    return {QFile::encodeName(directory), std::nullopt};
}

QString TAlias::Directory(const QString& AliasName)
{
    return QFile::decodeName(NativeDirectory(AliasName));
}

QStringList TAlias::DefaultFileNames()
{
    QStringList names;
    for (const char* name : kFileNames)
        names << QString::fromLatin1(name);
    return names;
}

void TAlias::SeedDefaultTables(const QString& Directory)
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
        for (const QString& name : DefaultFileNames())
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
