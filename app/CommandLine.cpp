/*
 * Decides from the arguments alone whether the run ends before any window exists. A single known
 * option is answered first. Only then is every argument checked, so an unknown one is reported
 * before the complaint about several options.
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>

#ifndef ZW_VERSION
#error "ZW_VERSION must name the program's version"
#endif

namespace {

// The code for an unusable command line, kept apart from the 0 of --help and --version.
constexpr int ExitUsage = 2;

constexpr const char *usageText =
    "Aufruf: zackenwelt-import [--help | --version]\n"
    "\n"
    "Übernimmt die Kommentare der Wegseiten von zackenwelt.de in das Steigheft-Logbuch.\n"
    "Ohne Argumente öffnet das Programm sein Fenster. Das Logbuch findet es über den Alias\n"
    "HEFTBASIS der Engine-Konfiguration: $LOGBOOK_ENGINE_CONFIG oder\n"
    "logbook-engine/aliases.ini im Konfigurationsverzeichnis des Benutzers (~/.config).\n"
    "Logbücher legt zackenwelt-logbook an und trägt sie ein (zackenwelt-logbook --help).\n"
    "\n"
    "  -h, --help       diese Hilfe zeigen\n"
    "  -V, --version    die Version zeigen\n";

} // namespace

std::optional<int> handleCommandLine(int argc, char **argv)
{
    if (argc <= 1)
        return std::nullopt;

    const auto isVersion = [](std::string_view argument) { return argument == "--version" || argument == "-V"; };
    const auto isHelp = [](std::string_view argument) { return argument == "--help" || argument == "-h"; };
    // argc == 2 means the option stands alone; next to other arguments it falls through to the
    // checks below.
    if (argc == 2 && isVersion(argv[1])) {
        std::fputs("zackenwelt-import " ZW_VERSION "\n", stdout);
        return 0;
    }
    if (argc == 2 && isHelp(argv[1])) {
        std::fputs(usageText, stdout);
        return 0;
    }
    // Reached with two or more arguments, or one unknown. The first argument that is neither
    // option is named: {prog, -V, -x} reports -x.
    for (int index = 1; index < argc; ++index) {
        if (!isVersion(argv[index]) && !isHelp(argv[index])) {
            std::fprintf(stderr, "Unbekanntes Argument: %s\n\n%s", argv[index], usageText);
            return ExitUsage;
        }
    }
    // Every argument was a known option but there were several, such as --help --version, so none
    // of them is acted on.
    std::fprintf(stderr, "Nur eine Option angeben.\n\n%s", usageText);
    return ExitUsage;
}
