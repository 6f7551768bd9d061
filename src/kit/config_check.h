// skill-launcher-kit config check: validates a configuration file alone.
#pragma once

#include "kit/command.h"

namespace sl::kit {

int runConfigCheck(const ParsedArgs& args, Output& output);

inline constexpr OptionSpec kConfigCheckOptions[] = {{"base64"}};

inline constexpr Command kConfigCheckCommand{
    "config check",
    "validate a launcher configuration file",
    "skill-launcher-kit config check [--base64] CONFIG",
    "Reads CONFIG (the launcher configuration as JSON) and checks it with the\n"
    "launcher's own rules, listing every problem at once: the field, the rule\n"
    "it breaks and the value found. URLs on hosts reserved for examples\n"
    "(example.com, example.org, example.net, .example, .invalid, .test,\n"
    "localhost), such as 'init' writes, are listed as placeholders to replace.\n"
    "\n"
    "options:\n"
    "  --base64   CONFIG holds the configuration text as a launcher embeds it\n"
    "             (standard base64 of the JSON), taken as it is\n"
    "\n"
    "exit codes:\n"
    "  0  the configuration is valid\n"
    "  1  the configuration has problems or placeholder URLs (listed on standard\n"
    "     output)\n"
    "  2  usage error, or CONFIG cannot be read\n",
    kConfigCheckOptions,
    runConfigCheck,
};

}  // namespace sl::kit
