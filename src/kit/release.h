// skill-launcher-kit release: every file to upload for one version of a
// Skill, checked as `lint --strict` checks it, laid out under the names
// their URLs end in.
#pragma once

#include "kit/command.h"

namespace sl::kit {

// Prints through output and returns the exit code; an interrupt during the writing is the
// exception, as it ends the process from inside. It is declared ahead of kReleaseCommand because
// the table's last field points to it, and its definition names that table in turn for its
// messages.
int runRelease(const ParsedArgs& args, Output& output);

// The columns are the long name, whether a value follows, whether the option may be repeated, and
// the one-letter form, 0 when there is none. That config, skill, runtimes and output are required
// is not said here: runRelease checks those four by name, so a new required option has to be added
// to its list too.
inline constexpr OptionSpec kReleaseOptions[] = {
    {"config", true, false, 0},    {"skill", true, false, 0},
    {"runtimes", true, false, 0},  {"output", true, false, 'o'},
    {"executable", true, true, 0}, {"allow-example-hosts", false, false, 0},
};

// Ties the command's name, summary, usage and help to its options and its function. The help is
// plain text that nothing compares with the code, so a change to the checks, the layout of OUT or
// the exit codes in runRelease has to be repeated here by hand, as does a new option in
// kReleaseOptions. Line breaks are written out, so each piece must keep its own "\n".
inline constexpr Command kReleaseCommand{
    "release",
    "check a Skill and lay out every file to upload for its version",
    "skill-launcher-kit release --config CONFIG.json --skill SKILL_ROOT\n"
    "--runtimes DIR -o OUT [--executable GLOB]... [--allow-example-hosts]",
    "The one command between a build and the upload. It checks everything\n"
    "'lint --strict' checks of SKILL_ROOT with CONFIG.json (the launchers of\n"
    "every configured platform in the Skill, each carrying CONFIG.json's\n"
    "configuration; SKILL.md naming its skill and version; no reserved name,\n"
    "runtime content, link or name some platform can't hold; no placeholder\n"
    "host and none of the texts init wrote) and everything 'pack' checks of\n"
    "each configured platform's runtime directory DIR/<platform>/ (a directory\n"
    "the launcher accepts, whose entry is no longer init's placeholder). Each\n"
    "problem is listed with its file and fix, and then nothing is written.\n"
    "\n"
    "Otherwise it makes the directory OUT, which must not exist yet:\n"
    "  - the Skill archive, as 'pack-skill' makes it, and one runtime ZIP per\n"
    "    configured platform, as 'pack' makes it, each under the name its URL\n"
    "    ends in (skillArchiveUrlTemplate, runtimeArchiveUrlTemplate for this\n"
    "    version); when URLs end in the same name, under as many of their\n"
    "    last path segments as tell them apart (linux-amd64/runtime.zip);\n"
    "  - uploads.txt: one line per file, its path in OUT and the URL it must\n"
    "    be served at, and the install document's URL to fill;\n"
    "  - SHA256SUMS, in the form 'sha256sum -c' reads.\n"
    "OUT is made as a temporary directory beside it and renamed once whole:\n"
    "there is never a half-written OUT, and an interrupt (Ctrl+C) removes the\n"
    "temporary directory. On a terminal, work of more than a second shows its\n"
    "progress on standard error (files and bytes done, the rate).\n"
    "\n"
    "options:\n"
    "  --config CONFIG.json   the configuration of this version\n"
    "  --skill SKILL_ROOT     the Skill root (the directory holding SKILL.md)\n"
    "  --runtimes DIR         the runtime directories, DIR/<platform>/ each\n"
    "  -o OUT                 the directory to make (must not exist), outside\n"
    "                         SKILL_ROOT and DIR\n"
    "  --executable GLOB      files that must be executable in every runtime, as\n"
    "                         'pack' takes it (the only source for Windows\n"
    "                         runtimes besides the entry); may be repeated\n"
    "  --allow-example-hosts  let URLs on hosts reserved for examples and tests\n"
    "                         (localhost, *.test, example.com) through: for a\n"
    "                         local test, never to publish\n"
    "\n"
    "exit codes:\n"
    "  0  OUT was made\n"
    "  1  the Skill or a runtime has problems (listed); nothing written\n"
    "  2  usage error, an unusable CONFIG.json, OUT exists, or a read or write\n"
    "     failure (nothing left behind)\n",
    kReleaseOptions,
    runRelease,
};

}  // namespace sl::kit
