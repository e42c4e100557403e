// Vilo: moisture in concrete slabs on the ground.
#include <QApplication>

#include <cstdio>
#include <cstring>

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
    TViloApplication::Configure();
    return TViloApplication::Run();
}
