// Case files: one JSON document per case, extension ".vilo", format "vilo-case" version 1
// (docs/case-format.md). Reading builds a whole case or throws; writing is atomic.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <stdexcept>

#include "data/case/TCase.h"

// A case file that cannot be read or written; what() names the file and what is wrong.
class TCaseFileError : public std::runtime_error {
public:
    explicit TCaseFileError(const QString& message);
    // The message as Qt text.
    QString Message() const;
};

// The format's name and the one version this program reads and writes.
inline constexpr const char* CaseFormatName = "vilo-case";
inline constexpr int CaseFormatVersion = 1;
// The most a case holds: characters in any one text (a name, a column, a cell, a detail,
// a result), cells in one pick (as many as a table file can have columns) and contact lines.
// A file beyond them is not read, and a case beyond them is not written.
inline constexpr int MaximumCaseTextCharacters = 1000;
inline constexpr int MaximumCaseCells = 2000;
inline constexpr int MaximumCaseContactLines = 100;
// The file name extension and media type of a case.
inline constexpr const char* CaseFileSuffix = "vilo";
inline constexpr const char* CaseMediaType = "application/x-vilo-case";

// What in a case is beyond what a case file holds: the member as the file names it, step
// by step ("details", "contact", or an index "[3]"), and the reason, naming it.
struct TCaseLimitProblem {
    QStringList Member;
    QString Message;
};
// The first such thing in Case; none when all of it is within the limits.
std::optional<TCaseLimitProblem> CaseLimitProblem(const TCase& Case);

// The case held in Json; Source (a file name) is named in every error. Throws
// TCaseFileError for anything that is not a complete version 1 case.
TCase ParseCase(const QByteArray& Json, const QString& Source);

// The case in the file at Path. Throws TCaseFileError naming Path: not a regular file (a
// FIFO is refused before it is opened), unreadable, empty, too large, not JSON (with line
// and column), not a case, another version, incomplete, beyond the limits.
TCase ReadCaseFile(const QString& Path);

// The JSON text of Case, indented, UTF-8; ParseCase reads it back to an equal case.
QByteArray CaseJson(const TCase& Case);

// Writes Case to Path through TFileWriter: the file holds either its old contents or the
// whole new case. Throws TCaseFileError naming Path and the reason, also for a case beyond
// the limits (which could not be read back), and then writes nothing.
void WriteCaseFile(const QString& Path, const TCase& Case);
