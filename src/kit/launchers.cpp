#include "kit/launchers.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "image/image.h"
#include "kit/report.h"
#include "kit/skill_tree.h"
#include "kit/stamping.h"
#include "platform/fs.h"
#include "platform/self.h"
#include "platform/write/directories.h"
#include "platform/write/file_write.h"
#include "support/base64.h"
#include "support/path_rules.h"

namespace sl::kit {

namespace {

std::string launcherName(std::string_view platform) {
  std::string name = "skill-launcher-";
  name += platform;
  name += executableSuffix(platform);
  return name;
}

// The platforms asked for, each once, in the order of the keys; an unknown
// key is a usage error, its message in the error.
Result<std::vector<std::string>> platformsAsked(const ParsedArgs& a) {
  const std::vector<std::string> asked = a.values("platform");
  for (const std::string& key : asked) {
    if (!supportedPlatform(key)) {
      return {{}, Error::make("unknown platform '" + key + "': use " + platformKeyList("or"))};
    }
  }
  std::vector<std::string> platforms;
  for (std::string_view key : kPlatformKeys) {
    if (asked.empty() || std::find(asked.begin(), asked.end(), key) != asked.end()) {
      platforms.emplace_back(key);
    }
  }
  return {std::move(platforms), {}};
}

// The directory of the placeholder launchers: --from, or the one the
// running kit lives in.
Result<std::string> placeholderDirectory(const ParsedArgs& a) {
  if (a.has("from")) return {a.value("from"), {}};
  Result<std::string> self = self::executablePath();
  if (self.error) return {{}, Error::wrap("cannot find the placeholder launchers: ", self.error)};
  return {dirPath(kNativeFlavor, self.value), {}};
}

struct Placeholder {
  std::string path;
  std::string bytes;
  image::Launcher launcher;
};

// Every placeholder, read and recognised before anything is judged: each
// must be a launcher of its platform.
Result<std::vector<Placeholder>> readPlaceholders(const std::string& fromDir,
                                                  const std::vector<std::string>& platforms) {
  std::vector<Placeholder> placeholders;
  for (const std::string& platform : platforms) {
    Placeholder p;
    p.path = joinPath(kNativeFlavor, fromDir, launcherName(platform));
    Result<std::string> bytes = readInput(p.path, kLauncherFileLimit);
    if (bytes.error) {
      return {{}, Error::wrap("no placeholder launcher for " + platform + ": ", bytes.error)};
    }
    Result<image::Launcher> launcher = image::readLauncher(bytes.value);
    if (launcher.error) return {{}, Error::wrap(p.path + ": ", launcher.error)};
    if (launcher.value.region.platform != platform) {
      return {{},
              Error::make(p.path + ": is a launcher for " + launcher.value.region.platform +
                          ", not " + platform)};
    }
    if (Error e =
            sameRelease(p.path, launcher.value.region,
                        "install the kit again, whole (its placeholder launchers come "
                        "with it), or give --from the launchers of release " SL_PROJECT_VERSION)) {
      return {{}, e};
    }
    p.bytes = std::move(bytes.value);
    p.launcher = std::move(launcher.value);
    placeholders.push_back(std::move(p));
  }
  return {std::move(placeholders), {}};
}

// Everything wrong with the configuration for these launchers, added to
// the report's problems.
void addLauncherProblems(ConfigReport& report, const std::vector<Placeholder>& placeholders,
                         std::size_t textSize, bool platformsGiven) {
  std::size_t capacity = SIZE_MAX;
  for (const Placeholder& p : placeholders) {
    const std::string& platform = p.launcher.region.platform;
    if (report.decoded && !hasPlatformEntry(report.config, platform)) {
      report.add({"platforms." + platform,
                  "must exist: a launcher is made for " + platform +
                      (platformsGiven ? "" : " (all five without --platform)"),
                  "",
                  {}});
    }
    capacity = std::min<std::size_t>(capacity, p.launcher.region.capacity);
  }
  if (std::optional<ConfigProblem> p = capacityProblem(textSize, capacity, "the launchers'")) {
    report.add(std::move(*p));
  }
}

struct Stamped {
  std::string path;
  std::string platform;
  std::uint32_t capacity = 0;
  StampedLauncher launcher;
};

}  // namespace

int runLaunchers(const ParsedArgs& a, Output& output) {
  const Command& self = kLaunchersCommand;
  if (!a.has("config")) return usageError(self, "give the configuration with --config", output);
  if (a.has("output") == a.has("skill")) {
    return usageError(self,
                      a.has("skill") ? "give -o or --skill, not both"
                                     : "give the output directory with -o, or the Skill root with "
                                       "--skill",
                      output);
  }
  if (!a.positionals.empty()) {
    return usageError(self, "unexpected argument '" + a.positionals[0] + "'", output);
  }
  Result<std::vector<std::string>> platforms = platformsAsked(a);
  if (platforms.error) return usageError(self, platforms.error.message(), output);

  // -o DIR: DIR/skill-launcher-KEY; --skill ROOT: ROOT/launcher/KEY/, the
  // launcher's place in a Skill package.
  const bool intoSkill = a.has("skill");
  const std::string outDir = a.value(intoSkill ? "skill" : "output");
  Result<fs::FileStatus> dirStatus = fs::status(outDir, true);
  if (dirStatus.error) return commandError(self, dirStatus.error.message(), output);
  if (dirStatus.value.type != fs::FileType::kDirectory) {
    return commandError(self, outDir + " is no directory", output);
  }
  Result<std::string> fromDir = placeholderDirectory(a);
  if (fromDir.error) return commandError(self, fromDir.error.message(), output);

  // The configuration and its text, encoded as a build encodes it.
  const std::string configPath = a.value("config");
  Result<std::string> configFile = readInput(configPath, kConfigFileLimit);
  if (configFile.error) return commandError(self, configFile.error.message(), output);
  const std::string text = encodeBase64(configFile.value);
  ConfigReport report = checkConfigJson(configFile.value);

  Result<std::vector<Placeholder>> placeholders = readPlaceholders(fromDir.value, platforms.value);
  if (placeholders.error) return commandError(self, placeholders.error.message(), output);
  addLauncherProblems(report, placeholders.value, text.size(), a.has("platform"));
  if (!report.problems.empty()) {
    commandMessage(
        self, configPath + ": " + problemCount(report.problems.size()) + "; nothing was written",
        output);
    output.err += problemLines(report.problems, configPath);
    return kExitFindings;
  }

  // Every launcher stamped in memory first, so that a refusal leaves the
  // directory as it was.
  std::vector<Stamped> stamped;
  for (Placeholder& p : placeholders.value) {
    const std::string& platform = p.launcher.region.platform;
    Result<StampedLauncher> s = stampLauncher(std::move(p.bytes), p.launcher, text);
    if (s.error) return commandError(self, platform + ": " + s.error.message(), output);
    const std::string path =
        intoSkill ? joinPath(kNativeFlavor, outDir,
                             fromSlash(kNativeFlavor, documentedLauncherPath(platform)))
                  : joinPath(kNativeFlavor, outDir, launcherName(platform));
    stamped.push_back(Stamped{path, platform, p.launcher.region.capacity, std::move(s.value)});
  }

  int code = kExitFine;
  for (const Stamped& s : stamped) {
    // The launcher's folder, launcher/KEY, made once nothing can refuse.
    if (intoSkill) {
      if (Error e = fs::createDirectories(dirPath(kNativeFlavor, s.path))) {
        return commandError(self, e.message(), output);
      }
    }
    if (Error e = fs::replaceFile(s.path, s.launcher.bytes, kLauncherMode)) {
      return commandError(self, "cannot write " + s.path + ": " + e.message(), output);
    }
    output.out += stampedLine(s.path, s.platform, configPath, text.size(), s.capacity);
    if (s.launcher.signatureKept) {
      commandMessage(self, resignAdvice(s.path, s.launcher.signatureKept), output);
      code = kExitFindings;
    }
  }
  return code;
}

}  // namespace sl::kit
