// Running vilo-calc from a test: its input written to a file, its output read back as
// rows of named fields with the program's own CSV reader.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

#include "calc/messagetext.h"
#include "cli/TCsvReader.h"

namespace CliTest {

struct TRun {
    int ExitCode = -1;
    QByteArray Out;
    QString Err;
};

// Runs vilo-calc with Arguments and Input on its standard input, over the given homes.
inline TRun RunViloCalc(const QStringList& Arguments, const QByteArray& Input = {}, const QString& ConfigHome = {},
                        const QString& DataHome = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!ConfigHome.isEmpty())
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome);
    if (!DataHome.isEmpty())
        environment.insert(QStringLiteral("XDG_DATA_HOME"), DataHome);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VILO_CALC), Arguments);
    TRun run;
    if (!process.waitForStarted(30000))
        return run;
    process.write(Input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput();
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// True when Text is lines of plain text: no control character but the line ends, nothing
// that reorders or breaks a line.
inline bool PlainLines(const QString& Text)
{
    for (const uint c : Text.toUcs4())
        if (c != '\n' && NeedsMessageEscape(c))
            return false;
    return true;
}

// The rows of CSV text, each a map from column name to field; the fields are separated
// as the header line shows.
inline std::vector<QMap<QString, QString>> Rows(const QByteArray& Csv)
{
    std::vector<QMap<QString, QString>> rows;
    std::FILE* input = fmemopen(const_cast<char*>(Csv.constData()), static_cast<std::size_t>(Csv.size()), "r");
    if (!input)
        return rows;
    TCsvReader reader(input, TCsvReader::FromFirstLine);
    QStringList header;
    if (reader.Next())
        for (std::string_view field : reader.Fields())
            header << QString::fromUtf8(field.data(), qsizetype(field.size()));
    while (reader.Next()) {
        QMap<QString, QString> row;
        for (std::size_t i = 0; i < reader.Fields().size() && i < std::size_t(header.size()); ++i)
            row.insert(header[qsizetype(i)],
                       QString::fromUtf8(reader.Fields()[i].data(), qsizetype(reader.Fields()[i].size())));
        rows.push_back(row);
    }
    std::fclose(input);
    return rows;
}

inline const QStringList InputColumns = {
    "city",          "concrete",           "insulation",           "soil",
    "floor",         "indoor_temp",        "moisture_supplement",  "length",
    "width",         "concrete_thickness", "insulation_thickness", "floor_structure",
    "vapour_barrier"};

inline const QStringList JudgementColumns = {"critical_rh", "verdict", "margin"};

inline const QStringList ResultColumns = {"total_resistance",
                                          "equivalent_thickness",
                                          "u0",
                                          "ground_temp",
                                          "ground_vapour_content",
                                          "concrete_top_temp",
                                          "concrete_top_vapour_content",
                                          "concrete_top_rh",
                                          "july_rh",
                                          "delta_t"};

// One CSV field between Separators, quoted when needed.
inline QString CsvField(const QString& text, QChar Separator = u',')
{
    if (!text.contains(Separator) && !text.contains(QLatin1Char('"')) && !text.startsWith(QLatin1Char(' ')) &&
        !text.endsWith(QLatin1Char(' ')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

}  // namespace CliTest
