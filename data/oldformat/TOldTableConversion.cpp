/*
 * Turns a folder of old-format tables into current table files. Plan finds the old files and picks
 * a backup folder name not yet taken. Convert then takes the folder lock and checks that the plan
 * still matches the folder. It reads every table through TOldTableReader and hands
 * TFolderChange::Make a journal and a callback that writes each converted table into a staging
 * folder. Import either converts in place, when the destination is the old folder itself, or
 * writes the tables into a temporary folder and copies them to the destination with TTableCopy.
 */
#include "data/oldformat/TOldTableConversion.h"

#include "data/MessageText.h"
#include "data/tables/TDatabaseError.h"
#include "data/TFileWriter.h"
#include "data/tables/TFolderChange.h"
#include "data/tables/TFolderLock.h"
#include "data/tables/TRowProtocol.h"
#include "data/tables/TServerAddress.h"
#include "data/tables/TTableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a broken link or an entry of any kind counts as taken.
bool Exists(const QByteArray& path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

// A table as the current tables keep it: rows spaced out in row number as seeding does.
TTableStore::TContents Contents(const TOldTable& table)
{
    TTableStore::TContents contents;
    contents.Names = table.Names;
    contents.Types = table.Types;
    for (const QString& type : table.Types)
        contents.Numeric << (type == QLatin1String("INTEGER") || type == QLatin1String("REAL"));
    contents.Rows.reserve(table.Rows.size());
    // Row r, counted from 0, gets row number (r + 1) * kRowSpacing, so the third row gets 3 *
    // kRowSpacing.
    for (qsizetype r = 0; r < table.Rows.size(); ++r)
        contents.Rows << RowProtocol::TStoredRow{qint64(r + 1) * RowProtocol::kRowSpacing, table.Rows[r]};
    return contents;
}

struct TReadTable {
    TOldTableFile File;
    TTableStore::TContents Contents;
};

// Reads each file in list order, with its memo file when it has one, and uses the same password
// prompt for all of them.
QList<TReadTable> ReadAll(const QByteArray& folder, const QList<TOldTableFile>& files,
                          const TOldTableReader::TPasswordPrompt& password)
{
    QList<TReadTable> tables;
    for (const TOldTableFile& file : files) {
        TOldTableReader::TOptions options;
        if (!file.MemoName.isEmpty())
            options.MemoPath = folder + '/' + file.MemoName;
        options.Password = password;
        const TOldTable table = TOldTableReader::Read(folder + '/' + file.Name, options);
        tables << TReadTable{file, Contents(table)};
    }
    return tables;
}

// Raw names as Latin-1, used only to compare two file lists in order.
QStringList Names(const QList<TOldTableFile>& files)
{
    QStringList names;
    for (const TOldTableFile& file : files)
        names << QString::fromLatin1(file.Name);
    return names;
}

}  // namespace

QString TConversionPlan::FileList() const
{
    QStringList names;
    for (const TOldTableFile& file : Files)
        names << EscapedBytes(file.Name);
    return names.join(QStringLiteral(", "));
}

QString TConversionPlan::BackupText() const
{
    return EscapedBytes(Folder + '/' + Backup);
}

// For one file the message names its table; for more it lists every file.
QString TConversionPlan::NotConvertedMessage() const
{
    const QString folder = EscapedBytes(Folder);
    if (Files.size() == 1)
        return QStringLiteral(
                   "Cannot open table '%1' in the directory '%2': its file '%3' is in the old table format "
                   "and was not converted")
            .arg(Files[0].TableName, folder, EscapedBytes(Files[0].Name));
    return QStringLiteral(
               "Cannot open the tables in the directory '%1': the files %2 are in the old table format and "
               "were not converted")
        .arg(folder, FileList());
}

