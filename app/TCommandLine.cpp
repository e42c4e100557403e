/*
 * Reads the program's arguments into a TCommandLine in one left-to-right walk. --help or --version
 * ends the walk at once with that action, and "--" turns option handling off so that every later
 * argument counts as a file name. A dash argument is checked against Qt's option tables by
 * QtOption and skipped, together with its value when Qt takes one; any other dash argument is
 * refused. At most one remaining argument becomes the case file.
 */
#include "app/TCommandLine.h"

#include <QFile>

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "data/tables/TServerAddress.h"

const char* const ViloHelp =
    "Usage: vilo [OPTION]... [CASE.vilo]\n"
    "Checks whether a concrete slab on the ground stays dry enough for its floor.\n"
    "\n"
    "Without a file the program starts at its language chooser; with a case file saved\n"
    "by vilo it opens the case in the calculation window of its language.\n"
    "\n"
    "Options:\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "  --          take what follows as a file name, even when it starts with -\n"
    "Qt's own options, such as -platform NAME, -style NAME or -reverse, are taken as\n"
    "every Qt program takes them.\n"
    "\n"
    "Exit status: 0 the program ended normally, 1 it could not start or could not write\n"
    "a change when asked to end, 2 a wrong command line (message on standard error).\n"
    "vilo-calc calculates cases without windows; vilo-tables copies the tables.\n";

namespace {

// Qt's options (QGuiApplication, QApplication, the X11 platform), each with one dash or
// two: those followed by a value, and those that stand alone. The value of an option that
// is the last argument is missing, which Qt ignores.
constexpr std::string_view kQtOptionsWithValue[] = {"platform",
                                                    "platformpluginpath",
                                                    "platformtheme",
                                                    "plugin",
                                                    "qwindowgeometry",
                                                    "qwindowicon",
                                                    "qwindowtitle",
                                                    "session",
                                                    "style",
                                                    "stylesheet",
                                                    "display",
                                                    "geometry",
                                                    "title",
                                                    "icon",
                                                    "name",
                                                    "visual",
                                                    "ncols"};
// QtOption reports these as Flag, so only the option itself is skipped.
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "testability", "sync", "nograb", "dograb", "cmap"};
// Options written with their value after an equals sign.
constexpr std::string_view kQtOptionsWithEquals[] = {"style=", "stylesheet=", "qmljsdebugger="};

// None means the argument is not Qt's, Flag means skip one argument, and WithValue means skip it
// and the next.
enum class TQtOption { None, Flag, WithValue };

// "--style" and "-style" both give WithValue, "-style=fusion" gives Flag through the equals
// prefix, and "-x" gives None.
TQtOption QtOption(std::string_view argument)
{
    // Two dashes are tested first, since such an argument also starts with one; an argument with
    // no dash is never a Qt option.
    if (argument.starts_with("--"))
        argument.remove_prefix(2);
    else if (argument.starts_with("-"))
        argument.remove_prefix(1);
    else
        return TQtOption::None;
    for (std::string_view name : kQtOptionsWithValue)
        if (argument == name)
            return TQtOption::WithValue;
    for (std::string_view name : kQtFlags)
        if (argument == name)
            return TQtOption::Flag;
    // This is a prefix match, since the value sits in the same argument. "-platform=xcb" matches
    // no prefix and no exact name, so it is refused.
    for (std::string_view prefix : kQtOptionsWithEquals)
        if (argument.starts_with(prefix))
            return TQtOption::Flag;
    return TQtOption::None;
}

}  // namespace

TCommandLine ParseCommandLine(int Argc, const char* const* Argv)
{
    TCommandLine line;
    // Cleared by "--": after it, even --help or "-style" is taken as a file name.
    bool options = true;
    bool haveFile = false;
    // Starts at 1 to pass over the program's own name.
    for (int i = 1; i < Argc; ++i) {
        const std::string_view argument = Argv[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // The walk ends here, so arguments after --help are never checked, but an error before it
        // is still thrown.
        if (options && argument == "--help") {
            line.Action = TCommandLine::TAction::Help;
            return line;
        }
        if (options && argument == "--version") {
            line.Action = TCommandLine::TAction::Version;
            return line;
        }
        // A lone "-" is not an option and falls through as a file name.
        if (options && argument.starts_with('-') && argument != "-") {
            const TQtOption qt = QtOption(argument);
            // If the option is the last argument, i reaches Argc and the loop ends without an
            // error.
            if (qt == TQtOption::WithValue)
                ++i;
            if (qt != TQtOption::None)
                continue;
            // Escaped, and never with a secret of an address meant for somewhere else.
            throw std::invalid_argument(QStringLiteral("unknown option '%1'; usage: vilo [CASE.vilo]")
                                            .arg(TServerAddress::Shown(QFile::decodeName(Argv[i])))
                                            .toStdString());
        }
        // A second file is refused even when it names the same file as the first.
        if (haveFile)
            throw std::invalid_argument("one case file at a time; usage: vilo [CASE.vilo]");
        line.CaseFile = QFile::decodeName(Argv[i]);
        haveFile = true;
    }
    // With no arguments, Action stays Run and CaseFile stays empty.
    return line;
}
