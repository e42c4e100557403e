// Save PDF: the report through QPdfWriter as PDF/A-1b, its fonts embedded, and the file
// replaced whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>

class TReportRenderer;

class TReportPdf {
public:
    // The document's title, as PDF readers show it.
    static QString Title();

    // The report as a PDF/A-1b document: one A4 page per sheet FirstPage..LastPage (from 1,
    // clamped to the report), every font embedded, title "Vilo", the page's subject (the
    // project) as subject, and "Vilo <version>" as creator and producer.
    static QByteArray Document(const TReportRenderer& report, int FirstPage = 1, int LastPage = 9999);

    // Writes Document to the file through TFileWriter, so that the file is replaced whole
    // or left as it was; throws std::runtime_error naming the file and the reason.
    static void Save(const TReportRenderer& report, const QString& FileName, int FirstPage = 1, int LastPage = 9999);

    // A file name made from the project: no folder separators, control characters or
    // leading dots, short enough for any file system; "Vilo report.pdf" without a project.
    static QString FileNameFor(const QString& project);

    // Where the save dialog starts: the folder last saved to (at first the user's documents
    // folder) with the file name made from the project.
    static QString ProposedPath(const QString& project);

    // Remembers the folder of a file just saved, for this run and the next ones. Throws
    // std::runtime_error when the settings file cannot be written.
    static void RememberFolderOf(const QString& FileName);
};
