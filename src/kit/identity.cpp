#include "kit/identity.h"

#include "platform/fs.h"

namespace sl::kit {

namespace {

// Configurations are small; anything near this is not one.
constexpr std::size_t kConfigFileLimit = 1 << 20;

}  // namespace

Result<Config> readConfigFile(const std::string& configPath) {
  fs::ReadResult file = fs::readFileLimited(configPath, kConfigFileLimit + 1);
  if (Error e = file.openError ? file.openError : file.readError) {
    return {{}, Error::make("cannot read " + configPath + ": " + e.message())};
  }
  if (file.bytes.size() > kConfigFileLimit) {
    return {{}, Error::make(configPath + " is larger than 1 MiB")};
  }
  Result<Config> r;
  Error problem = decodeJSON(file.bytes, r.value);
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
            Error::make("unknown platform '" + std::string(platform) +
                        "'; the platforms are windows-amd64, linux-amd64, linux-arm64, "
                        "darwin-amd64 and darwin-arm64")};
  }
  Result<Config> config = readConfigFile(configPath);
  if (config.error) return {{}, config.error};
  auto it = config.value.Platforms.find(std::string(platform));
  if (it == config.value.Platforms.end()) {
    return {{},
            Error::make(configPath + " has no entry for the platform " + std::string(platform))};
  }
  LauncherIdentity id;
  id.skillId = config.value.SkillID;
  id.skillVersion = config.value.SkillVersion;
  id.platform = std::string(platform);
  id.entry = it->second.Entry;
  return {std::move(id), {}};
}

Result<LauncherIdentity> identityFromLauncher(const std::string& launcherPath) {
  // Reading the configuration region of a launcher binary lives with the
  // image format code; until it is wired here, say so plainly.
  return {{},
          Error::make("reading the identity from a launcher (" + launcherPath +
                      ") is not supported yet; use --config CONFIG.json --platform KEY")};
}

}  // namespace sl::kit
