// skill-launcher-kit try: the agent's loop played on this machine.
#pragma once

#include "kit/command.h"

namespace sl::kit {

int runTry(const ParsedArgs& args, Output& output);

inline constexpr OptionSpec kTryOptions[] = {
    {"runtime", true, false, 0},
    {"launcher", true, false, 0},
    {"keep", false, false, 0},
};

inline constexpr Command kTryCommand{
    "try",
    "play the agent's loop here: check, unpack, check again, run",
    "skill-launcher-kit try SKILL_ROOT --runtime RUNTIME.zip [--launcher PATH] [--keep]\n"
    "[-- ARGS...]",
    "Does what an agent does with a Skill, on this machine and without a\n"
    "server, in a new temporary workspace:\n"
    "\n"
    "  1. runs 'LAUNCHER check' and expects prepare_required with the runtime\n"
    "     preparation plan;\n"
    "  2. unpacks RUNTIME.zip into the plan's suggestedVersionRoot as a careful\n"
    "     agent does: it refuses absolute paths, '..' entries and links, checks\n"
    "     every CRC, and restores the execute bits the archive records;\n"
    "  3. runs 'check --runtime-dir' again (repairing execute bits once when the\n"
    "     launcher asks for that) until it answers ready, at most three times;\n"
    "  4. runs nextInvocation with ARGS; the business program has this\n"
    "     process's standard streams.\n"
    "\n"
    "Each step is told on standard error with the launcher's answer summed up;\n"
    "standard output belongs to the business program. The Skill root is\n"
    "never changed. The workspace is removed at the end unless --keep; what\n"
    "could not be removed is said on standard error.\n"
    "\n"
    "options:\n"
    "  --runtime RUNTIME.zip  the runtime archive of this machine's platform\n"
    "                         (required), as 'skill-launcher-kit pack' makes it\n"
    "  --launcher PATH        the launcher to run (default: SKILL_ROOT/launcher/\n"
    "                         <this platform>/skill-launcher, .exe on Windows)\n"
    "  --keep                 keep the workspace (its path is printed)\n"
    "\n"
    "exit codes:\n"
    "  the business program's exit code once it ran; otherwise\n"
    "  1  a step failed (said on standard error, with the launcher's answer),\n"
    "     or no temporary workspace could be made\n"
    "  2  usage error\n",
    kTryOptions,
    runTry,
};

}  // namespace sl::kit
