// The command line of vilo, read before the QApplication is made: --help, --version and a
// wrong argument are answered without a display. Qt's own options (-platform NAME,
// -style NAME, -reverse, ...) are recognised and left for Qt to take.
#pragma once

#include <QString>

struct TCommandLine {
    enum class TAction { Run, Help, Version };
    TAction Action = TAction::Run;
    QString CaseFile;  // the case file to open at start-up; empty for the chooser
};

// What Argv asks for. Throws std::invalid_argument with the message for an unknown option
// or a second file.
TCommandLine ParseCommandLine(int Argc, const char* const* Argv);

// The text vilo --help prints.
extern const char* const ViloHelp;