std::optional<TConversionPlan> TOldTableConversion::Plan(const QByteArray& Folder, const QDate& Today)
{
    TConversionPlan plan{Folder, TOldTableFolder::Find(Folder), {}};
    if (plan.Files.isEmpty())
        return std::nullopt;
    // The backup folder is named after today's date in ISO form. When that name is taken, the
    // first free one of base-2, base-3 and so on is used.
    const QByteArray base = "old-format-" + Today.toString(Qt::ISODate).toLatin1();
    plan.Backup = base;
    for (int n = 2; Exists(Folder + '/' + plan.Backup); ++n)
        plan.Backup = base + '-' + QByteArray::number(n);
    return plan;
}

void TOldTableConversion::Recover(const QByteArray& Folder)
{
    TFolderChange::Recover(Folder);
}

int TOldTableConversion::Convert(const TConversionPlan& Plan, const TOldTableReader::TPasswordPrompt& Password)
{
    const QByteArray& folder = Plan.Folder;
    const QString folderText = EscapedBytes(folder);
    // The lock is held for the whole conversion, and an interrupted earlier change is recovered
    // under it before the folder is looked at.
    TFolderLock lock(folder);
    TFolderChange::RecoverLocked(folder);
    // Another program may have converted the same files since the plan was made.
    const QList<TOldTableFile> now = TOldTableFolder::Find(folder);
    // Nothing is left to convert, so no rows are reported.
    if (now.isEmpty())
        return 0;
    // Any difference in the names or their order stops the conversion.
    if (Names(now) != Names(Plan.Files))
        throw TDatabaseError(
            QStringLiteral("The table files in the directory '%1' changed while they were to be converted; nothing "
                           "was converted")
                .arg(folderText));
    // The folder must be writable before any file is read.
    if (::access(folder.constData(), W_OK) != 0)
        throw TDatabaseError(QStringLiteral("Cannot convert the tables in the directory '%1': it cannot be written "
                                            "(%2); nothing was converted")
                                 .arg(folderText, TFileWriter::SystemErrorText(errno)));
    // A backup folder of that name may already exist. It stops the conversion only when it already
    // holds one of the files or companions that are to be moved.
    if (Exists(folder + '/' + Plan.Backup)) {
        for (const TOldTableFile& file : Plan.Files)
            for (const QByteArray& name : QList<QByteArray>{file.Name} + file.Companions)
                if (Exists(folder + '/' + Plan.Backup + '/' + name))
                    throw TDatabaseError(QStringLiteral("Cannot convert the tables in the directory '%1': '%2' is "
                                                        "already in '%3'; nothing was converted")
                                             .arg(folderText, EscapedBytes(name), EscapedBytes(Plan.Backup)));
    }
    // A new file takes the place of its original, or a name that nothing has: a folder, a
    // FIFO or a broken link of the table's name is never replaced.
    for (const TOldTableFile& file : Plan.Files) {
        // The new file takes the table's name. That name may belong to the old file or to one of
        // its companions, which move away, but to no other entry.
        const QByteArray target = file.TableName.toLatin1();
        struct stat status {};
        if (target != file.Name && !file.Companions.contains(target) &&
            ::lstat((folder + '/' + target).constData(), &status) == 0)
            throw TDatabaseError(QStringLiteral("Cannot convert the tables in the directory '%1': '%2' there is %3, "
                                                "not a table file; nothing was converted")
                                     .arg(folderText, EscapedBytes(target), FileKindText(status.st_mode)));
    }

    // Every file is read before anything changes: a file that cannot be read stops it all.
    const QList<TReadTable> tables = ReadAll(folder, Plan.Files, Password);
    // rows adds up the rows of all tables and is the result.
    int rows = 0;
    TFolderJournal journal;
    journal.Kind = TFolderJournal::TKind::Conversion;
    // The staging name is the staging prefix followed by a random 64-bit number in hex.
    journal.Staging =
        TFolderJournal::StagingPrefix(journal.Kind) + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    journal.Backup = Plan.Backup;
    for (const TReadTable& table : tables) {
        // Each old file and its companions are listed as moves, and each table name is listed as
        // installed under the same name.
        journal.Moves << table.File.Name << table.File.Companions;
        journal.Installs << qMakePair(table.File.TableName.toLatin1(), table.File.TableName.toLatin1());
        rows += int(table.Contents.Rows.size());
    }
    // Make calls this with its staging folder and a step to run after each table is written. A
    // write error is thrown again with the table's name added.
    const auto write = [&](const QByteArray& staging, const std::function<void()>& step) {
        for (const TReadTable& table : tables) {
            try {
                TTableFile::Write(QFile::decodeName(staging + '/' + table.File.TableName.toLatin1()),
                                  table.File.TableName, table.Contents);
            } catch (const TDatabaseError& error) {
                throw TDatabaseError(
                    QStringLiteral("table '%1' cannot be written (%2)").arg(table.File.TableName, error.Message()));
            }
            step();
        }
    };
    try {
        TFolderChange::Make(folder, journal, write);
    } catch (const TFolderChangeError& error) {
        // Each outcome says how far the change got: Unchanged left the folder as it was, Kept
        // keeps every file for the next start, and Done converted the tables but failed
        // afterwards.
        switch (error.Outcome()) {
            case TFolderChangeError::TOutcome::Unchanged:
                throw TDatabaseError(
                    QStringLiteral("Cannot convert the tables in the directory '%1': %2; nothing was converted")
                        .arg(folderText, error.Message()));
            case TFolderChangeError::TOutcome::Kept:
                throw TDatabaseError(QStringLiteral("The conversion of the tables in the directory '%1' cannot be "
                                                    "completed: %2; every file is kept, and the next start tries again")
                                         .arg(folderText, error.Message()));
            case TFolderChangeError::TOutcome::Done:
                throw TDatabaseError(QStringLiteral("The tables in the directory '%1' were converted, but %2; the next "
                                                    "start tries again")
                                         .arg(folderText, error.Message()));
        }
    }
    return rows;
}

