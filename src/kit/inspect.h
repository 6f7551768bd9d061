// skill-launcher-kit inspect: what a built launcher carries.
#pragma once

#include "kit/command.h"

namespace sl::kit {

// Expects one positional, the launcher. A configuration with problems and a file that is no
// launcher give different exit codes, so scripts can tell them apart.
int runInspect(const ParsedArgs& args, Output& output);

// A bare flag: runInspect asks only whether it is present.
inline constexpr OptionSpec kInspectOptions[] = {{"json"}};

// The help names the keys of the JSON object in the order runInspect writes them, so a key added
// there needs its place in this text.
inline constexpr Command kInspectCommand{
    "inspect",
    "show a launcher's platform, version and configuration",
    "skill-launcher-kit inspect [--json] LAUNCHER",
    "Reads LAUNCHER (a skill-launcher of any platform) and prints its platform\n"
    "key, the project version it was built from, its configuration (decoded,\n"
    "as indented JSON) and whether the configuration validates, with every\n"
    "problem.\n"
    "\n"
    "options:\n"
    "  --json   one JSON object instead, for scripts: launcher, format,\n"
    "           architecture, platform, projectVersion, capacity,\n"
    "           configurationText, configuration (the decoded JSON value, or\n"
    "           null when the text decodes to none), valid, problems (each\n"
    "           with field, rule and found)\n"
    "\n"
    "exit codes:\n"
    "  0  the launcher's configuration is valid\n"
    "  1  the launcher's configuration has problems (listed)\n"
    "  2  usage error, or LAUNCHER cannot be read or is no launcher\n",
    kInspectOptions,
    runInspect,
};

}  // namespace sl::kit
