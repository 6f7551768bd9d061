// skill-launcher-kit stamp: puts a configuration into a built launcher.
#pragma once

#include "kit/command.h"

namespace sl::kit {

// Returns the exit code for the process and leaves what is to be printed in `output`: the line
// about the stamped launcher in `out`, the list of configuration problems in `err`. It is declared
// ahead of kStampCommand, which holds its address, and in turn uses that command for its own
// messages.
int runStamp(const ParsedArgs& args, Output& output);

// The names must stay those runStamp asks `args` for. It reads a value from the two options marked
// true, and only asks whether in-place is there.
inline constexpr OptionSpec kStampOptions[] = {
    {"config", true},
    {"base64", true},
    {"in-place"},
};

// Ties the command's name and help to its options and to runStamp. The help text promises what
// runStamp does, so the two must change together: the reasons for writing nothing, the mode bits
// of the output, and above all exit code 1, which covers both a refused configuration with nothing
// written and a written launcher that must be signed again.
inline constexpr Command kStampCommand{
    "stamp",
    "put a configuration into a built launcher",
    "skill-launcher-kit stamp (--config CONFIG.json | --base64 FILE) LAUNCHER OUT\n"
    "skill-launcher-kit stamp (--config CONFIG.json | --base64 FILE) --in-place LAUNCHER",
    "Writes OUT: a copy of LAUNCHER (a skill-launcher of any platform: ELF, PE or\n"
    "Mach-O, whatever the host) whose configuration region holds the given\n"
    "configuration. The result is the file a build with that configuration\n"
    "gives. OUT is written under a temporary name beside it and renamed, with\n"
    "the mode bits of LAUNCHER.\n"
    "\n"
    "Nothing is written when LAUNCHER is no launcher (or has no configuration\n"
    "region, or more than one) or a launcher of another release than this\n"
    "kit's, when the configuration does not validate (every problem is\n"
    "listed), has no entry for the launcher's platform, or is larger than the\n"
    "launcher's region.\n"
    "\n"
    "A Mach-O launcher's LC_UUID, when the linker derived it from the file's\n"
    "bytes, is derived again from the new ones; one made another way is kept.\n"
    "Its code signature covers the region. An ad-hoc signature (the one the\n"
    "linker makes) is renewed: OUT is signed as a build with the configuration\n"
    "would be. A signature made with an identity cannot be renewed here: OUT is\n"
    "written and must be signed again on a Mac (codesign --force --sign - OUT,\n"
    "or with the identity).\n"
    "\n"
    "options:\n"
    "  --config CONFIG.json  the configuration as JSON; it is encoded (base64)\n"
    "                        as the build encodes it\n"
    "  --base64 FILE         the configuration text as the launcher embeds it\n"
    "                        (standard base64 of the JSON), taken as it is\n"
    "  --in-place            replace LAUNCHER itself (there is no OUT then)\n"
    "\n"
    "exit codes:\n"
    "  0  OUT was written\n"
    "  1  the configuration has problems (listed), nothing was written; or OUT\n"
    "     was written and must be signed again (said on standard error)\n"
    "  2  usage error, or an input that cannot be read or is no launcher;\n"
    "     nothing was written\n",
    kStampOptions,
    runStamp,
};

}  // namespace sl::kit
