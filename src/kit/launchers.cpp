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

// Where a launcher goes, checked before anything is written: every
// directory on the way below `top` (which exists) must be a directory or
// absent, and the launcher's own path no directory. Returns the first
// directory that is absent (the one to make), or nothing when all are there.
Result<std::string> checkTarget(const std::string& top, const std::string& path) {
  std::vector<std::string> chain;  // from the launcher's directory up to below `top`
  for (std::string dir = dirPath(kNativeFlavor, path); dir.size() > top.size() && dir != top;
       dir = dirPath(kNativeFlavor, dir)) {
    chain.push_back(dir);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Result<fs::FileStatus> st = fs::status(*it, true);
    if (st.error && st.error.is(ErrorKind::kNotFound)) return {*it, {}};
    if (st.error) return {{}, st.error};
    if (st.value.type != fs::FileType::kDirectory) {
      return {{}, Error::make(*it + " is a file, where the launcher's directory must be")};
    }
  }
  Result<fs::FileStatus> st = fs::status(path, true);
  if (st.ok() && st.value.type == fs::FileType::kDirectory) {
    return {{}, Error::make(path + " is a directory, where the launcher must be")};
  }
  if (st.error && !st.error.is(ErrorKind::kNotFound)) return {{}, st.error};
  return {{}, {}};
}

// Writes every launcher or none: each under a temporary name first (in the
// directories it needs, made now), and only when all are written are they
// renamed into place. A failure before the renames removes the temporary
// files and the directories made. `written` gets the paths renamed.
Error writeAll(const std::vector<Stamped>& stamped, const std::vector<std::string>& missing,
               std::vector<std::string>& written) {
  std::vector<std::string> made;
  std::vector<fs::ReplacementFile> files;
  auto undo = [&](Error e) {
    files.clear();  // their temporary files go first
    for (auto it = made.rbegin(); it != made.rend(); ++it) (void)fs::removeTree(*it);
    return e;
  };
  for (std::size_t i = 0; i < stamped.size(); ++i) {
    const std::string& path = stamped[i].path;
    if (!missing[i].empty() && std::find(made.begin(), made.end(), missing[i]) == made.end()) {
      made.push_back(missing[i]);
    }
    if (Error e = fs::createDirectories(dirPath(kNativeFlavor, path))) return undo(e);
    Result<fs::ReplacementFile> file = fs::ReplacementFile::create(path);
    if (file.error) return undo(Error::wrap("cannot write " + path + ": ", file.error));
    Error e = file.value.write(stamped[i].launcher.bytes);
    if (!e) e = file.value.finish(kLauncherMode);
    if (e) return undo(Error::wrap("cannot write " + path + ": ", e));
    files.push_back(std::move(file.value));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Renames in a directory where a file was just made hardly fail; if
    // one does, the launchers before it are in place, and said.
    if (Error e = files[i].publish())
      return Error::wrap("cannot write " + stamped[i].path + ": ", e);
    written.push_back(stamped[i].path);
  }
  return {};
}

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

  // Every launcher stamped in memory, and every place checked, before
  // anything is written.
  std::vector<Stamped> stamped;
  std::vector<std::string> missing;
  for (Placeholder& p : placeholders.value) {
    const std::string& platform = p.launcher.region.platform;
    Result<StampedLauncher> s = stampLauncher(std::move(p.bytes), p.launcher, text);
    if (s.error) return commandError(self, platform + ": " + s.error.message(), output);
    const std::string path =
        intoSkill ? joinPath(kNativeFlavor, outDir,
                             fromSlash(kNativeFlavor, documentedLauncherPath(platform)))
                  : joinPath(kNativeFlavor, outDir, launcherName(platform));
    Result<std::string> absent = checkTarget(outDir, path);
    if (absent.error) {
      return commandError(self, absent.error.message() + "; nothing was written", output);
    }
    missing.push_back(std::move(absent.value));
    stamped.push_back(Stamped{path, platform, p.launcher.region.capacity, std::move(s.value)});
  }

  std::vector<std::string> written;
  if (Error e = writeAll(stamped, missing, written)) {
    std::string before;
    for (const std::string& w : written) before += (before.empty() ? "" : ", ") + w;
    return commandError(self,
                        e.message() + (written.empty() ? "; nothing was written"
                                                       : "; written before it: " + before),
                        output);
  }
  int code = kExitFine;
  for (const Stamped& s : stamped) {
    output.out += stampedLine(s.path, s.platform, configPath, text.size(), s.capacity);
    if (s.launcher.signatureKept) {
      commandMessage(self, resignAdvice(s.path, s.launcher.signatureKept), output);
      code = kExitFindings;
    }
  }
  return code;
}

}  // namespace sl::kit
