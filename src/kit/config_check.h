// skill-launcher-kit config check: validates a configuration file alone.
#pragma once

#include "kit/command.h"

namespace sl::kit {

int runConfigCheck(std::span<const std::string> args, Output& output);

inline constexpr Command kConfigCheckCommand{
    "config check",
    "validate a launcher configuration file",
    "skill-launcher-kit config check CONFIG.json",
    "Reads CONFIG.json (the launcher configuration as JSON) and checks it with\n"
    "the launcher's own rules.\n"
    "\n"
    "exit codes:\n"
    "  0  the configuration is valid\n"
    "  1  the configuration has problems (listed on standard output)\n"
    "  2  usage error, or CONFIG.json cannot be read\n",
    runConfigCheck,
};

}  // namespace sl::kit
