// skill-launcher-kit lint: the readiness check as the launcher runs it, told
// to the Skill's author. The same stages, going on past a finding wherever
// that is safe, and every finding in English with its rule and its fix.
#pragma once

#include "kit/command.h"

namespace sl::kit {

int runLint(const ParsedArgs& args, Output& output);

inline constexpr OptionSpec kLintOptions[] = {
    {"config", true, false, 0},   {"launcher", true, false, 0}, {"runtime-dir", true, false, 0},
    {"platform", true, false, 0}, {"json", false, false, 0},
};

inline constexpr Command kLintCommand{
    "lint",
    "check a Skill root and runtime directory the way the launcher does",
    "skill-launcher-kit lint SKILL_ROOT (--launcher LAUNCHER | --config CONFIG.json)\n"
    "[--runtime-dir DIR] [--platform KEY] [--json]",
    "Runs the launcher's readiness checks on SKILL_ROOT (the directory holding\n"
    "SKILL.md) and, with --runtime-dir, on a prepared runtime directory, with\n"
    "the configuration of LAUNCHER or CONFIG.json. Where the launcher stops at the\n"
    "first problem, lint goes on wherever that is safe and lists every\n"
    "finding: what is wrong, where (SKILL.md:LINE, FILE:LINE:COLUMN, the path),\n"
    "the expected and found values, the rule, the fix, and on a line\n"
    "'launcher says:' the launcher's own text for it. Without --runtime-dir the\n"
    "Skill package is checked alone. Warnings (runtime content inside the\n"
    "Skill, listed names that differ from the disk's only in letter case or\n"
    "Unicode normalization, a directory of the Skill that lint cannot read) do\n"
    "not change the exit code. Then it lists what is left to do before\n"
    "publishing, which no launcher checks: URLs on placeholder hosts, the\n"
    "texts 'init' wrote, and launchers missing from launcher/<platform>/ (once\n"
    "that folder exists) or carrying another configuration. These do not\n"
    "change the exit code either.\n"
    "\n"
    "options:\n"
    "  --config CONFIG.json  the launcher configuration, as JSON\n"
    "  --launcher LAUNCHER   the configuration and platform a built launcher\n"
    "                        carries\n"
    "  --runtime-dir DIR     the prepared runtime directory to check\n"
    "  --platform KEY        the platform to check for (default: the launcher's,\n"
    "                        or this host's with --config)\n"
    "  --json                print the findings as one JSON object\n"
    "\n"
    "exit codes:\n"
    "  0  the launcher would answer ready (without --runtime-dir: the Skill\n"
    "     package is clean)\n"
    "  1  there are findings (listed on standard output)\n"
    "  2  usage error, or LAUNCHER or CONFIG.json cannot be read\n",
    kLintOptions,
    runLint,
};

}  // namespace sl::kit
