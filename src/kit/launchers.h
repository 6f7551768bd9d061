// skill-launcher-kit launchers: the launchers of every platform, stamped
// with one configuration, from the placeholder launchers the kit ships with.
#pragma once

#include "kit/command.h"

namespace sl::kit {

// Works in strict stages: arguments, then the configuration and every placeholder read, then all
// configuration problems gathered in one report, then every launcher stamped in memory with its
// target checked, and last writeAll. Keep that order, since each earlier stage can return before a
// byte is written. A result of kExitFindings has two meanings: configuration problems with nothing
// written, or launchers that were written but kept a signature and need signing again.
int runLaunchers(const ParsedArgs& args, Output& output);

// The strings are the keys runLaunchers asks ParsedArgs for, so a rename has to be made in both
// places. The table can't say which options belong together: runLaunchers itself demands --config
// and exactly one of --output and --skill. Only platform is repeatable; platformsAsked drops
// duplicates and uses the order of kPlatformKeys, whatever order was typed.
inline constexpr OptionSpec kLaunchersOptions[] = {
    {"config", true}, {"platform", true, true}, {"from", true}, {"output", true, false, 'o'},
    {"skill", true},
};

// runLaunchers uses this same object as the command named in its messages, which is why the
// function is declared above it. The help text spells out by hand what the code decides elsewhere,
// such as the platform keys, the number of platforms, the file mode and the exit codes, so a
// change to any of those needs a change here too.
inline constexpr Command kLaunchersCommand{
    "launchers",
    "write the launchers of all five platforms with a configuration",
    "skill-launcher-kit launchers --config CONFIG.json (-o DIR | --skill SKILL_ROOT)\n"
    "                             [--platform KEY]... [--from DIR]",
    "Writes DIR/skill-launcher-KEY (skill-launcher-windows-amd64.exe for\n"
    "Windows) for each of the five platforms, or for each --platform given:\n"
    "the placeholder launcher of that platform with the configuration put in,\n"
    "byte for byte what 'stamp' makes of it, which is the launcher a build with\n"
    "that configuration gives (the darwin-arm64 one ad-hoc signed as built).\n"
    "With --skill instead of -o, each goes straight to its place in the Skill:\n"
    "SKILL_ROOT/launcher/KEY/skill-launcher (.exe for Windows), making the\n"
    "launcher/KEY directories that are missing.\n"
    "\n"
    "The placeholder launchers are the files skill-launcher-KEY[.exe] in the\n"
    "directory of the kit's own executable, where the release set, the npm\n"
    "package and the Python wheel put them beside the kit; --from names\n"
    "another directory. Each is checked to be a launcher of its platform.\n"
    "\n"
    "All or nothing: nothing is written when a placeholder is missing, is no\n"
    "launcher of its platform or is one of another release than this kit's,\n"
    "when DIR or SKILL_ROOT is no directory, when a launcher's place is taken (a\n"
    "file where its directory must be, a directory where it must be), when the\n"
    "configuration does not validate (every problem is listed), has no entry\n"
    "for one of the platforms (a Skill for some platforms names them with\n"
    "--platform), or is larger than a launcher's region. Every launcher is\n"
    "written under a temporary name beside its place, with mode 0755, and only\n"
    "once all are written are they renamed into place; a failed write removes\n"
    "what was written and the directories made.\n"
    "\n"
    "options:\n"
    "  --config CONFIG.json  the configuration as JSON\n"
    "  -o, --output DIR      the directory to write the launchers to; it must\n"
    "                        exist\n"
    "  --skill SKILL_ROOT    write each launcher to its place in this Skill\n"
    "                        root instead (it must exist)\n"
    "  --platform KEY        only this platform (repeatable): windows-amd64,\n"
    "                        linux-amd64, linux-arm64, darwin-amd64 or\n"
    "                        darwin-arm64\n"
    "  --from DIR            the directory of the placeholder launchers\n"
    "                        (default: the kit's own directory)\n"
    "\n"
    "exit codes:\n"
    "  0  every launcher was written\n"
    "  1  the configuration has problems (listed), nothing was written; or a\n"
    "     Mac launcher signed with an identity (from --from) was written and\n"
    "     must be signed again (said on standard error, as by 'stamp')\n"
    "  2  usage error, a missing or unusable placeholder, or DIR or SKILL_ROOT\n"
    "     is no directory; nothing was written\n",
    kLaunchersOptions,
    runLaunchers,
};

}  // namespace sl::kit