TOldTableConversion::TImport TOldTableConversion::Import(const QString& OldFolder, const TTableCopy::TPlace& To,
                                                         bool Replace, const QDate& Today,
                                                         const TOldTableReader::TPasswordPrompt& Password)
{
    // The old-table functions take the raw bytes of the folder name.
    const QByteArray folder = QFile::encodeName(OldFolder);
    if (!QFileInfo(OldFolder).isDir())
        throw TDatabaseError(QStringLiteral("'%1' is not a directory").arg(EscapedText(OldFolder)));
    // Recovers any interrupted change in the folder before its files are looked at.
    Recover(folder);
    const QString none = QStringLiteral(
                             "The directory '%1' holds none of the ten tables in the old format; nothing "
                             "was converted")
                             .arg(EscapedText(OldFolder));
    // The import is in place only when the destination is a plain folder path, not the defaults, a
    // server or an address, and it resolves to the same folder. Canonical paths let a link or a
    // relative path match.
    const bool inPlace = !To.Defaults && !To.Server && !TServerAddress::LooksLikeAddress(To.Text) &&
                         QFileInfo(To.Text).canonicalFilePath() == QFileInfo(OldFolder).canonicalFilePath();
    if (inPlace) {
        const std::optional<TConversionPlan> plan = Plan(folder, Today);
        if (!plan)
            throw TDatabaseError(none);
        const int rows = Convert(*plan, Password);
        return {int(plan->Files.size()), rows, plan->BackupText()};
    }
    const QList<TOldTableFile> files = TOldTableFolder::Find(folder);
    if (files.isEmpty())
        throw TDatabaseError(none);
    // All tables are read before the temporary folder is made or anything is written.
    const QList<TReadTable> tables = ReadAll(folder, files, Password);
    QTemporaryDir converted;
    if (!converted.isValid())
        throw TDatabaseError(QStringLiteral("Cannot make a temporary folder for the converted tables (%1)")
                                 .arg(converted.errorString()));
    QStringList names;
    for (const TReadTable& table : tables) {
        TTableFile::Write(converted.filePath(table.File.TableName), table.File.TableName, table.Contents);
        names << table.File.TableName;
    }
    // The row count comes from the copy. An import into another place makes no backup, so its
    // backup text is empty.
    const int rows = TTableCopy::Copy({false, converted.path()}, To, Replace, names);
    return {int(files.size()), rows, QString()};
}
