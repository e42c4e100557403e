// Vilo: moisture in concrete slabs on the ground.
#include <QApplication>

#include <cstdio>
#include <stdexcept>

#include "ViloVersion.h"
#include "app/TCommandLine.h"
#include "app/TViloApplication.h"

int main(int argc, char* argv[])
{
    // Answered before any window or display connection is made: without a display, Qt
    // would end the program before it could say what is wrong with its command line.
    TCommandLine line;
    try {
        line = ParseCommandLine(argc, argv);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "vilo: %s\nTry 'vilo --help'.\n", error.what());
        return 2;
    }
    if (line.Action == TCommandLine::TAction::Help)
        return std::fputs(ViloHelp, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    if (line.Action == TCommandLine::TAction::Version) {
        std::printf("vilo %s\n", VILO_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication application(argc, argv);
    TViloApplication::Configure();
    return TViloApplication::Run(line.CaseFile);
}
