#pragma once

#include <optional>

// Reads the program's command line before any application object exists, so that --version and
// --help answer without a display and without starting the browsers. Returns the exit code when
// the program is to end at once: 0 after --help or --version (text on stdout), 2 after any other
// argument (the usage on stderr). Returns nothing for an empty command line: the window starts.
std::optional<int> handleCommandLine(int argc, char **argv);
