// skill-launcher-kit init: a new Skill laid out for its author.
#pragma once

#include "kit/command.h"

namespace sl::kit {

// Expects two positionals, the skill id and the directory, and returns the exit code. Messages are
// handed to output, so a caller can examine them without capturing a stream.
int runInit(const ParsedArgs& args, Output& output);

// The option takes a value, which runInit reads by this same name; the spelling must stay equal in
// both places.
inline constexpr OptionSpec kInitOptions[] = {{"version", true, false, 0}};

// Joins the help text, the options and the function that runs them. runInit refers back to this
// object for its error messages, so the function is declared ahead of it. The tree, the host and
// the default 0.1.0 are repeated here by hand and must follow any change in init.cpp.
inline constexpr Command kInitCommand{
    "init",
    "lay out a new Skill, with placeholders to replace",
    "skill-launcher-kit init [--version V] SKILL_ID DIR",
    "Makes DIR (new, or empty) with everything a Skill needs, each placeholder\n"
    "marked for replacing:\n"
    "\n"
    "  DIR/README.md                  what is left to do, the install document,\n"
    "                                 publishing\n"
    "  DIR/skill-config.json          the launchers' configuration: all five\n"
    "                                 platforms, URLs on downloads.example.com\n"
    "                                 (config check lists them until replaced)\n"
    "  DIR/skill/                     the Skill root, what the Skill archive holds:\n"
    "    SKILL.md                     front matter with SKILL_ID and V\n"
    "    launcher/<platform>/         where each platform's launcher goes\n"
    "  DIR/runtime/<platform>/        one runtime directory per platform, holding\n"
    "                                 a placeholder business program at its entry\n"
    "\n"
    "SKILL_ID is lower-case letters and digits in groups joined by single\n"
    "hyphens, at most 64 bytes. Then 'skill-launcher-kit lint DIR/skill --config\n"
    "DIR/skill-config.json' lists what is left to do.\n"
    "\n"
    "options:\n"
    "  --version V   the Skill's first version (default 0.1.0)\n"
    "\n"
    "exit codes:\n"
    "  0  DIR was made\n"
    "  2  usage error (a bad SKILL_ID or version, DIR not empty), or a write\n"
    "     failure\n",
    kInitOptions,
    runInit,
};

}  // namespace sl::kit
