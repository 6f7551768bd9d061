// Which Skill, version, platform and entry a runtime directory is made for:
// what a launcher build carries in its configuration and its platform key.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"
#include "support/error.h"

namespace sl::kit {

struct LauncherIdentity {
  std::string skillId;
  std::string skillVersion;
  std::string platform;  // one of the five platform keys
  std::string entry;     // the platform's entry from the configuration
};

// A configuration file (the JSON a launcher is built with, read as any
// input), valid by the launcher's rules and the kit's; the error holds every
// problem at its line and column and names the file.
Result<Config> readConfigFile(const std::string& configPath);

// The identity a configuration file (the JSON a launcher is built with,
// read as any input: links followed, a pipe read to its end) gives a
// launcher built for `platform`: the configuration must be valid by the
// launcher's rules and the kit's (every problem is in the error, at its line
// and column) and list the platform.
Result<LauncherIdentity> identityFromConfig(const std::string& configPath,
                                            std::string_view platform);

// The configuration stamped into a built launcher and the platform it is
// built for; an error when the launcher would not accept its configuration
// (it then answers manifest_invalid).
struct LauncherConfig {
  Config config;
  std::string platform;
};
Result<LauncherConfig> configFromLauncher(const std::string& launcherPath);

// The identity stamped into a built launcher (its configuration and its
// platform key).
Result<LauncherIdentity> identityFromLauncher(const std::string& launcherPath);

}  // namespace sl::kit
