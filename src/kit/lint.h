// skill-launcher-kit lint: the readiness check as the launcher runs it, told
// to the Skill's author. The same stages, going on past a finding wherever
// that is safe, and every finding in English with its rule and its fix.
#pragma once

#include "kit/command.h"

namespace sl::kit {

// Settles the arguments and the output format first, then readLintInput loads the configuration
// and platform, runChecks fills one LintReport, and a single renderer prints it. The platform key
// is checked only after the input is read, because it may come from the launcher; an unreadable
// input is therefore reported before an unknown key. The exit code comes from lintPasses on the
// same report, so it doesn't depend on the format chosen.
int runLint(const ParsedArgs& args, Output& output);

// None of these is repeatable or has a short letter. The rules between them are in runLint:
// exactly one of config and launcher, and json only as another way to say format json, so --json
// with --format text is a usage error while --json with --format json passes. A runtime-dir left
// out reaches runChecks as an empty path, which ends the checks after the Skill package.
inline constexpr OptionSpec kLintOptions[] = {
    {"config", true, false, 0},   {"launcher", true, false, 0}, {"runtime-dir", true, false, 0},
    {"platform", true, false, 0}, {"json", false, false, 0},    {"format", true, false, 0},
    {"strict", false, false, 0},
};

// The help promises behaviour that runLint and runChecks carry out, so keep the two in step when a
// check, a default or an exit code changes. One default is easy to miss: --platform wins even over
// the platform a launcher carries, so a linux-amd64 launcher with --platform darwin-arm64 is
// linted for darwin-arm64, using the launcher's configuration.
inline constexpr Command kLintCommand{
    "lint",
    "check a Skill root and runtime directory the way the launcher does",
    "skill-launcher-kit lint SKILL_ROOT (--launcher LAUNCHER | --config CONFIG.json)\n"
    "[--runtime-dir DIR] [--platform KEY] [--strict] [--format text|json|github]",
    "Runs the launcher's readiness checks on SKILL_ROOT (the directory holding\n"
    "SKILL.md) and, with --runtime-dir, on a prepared runtime directory, with\n"
    "the configuration of LAUNCHER or CONFIG.json. Where the launcher stops at the\n"
    "first problem, lint goes on wherever that is safe and lists every\n"
    "finding: what is wrong, where (FILE, FILE:LINE or FILE:LINE:COLUMN), the\n"
    "expected and found values, the rule, the fix, and on a line 'launcher\n"
    "says:' the launcher's own text for it. The Skill-root rules are those of\n"
    "every configured platform's launcher, whatever this host's file system: a\n"
    "reserved name such as Bin counts as bin once a Windows or macOS launcher is\n"
    "configured. Without --runtime-dir the Skill package is checked alone.\n"
    "\n"
    "It also reports, as problems, what keeps the Skill from being published:\n"
    "a launcher anywhere in the Skill that carries another configuration than\n"
    "the one given (each differing field named; the fix writes the launchers\n"
    "again with 'launchers --skill'), is unusable or lies in another platform's\n"
    "folder; links, special files and names that some platform can't hold\n"
    "(control characters, \\, device names such as CON or aux, a name ending in\n"
    "a dot or a space, names that are not UTF-8); and a runtime entry that is\n"
    "still init's placeholder program.\n"
    "\n"
    "Warnings: runtime content inside the Skill, listed names that differ from\n"
    "the disk's only in letter case or Unicode normalization, a directory of\n"
    "the Skill that lint cannot read. Then what is left to do before\n"
    "publishing, which no launcher checks: URLs on placeholder hosts, the text\n"
    "'init' wrote in SKILL.md, and launchers missing from launcher/<platform>/\n"
    "(once that folder exists). Warnings and to-do items change the exit code\n"
    "only with --strict.\n"
    "\n"
    "options:\n"
    "  --config CONFIG.json  the launcher configuration, as JSON\n"
    "  --launcher LAUNCHER   the configuration and platform a built launcher\n"
    "                        carries\n"
    "  --runtime-dir DIR     the prepared runtime directory to check\n"
    "  --platform KEY        the platform to check for (default: the launcher's,\n"
    "                        or this host's with --config)\n"
    "  --strict              fail on warnings and on what is left to do too: the\n"
    "                        gate before publishing (in CI)\n"
    "  --format FORMAT       text (the default); json: one JSON object, every\n"
    "                        entry with file, line and column; github: one\n"
    "                        GitHub Actions annotation per entry\n"
    "  --json                the same as --format json\n"
    "\n"
    "exit codes:\n"
    "  0  the launcher would answer ready (without --runtime-dir: the Skill\n"
    "     package is clean) and nothing keeps the Skill from being published;\n"
    "     with --strict, no warning and nothing left to do either\n"
    "  1  there are findings or problems (listed on standard output)\n"
    "  2  usage error, or LAUNCHER or CONFIG.json cannot be read\n",
    kLintOptions,
    runLint,
};

}  // namespace sl::kit
