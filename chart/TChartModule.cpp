/*
 * Loads the chart module lazily and keeps its factory function for the rest of the run. The path
 * override and the factory are function-local statics, created on first use. CreateChart fills the
 * factory once; after that, SetFilePath changes nothing that matters.
 */
#include "chart/TChartModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <stdexcept>

#include "chart/TDesignChart.h"

namespace {

QString& SetPath()
{
    static QString path;
    return path;
}

TCreateDesignChart& Factory()
{
    // Stays null until a load and resolve both succeed, so a failed CreateChart leaves it null and
    // the next call tries the file again.
    static TCreateDesignChart factory = nullptr;
    return factory;
}

}  // namespace

QString TChartModule::FilePath()
{
    if (!SetPath().isEmpty())
        return SetPath();
    const QDir program(QCoreApplication::applicationDirPath());
    // The folder and file name are build macros joined as string literals; cleanPath resolves any
    // "." or ".." they bring.
    return QDir::cleanPath(program.filePath(QStringLiteral(VILO_CHART_MODULE_RELATIVE_DIR "/" VILO_CHART_MODULE_NAME)));
}

void TChartModule::SetFilePath(const QString& FilePath)
{
    SetPath() = FilePath;
}

bool TChartModule::Loaded()
{
    return Factory() != nullptr;
}

TDesignChart* TChartModule::CreateChart(QWidget* Parent)
{
    if (!Factory()) {
        // Never unloaded: its charts live until the program ends.
        QLibrary module(FilePath());
        if (!module.load())
            throw std::runtime_error(QStringLiteral("The chart module '%1' cannot be loaded: %2")
                                         .arg(FilePath(), module.errorString())
                                         .toStdString());
        // resolve gives null when the library lacks the symbol, and the check below turns that
        // into the error.
        const auto create = reinterpret_cast<TCreateDesignChart>(module.resolve("ViloCreateDesignChart"));
        if (!create)
            throw std::runtime_error(QStringLiteral("The chart module '%1' has no charts: %2")
                                         .arg(FilePath(), module.errorString())
                                         .toStdString());
        Factory() = create;
    }
    return Factory()(Parent);
}
