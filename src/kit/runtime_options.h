// The options that `manifest` and `pack` share: which launcher the runtime
// directory is made for, its runtime version and its executable files.
#pragma once

#include <span>

#include "kit/args.h"
#include "kit/command.h"
#include "kit/runtime_manifest.h"

namespace sl::kit {

inline constexpr OptionSpec kRuntimeOptionSpecs[] = {
    {"launcher", true, false, 0},  {"config", true, false, 0},
    {"platform", true, false, 0},  {"runtime-version", true, false, 0},
    {"executable", true, true, 0}, {"output", true, false, 'o'},
};

// The identity options of the help texts (a macro, so that it joins the
// literals of each command's help).
#define SL_KIT_IDENTITY_OPTIONS_HELP                                                  \
  "  --launcher LAUNCHER    take the skill id, version, platform and entry from a\n"  \
  "                         built launcher\n"                                         \
  "  --config CONFIG.json   take them from the configuration the launcher is built\n" \
  "                         with, together with\n"                                    \
  "  --platform KEY         the launcher's platform: windows-amd64, linux-amd64,\n"   \
  "                         linux-arm64, darwin-amd64 or darwin-arm64\n"              \
  "  --runtime-version V    the runtime version (default: the skill version, which\n" \
  "                         is the only one that launcher accepts)\n"                 \
  "  --executable GLOB      files that must be executable, matched against their\n"   \
  "                         \"/\"-separated path (* and ? stay within one name, **\n" \
  "                         crosses \"/\"); may be repeated. For Windows targets\n"   \
  "                         these and the entry are the executable files; on other\n" \
  "                         targets files with an execute bit are too\n"

// Reads the identity options into a request. On a usage problem the message
// (an English sentence) is in the error; on an unusable configuration or
// launcher too.
Result<ManifestRequest> readManifestRequest(const ParsedArgs& args);

}  // namespace sl::kit
