// skill-launcher-kit manifest: writes runtime-package.json for a runtime
// directory.
#pragma once

#include "kit/command.h"
#include "kit/runtime_options.h"

namespace sl::kit {

// Declares the manifest command and its entry in the kit's command form: name, summary, usage,
// help, option specs and the function that runs it. runManifest() is declared first because the
// entry stores its address, and it uses the entry in turn to report errors under the command's own
// name.
int runManifest(const ParsedArgs& args, Output& output);

// The help is one string: adjacent literals and the SL_KIT_IDENTITY_OPTIONS_HELP macro are joined
// at compile time, so each piece needs its own line break. Options and exit codes described here
// must be kept in step with runManifest() by hand.
inline constexpr Command kManifestCommand{
    "manifest",
    "write runtime-package.json for a runtime directory",
    "skill-launcher-kit manifest RUNTIME_DIR (--launcher LAUNCHER | --config CONFIG.json "
    "--platform KEY)\n"
    "  [--runtime-version V] [--executable GLOB]... [-o FILE]",
    "Lists every regular file of RUNTIME_DIR, in the order the launcher walks it,\n"
    "with its size and whether it must be executable, and writes the manifest the\n"
    "launcher reads (runtime-package.json) with the skill id, runtime version,\n"
    "platform and entry of the launcher it is made for. The manifest is written to\n"
    "a temporary name and renamed into place, so a reader never sees half of it.\n"
    "\n"
    "Everything the launcher would refuse in the directory is refused here, each\n"
    "with its path: links, special files, names the launcher's path rules forbid,\n"
    "a missing entry; and names that differ only in letter case or Unicode\n"
    "normalization (README.md beside readme.md), which are one name on macOS and\n"
    "Windows.\n"
    "\n"
    "options:\n" SL_KIT_IDENTITY_OPTIONS_HELP
    "  -o FILE                where to write (default: RUNTIME_DIR/runtime-package.json;\n"
    "                         - for standard output)\n"
    "\n"
    "exit codes:\n"
    "  0  the manifest was written\n"
    "  1  the directory holds something the launcher refuses (listed); nothing written\n"
    "  2  usage error, an unusable configuration or launcher, or a read or write\n"
    "     failure\n",
    kRuntimeOptionSpecs,
    runManifest,
};

}  // namespace sl::kit
