// skill-launcher-kit try: the agent's loop played on this machine.
#pragma once

#include "kit/command.h"

namespace sl::kit {

// Declares the `try` subcommand: its handler, the options it accepts and the `Command` record that
// ties both to the command's name and help text. `kTryCommand` holds `kTryOptions` and `runTry` as
// its last two values, so whoever has the record can reach the option table and the handler
// through it. That is also why the handler and the table are declared before it. Both tables are
// `inline constexpr`, so several source files can include this header and still share one
// definition of each.
int runTry(const ParsedArgs& args, Output& output);

// Names stand without their leading dashes. The second value is true for the options that the help
// text shows with an argument, such as `--launcher PATH`, and false for the bare switches
// `--allow-example-hosts` and `--keep`. The help calls `--runtime` required, yet its row holds the
// same values as that of the optional `--launcher`, so the table alone doesn't tell them apart. An
// option added or renamed here needs the same change in the help text below, which is written by
// hand.
inline constexpr OptionSpec kTryOptions[] = {
    {"runtime", true, false, 0},
    {"skill-archive", true, false, 0},
    {"launcher", true, false, 0},
    {"workspace", true, false, 0},
    {"max-unpacked-size", true, false, 0},
    {"allow-example-hosts", false, false, 0},
    {"keep", false, false, 0},
};

// The values are matched by position: name, one-line summary, usage, help, options, handler.
// Neighbouring string literals join into one, so only the commas separate usage from help;
// dropping the one after `[-- ARGS...]` would merge the two. The usage shows two forms, the second
// running on into a third line. Limits named in the help, such as 8GiB, are only text, and editing
// them here changes no behaviour. For the exit codes, SIGINT is signal 2, so a POSIX shell reports
// 128 + 2 = 130. A business program may itself exit with 1 or 2, so the code alone doesn't tell
// whose failure it was.
inline constexpr Command kTryCommand{
    "try",
    "play the agent's loop here: check, unpack, check again, run",
    "skill-launcher-kit try SKILL_ROOT --runtime RUNTIME.zip [options] [-- ARGS...]\n"
    "skill-launcher-kit try --skill-archive SKILL.zip --runtime RUNTIME.zip [options]\n"
    "[-- ARGS...]",
    "Does what an agent does with a Skill, on this machine and without a\n"
    "server:\n"
    "\n"
    "  0. with --skill-archive, installs the Skill from SKILL.zip as an agent\n"
    "     does: unpacked as in step 2, into a new temporary directory;\n"
    "  1. runs 'LAUNCHER check --workspace W' and expects prepare_required with\n"
    "     the runtime preparation plan;\n"
    "  2. unpacks RUNTIME.zip into a new directory below the plan's\n"
    "     suggestedVersionRoot as a careful agent does. Before anything is\n"
    "     written it refuses absolute paths, '..' segments, links and special\n"
    "     files, names the launcher refuses, a member listed twice or whose\n"
    "     local and central names differ, members that share bytes, names that\n"
    "     differ only in letter case or Unicode normalization, a file where a\n"
    "     directory must be, names too long for the file system and more than\n"
    "     --max-unpacked-size in all. Then each member is streamed to its file\n"
    "     (memory stays small whatever its size) with its CRC checked, and the\n"
    "     execute bits the archive records are restored;\n"
    "  3. runs 'check --runtime-dir' again (repairing execute bits once when the\n"
    "     launcher asks for that) until it answers ready, at most three times; a\n"
    "     runtime made for another platform, version, skill or entry is named as\n"
    "     such, with the fix;\n"
    "  4. runs nextInvocation with ARGS in the workspace; the business program\n"
    "     has this process's standard streams.\n"
    "\n"
    "Each step is told on standard error as it happens, each command line\n"
    "quoted for this system's shell (POSIX sh; PowerShell on Windows), with the\n"
    "launcher's answer summed up; standard output belongs to the business\n"
    "program. try's own paths are taken from the current directory; ARGS are\n"
    "passed on unchanged, so relative ones mean the workspace (--workspace .\n"
    "runs the program in the current directory). The Skill root is never\n"
    "changed.\n"
    "\n"
    "A launcher whose configuration still points at a host reserved for\n"
    "examples (example.com, .test, localhost and the like) is refused, as\n"
    "pack-skill refuses it, unless --allow-example-hosts.\n"
    "\n"
    "What try makes is removed at the end unless --keep: on success, on every\n"
    "failure and on an interrupt (Ctrl+C, SIGHUP, SIGTERM; Ctrl+C, Ctrl+Break or\n"
    "closing the console on Windows), after which try ends as interrupted.\n"
    "What could not be removed is said on standard error. In a workspace of\n"
    "yours (--workspace DIR) that is the runtime directory and the cache\n"
    "directories try made for it, nothing else.\n"
    "\n"
    "options:\n"
    "  --runtime RUNTIME.zip     the runtime archive of this machine's platform\n"
    "                            (required), as 'skill-launcher-kit pack' makes\n"
    "                            it; a link is followed, a pipe (<(...)) is\n"
    "                            copied into try's temporary directory first\n"
    "  --skill-archive SKILL.zip install the Skill from its archive, as\n"
    "                            'skill-launcher-kit pack-skill' makes it,\n"
    "                            instead of giving SKILL_ROOT\n"
    "  --launcher PATH           the launcher to run (default: SKILL_ROOT/launcher/\n"
    "                            <this platform>/skill-launcher, .exe on Windows)\n"
    "  --workspace DIR           the agent's workspace, an existing directory: the\n"
    "                            runtime goes below DIR/.skill-runtime, and the\n"
    "                            business program runs there (default: a new\n"
    "                            temporary directory)\n"
    "  --max-unpacked-size SIZE  the most one archive may unpack to, such as\n"
    "                            500MiB or 32GiB (default: 8GiB)\n"
    "  --allow-example-hosts     go on with a launcher whose URLs are on hosts\n"
    "                            reserved for examples (a local test)\n"
    "  --keep                    keep what try made (its paths are printed)\n"
    "\n"
    "exit codes:\n"
    "  the business program's exit code once it ran; otherwise\n"
    "  1  a step failed (said on standard error, with the launcher's answer),\n"
    "     or no temporary directory could be made\n"
    "  2  usage error, or an input that can't be used (missing, or a directory\n"
    "     given as --runtime or --skill-archive)\n"
    "  and on an interrupt, that of the interrupt (128 + the signal's number in\n"
    "  a POSIX shell; 0xC000013A on Windows)\n",
    kTryOptions,
    runTry,
};

}  // namespace sl::kit
