#include "kit/identity.h"

#include "image/image.h"
#include "kit/english.h"
#include "kit/report.h"
#include "platform/fs.h"

namespace sl::kit {

Result<Config> readConfigFile(const std::string& configPath) {
  fs::ReadResult file = fs::readFileLimited(configPath, kConfigFileLimit + 1);
  if (Error e = file.openError ? file.openError : file.readError) {
    return {{}, Error::make("cannot read " + configPath + ": " + e.message())};
  }
  if (file.bytes.size() > kConfigFileLimit) {
    return {{}, Error::make(configPath + " is larger than " + sizeInWords(kConfigFileLimit))};
  }
  Result<Config> r;
  Error problem = decodeJson(file.bytes, r.value);
  if (!problem) problem = r.value.validate();
  if (problem) {
    r.error = Error::make(configPath + " is not a valid configuration: " + problem.message());
  }
  return r;
}

Result<LauncherIdentity> identityFromConfig(const std::string& configPath,
                                            std::string_view platform) {
  if (!supportedPlatform(platform)) {
    return {{},
            Error::make("unknown platform '" + std::string(platform) + "'; the platforms are " +
                        platformKeyList("and"))};
  }
  Result<Config> config = readConfigFile(configPath);
  if (config.error) return {{}, config.error};
  auto it = config.value.platforms.find(std::string(platform));
  if (it == config.value.platforms.end()) {
    return {{},
            Error::make(configPath + " has no entry for the platform " + std::string(platform))};
  }
  LauncherIdentity id;
  id.skillId = config.value.skillId;
  id.skillVersion = config.value.skillVersion;
  id.platform = std::string(platform);
  id.entry = it->second.entry;
  return {std::move(id), {}};
}

Result<LauncherConfig> configFromLauncher(const std::string& launcherPath) {
  Result<std::string> bytes = readInput(launcherPath, kLauncherFileLimit);
  if (bytes.error) return {{}, bytes.error};
  Result<image::Launcher> launcher = image::readLauncher(bytes.value);
  if (launcher.error) return {{}, Error::make(launcherPath + ": " + launcher.error.message())};
  const image::Region& region = launcher.value.region;
  // The launcher decodes and validates its text the same way at start-up;
  // one that would answer manifest_invalid identifies no runtime.
  Result<Config> config = decodeConfig(region.text);
  if (config.error) {
    return {
        {},
        Error::make(launcherPath + " carries no valid configuration: " + config.error.message() +
                    " (skill-launcher-kit inspect lists every problem)")};
  }
  return {LauncherConfig{std::move(config.value), region.platform}, {}};
}

Result<LauncherIdentity> identityFromLauncher(const std::string& launcherPath) {
  Result<LauncherConfig> launcher = configFromLauncher(launcherPath);
  if (launcher.error) return {{}, launcher.error};
  const Config& config = launcher.value.config;
  auto it = config.platforms.find(launcher.value.platform);
  if (it == config.platforms.end()) {
    return {{},
            Error::make(launcherPath + " is built for " + launcher.value.platform +
                        ", and its configuration has no entry for that platform")};
  }
  LauncherIdentity id;
  id.skillId = config.skillId;
  id.skillVersion = config.skillVersion;
  id.platform = launcher.value.platform;
  id.entry = it->second.entry;
  return {std::move(id), {}};
}

}  // namespace sl::kit
