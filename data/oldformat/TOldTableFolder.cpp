/*
 * Finds, for each name TTableSeed::FileNames gives, the file in a folder that holds that table in
 * the old format, together with the companion files that share its base name. Entries lists the
 * plain files, links to plain files included, sorted by name. Find takes the file with the exact
 * name when there is one, and otherwise every case-insensitive match. It keeps only the files
 * IsOldTableFile accepts and refuses the folder when two remain. Companions are matched on base
 * name and ending, both compared in ASCII lower case.
 */
#include "data/oldformat/TOldTableFolder.h"

#include "data/MessageText.h"
#include "data/tables/OldTableSignature.h"
#include "data/tables/TDatabaseError.h"
#include "data/tables/TTableSeed.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Folds only A to Z, so bytes of other encodings in a file name stay as they are and the
// comparison does not depend on the locale.
QByteArray AsciiLower(const QByteArray& name)
{
    QByteArray lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// Everything before the last dot, so "CITY.DB" gives "CITY" and "a.b.DB" gives "a.b"; a name with
// no dot is its own base.
QByteArray BaseOf(const QByteArray& name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

// The endings of the files that travel with a table: primary index, memo, validity
// checks, secondary indexes (.X02, .Y02, .XG0 ...).
bool IsCompanionEnding(const QByteArray& ending)
{
    const QByteArray e = AsciiLower(ending);
    if (e == "px" || e == "mb" || e == "val")
        return true;
    // Any three-letter ending that starts with x or y counts, so .X02, .Y02 and .XG0 pass while a
    // two-letter .X1 does not.
    return e.size() == 3 && (e[0] == 'x' || e[0] == 'y');
}

// The plain files of Folder, by name.
QList<QByteArray> Entries(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        throw TDatabaseError(QStringLiteral("Cannot list the table directory '%1' (%2)")
                                 .arg(EscapedBytes(folder), QString::fromLocal8Bit(std::strerror(errno))));
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // A link or a file system that does not say is asked about the file itself.
        struct stat status {};
        if (entry->d_type == DT_REG ||
            ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
             ::stat((folder + '/' + name).constData(), &status) == 0 && S_ISREG(status.st_mode)))
            names << name;
    }
    ::closedir(dir);
    // Sorting makes the order of candidates, and so which two files a duplicate error names,
    // independent of the order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

QList<TOldTableFile> TOldTableFolder::Find(const QByteArray& Folder)
{
    const QList<QByteArray> entries = Entries(Folder);
    QList<TOldTableFile> found;
    for (const QString& table : TTableSeed::FileNames()) {
        const QByteArray exact = table.toLatin1();
        QList<QByteArray> candidates;
        // An exact match wins outright: case variants are looked at only when no file has the
        // exact name. So when the exact file is not of the old format, the table has none even if
        // a case variant is.
        if (entries.contains(exact)) {
            candidates << exact;
        } else {
            for (const QByteArray& name : entries)
                if (AsciiLower(name) == AsciiLower(exact))
                    candidates << name;
        }
        QList<QByteArray> old;
        for (const QByteArray& name : candidates)
            if (IsOldTableFile((Folder + '/' + name).constData()))
                old << name;
        if (old.size() > 1)
            throw TDatabaseError(QStringLiteral("Two files in the directory '%1' could be table '%2': '%3' and '%4'; "
                                                "keep one of them")
                                     .arg(EscapedBytes(Folder), table, EscapedBytes(old[0]), EscapedBytes(old[1])));
        if (old.isEmpty())
            continue;
        TOldTableFile file{old.first(), table, {}, {}};
        // For CITY.DB, files such as city.px and City.MB join as companions, while CITY.DB itself
        // and CITYX.PX do not.
        const QByteArray base = AsciiLower(BaseOf(file.Name));
        for (const QByteArray& name : entries) {
            const qsizetype dot = name.lastIndexOf('.');
            if (name == file.Name || dot < 0 || AsciiLower(name.left(dot)) != base)
                continue;
            if (!IsCompanionEnding(name.mid(dot + 1)))
                continue;
            file.Companions << name;
            if (AsciiLower(name.mid(dot + 1)) == "mb")
                file.MemoName = name;
        }
        found << file;
    }
    return found;
}
