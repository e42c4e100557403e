// Vilo: moisture in concrete slabs on the ground.
#include <QApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ViloVersion.h"
#include "app/TViloApplication.h"

int main(int argc, char* argv[])
{
    // Answered before any window or display connection is made.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vilo %s\n", VILO_VERSION);
            return 0;
        }
    }
    QApplication application(argc, argv);
    // What is left once Qt has taken its own options.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    QString startupCase;
    try {
        startupCase = TViloApplication::CaseArgument(arguments);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "vilo: %s\n", error.what());
        return 2;
    }
    TViloApplication::Configure();
    return TViloApplication::Run(startupCase);
}
