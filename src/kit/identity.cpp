/*
 * Turns a configuration file or a built launcher into the skill id, version, platform and entry
 * that a runtime directory is made for. Both ways read the input under a size limit, have the
 * configuration checked, and then look the platform up in its platforms for the entry. They differ
 * in where the platform comes from: the caller names it for a configuration file, while a launcher
 * carries its own. Each step that fails returns at once, so the value of a result counts only when
 * its error is empty.
 */
#include "kit/identity.h"

#include "image/image.h"
#include "kit/english.h"
#include "kit/report.h"

namespace sl::kit {

namespace {

// The configuration file read and checked; an error when it has problems.
Result<ConfigReport> readConfigReport(const std::string& configPath) {
  Result<std::string> file = readInput(configPath, kConfigFileLimit);
  if (file.error) return {{}, file.error};
  ConfigReport report = checkConfigJson(file.value);
  // The check reports problems as a list, not as an error. Folding a non-empty list into one error
  // here lets the callers take any configuration they receive as valid.
  if (!report.problems.empty()) {
    return {{},
            Error::make(configPath +
                        " is not a valid configuration: " + problemCount(report.problems.size()) +
                        "\n" + problemLines(report.problems, configPath))};
  }
  return {std::move(report), {}};
}

}  // namespace

Result<Config> readConfigFile(const std::string& configPath) {
  Result<ConfigReport> report = readConfigReport(configPath);
  if (report.error) return {{}, report.error};
  return {std::move(report.value.config), {}};
}

Result<LauncherIdentity> identityFromConfig(const std::string& configPath,
                                            std::string_view platform) {
  // Tested before the file is read, so a misspelt platform is reported as unknown and not as an
  // entry absent from the configuration.
  if (!supportedPlatform(platform)) {
    return {{},
            Error::make("unknown platform '" + std::string(platform) + "'; the platforms are " +
                        platformKeyList("and"))};
  }
  Result<ConfigReport> report = readConfigReport(configPath);
  if (report.error) return {{}, report.error};
  const Config& config = report.value.config;
  auto it = config.platforms.find(std::string(platform));
  if (it == config.platforms.end()) {
    // The absent entry has no position of its own, so the error points at the platforms field that
    // should list it.
    const TextPosition at = report.value.positionOf("platforms");
    return {
        {},
        Error::make(configPath + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                    ": platforms has no entry for the platform " + std::string(platform))};
  }
  LauncherIdentity id;
  id.skillId = config.skillId;
  id.skillVersion = config.skillVersion;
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
  ConfigReport config = checkConfigText(region.text);
  // The error gives only the count and the command that lists the problems. readConfigReport
  // prints them all, since there the author has the file with those lines at hand.
  if (!config.problems.empty()) {
    return {{},
            Error::make(launcherPath +
                        " carries no valid configuration: " + problemCount(config.problems.size()) +
                        " ('skill-launcher-kit inspect " + launcherPath + "' lists them)")};
  }
  return {LauncherConfig{std::move(config.config), region.platform}, {}};
}

Result<LauncherIdentity> identityFromLauncher(const std::string& launcherPath) {
  Result<LauncherConfig> launcher = configFromLauncher(launcherPath);
  if (launcher.error) return {{}, launcher.error};
  const Config& config = launcher.value.config;
  auto it = config.platforms.find(launcher.value.platform);
  // A configuration can pass the check and still lack the launcher's own platform, so the lookup
  // must be tested before the entry is read from it.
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
