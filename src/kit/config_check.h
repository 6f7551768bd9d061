// skill-launcher-kit config check: validates a configuration file alone.
#pragma once

#include "kit/command.h"

namespace sl::kit {

// Declares the check and describes it as a compile-time Command, which ties the option table and
// the help text to the function that runs. The function comes first because the entry holds its
// address.
int runConfigCheck(const ParsedArgs& args, Output& output);

// Only the name is set, so the defaults apply: no value, no letter. parseArgs records just its
// presence, which runConfigCheck reads through has().
inline constexpr OptionSpec kConfigCheckOptions[] = {{"base64"}};

// The values are matched by position and must follow the order of Command's fields. The space in
// the name makes matchCommand compare two arguments.
inline constexpr Command kConfigCheckCommand{
    "config check",
    "validate a launcher configuration file",
    "skill-launcher-kit config check [--base64] CONFIG",
    "Reads CONFIG (the launcher configuration as JSON) and checks it with the\n"
    "launcher's own rules, listing every problem at once: CONFIG:LINE:COLUMN, the\n"
    "field, the rule it breaks and the value found. Beyond the launcher's rules,\n"
    "a key given twice in one object (also in another letter case), a URL that\n"
    "holds format characters (Unicode category Cf, such as the right-to-left\n"
    "override U+202E) and a file saved as UTF-16 or with a byte-order mark are\n"
    "problems too. URLs on hosts reserved for examples (example.com,\n"
    "example.org, example.net, .example, .invalid, .test, localhost), such as\n"
    "'init' writes, are listed as placeholders to replace.\n"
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
