#include "kit/launchers.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "image/image.h"
#include "image/macho_codesign.h"
#include "image/macho_uuid.h"
#include "kit/report.h"
#include "kit/skill_tree.h"
#include "platform/fs.h"
#include "platform/self.h"
#include "platform/write/directories.h"
#include "platform/write/file_write.h"
#include "support/base64.h"
#include "support/path_rules.h"

namespace sl::kit {

namespace {

// Launchers are executables wherever they are unpacked.
constexpr std::uint32_t kLauncherMode = 0755;

int fail(const std::string& message, Output& output) {
  output.err += "skill-launcher-kit launchers: " + message + "\n";
  return kExitUsage;
}

std::string launcherName(std::string_view platform) {
  std::string name = "skill-launcher-";
  name += platform;
  if (platform.starts_with("windows-")) name += ".exe";
  return name;
}

// DIR/NAME with the system's own separator, as the author's paths are.
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  const char last = dir.back();
  if (last == '/' || last == '\\') return dir + name;
#if defined(_WIN32)
  return dir + "\\" + name;
#else
  return dir + "/" + name;
#endif
}

// The directory the running kit lives in.
Result<std::string> kitDirectory() {
  Result<std::string> self = self::executablePath();
  if (self.error) return self;
#if defined(_WIN32)
  const std::size_t cut = self.value.find_last_of("/\\");
#else
  const std::size_t cut = self.value.find_last_of('/');
#endif
  if (cut == std::string::npos) return {".", {}};
  return {self.value.substr(0, cut == 0 ? 1 : cut), {}};
}

struct Stamped {
  std::string path;
  std::string platform;
  std::uint32_t capacity = 0;
  std::string bytes;
  bool signatureKept = false;  // an identity's signature that could not be renewed
  std::string signatureMessage;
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
  // The platforms asked for, each once, in the order of the keys.
  std::vector<std::string> platforms;
  if (a.has("platform")) {
    for (const std::string& key : a.values("platform")) {
      if (!supportedPlatform(key)) {
        return usageError(self,
                          "unknown platform '" + key +
                              "': use windows-amd64, linux-amd64, linux-arm64, darwin-amd64 or "
                              "darwin-arm64",
                          output);
      }
    }
  }
  for (std::string_view key : kPlatformKeys) {
    const std::vector<std::string> asked = a.values("platform");
    if (!a.has("platform") || std::find(asked.begin(), asked.end(), key) != asked.end()) {
      platforms.emplace_back(key);
    }
  }

  // -o DIR: DIR/skill-launcher-KEY; --skill ROOT: ROOT/launcher/KEY/, the
  // launcher's place in a Skill package.
  const bool intoSkill = a.has("skill");
  const std::string outDir = a.value(intoSkill ? "skill" : "output");
  Result<fs::FileStatus> dirStatus = fs::status(outDir, true);
  if (dirStatus.error) return fail(dirStatus.error.message(), output);
  if (dirStatus.value.type != fs::FileType::kDirectory) {
    return fail(outDir + " is no directory", output);
  }

  std::string fromDir;
  if (a.has("from")) {
    fromDir = a.value("from");
  } else {
    Result<std::string> dir = kitDirectory();
    if (dir.error) {
      return fail("cannot find the placeholder launchers: " + dir.error.message(), output);
    }
    fromDir = dir.value;
  }

  // The configuration and its text, encoded as a build encodes it.
  const std::string configPath = a.value("config");
  Result<std::string> configFile = readInput(configPath, kConfigFileLimit);
  if (configFile.error) return fail(configFile.error.message(), output);
  const std::string text = encodeBase64(configFile.value);
  ConfigReport report = checkConfigJson(configFile.value);

  // Every placeholder, read and recognised before anything is judged.
  std::vector<std::string> placeholders;
  std::vector<image::Launcher> launchers;
  for (const std::string& platform : platforms) {
    const std::string path = joinPath(fromDir, launcherName(platform));
    Result<std::string> bytes = readInput(path, kLauncherFileLimit);
    if (bytes.error) {
      return fail("no placeholder launcher for " + platform + ": " + bytes.error.message(), output);
    }
    Result<image::Launcher> launcher = image::readLauncher(bytes.value);
    if (launcher.error) return fail(path + ": " + launcher.error.message(), output);
    if (launcher.value.region.platform != platform) {
      return fail(
          path + ": is a launcher for " + launcher.value.region.platform + ", not " + platform,
          output);
    }
    placeholders.push_back(std::move(bytes.value));
    launchers.push_back(std::move(launcher.value));
  }

  // Everything wrong with the configuration for these launchers, at once.
  std::size_t capacity = SIZE_MAX;
  for (std::size_t i = 0; i < platforms.size(); ++i) {
    if (report.decoded && !hasPlatformEntry(report.config, platforms[i])) {
      report.problems.push_back({"platforms." + platforms[i],
                                 "must exist: a launcher is made for " + platforms[i] +
                                     (a.has("platform") ? "" : " (all five without --platform)"),
                                 "",
                                 {}});
    }
    capacity = std::min<std::size_t>(capacity, launchers[i].region.capacity);
  }
  if (!platforms.empty() && text.size() > capacity) {
    report.problems.push_back({"",
                               "must be at most " + std::to_string(capacity) +
                                   " bytes of configuration text (base64), the launchers' "
                                   "capacity; it is " +
                                   std::to_string(text.size()),
                               "",
                               {}});
  }
  if (!report.problems.empty()) {
    output.err += "skill-launcher-kit launchers: " + configPath + ": " +
                  problemCount(report.problems.size()) + "; nothing was written\n";
    output.err += problemLines(report.problems, configPath);
    return kExitFindings;
  }

  // Every launcher stamped in memory first, as stamp does it, so that a
  // refusal leaves the directory as it was.
  std::vector<Stamped> stamped;
  for (std::size_t i = 0; i < platforms.size(); ++i) {
    std::string& bytes = placeholders[i];
    const image::Launcher& launcher = launchers[i];
    const bool linkerUuid =
        launcher.executable.format == image::Format::kMachO && image::hasLinkerUuid(bytes);
    if (Error e = image::replaceText(bytes, launcher, text)) {
      return fail(platforms[i] + ": " + e.message(), output);
    }
    if (linkerUuid) {
      if (Error e = image::renewLinkerUuid(bytes))
        return fail(platforms[i] + ": " + e.message(), output);
    }
    Stamped s;
    s.path = intoSkill
                 ? joinPath(outDir, fromSlash(kNativeFlavor, documentedLauncherPath(platforms[i])))
                 : joinPath(outDir, launcherName(platforms[i]));
    s.platform = platforms[i];
    s.capacity = launcher.region.capacity;
    if (launcher.executable.codeSignature) {
      if (Error e = image::refreshAdhocSignature(bytes)) {
        s.signatureKept = true;
        s.signatureMessage = e.message();
      }
    }
    s.bytes = std::move(bytes);
    stamped.push_back(std::move(s));
  }

  int code = kExitFine;
  for (const Stamped& s : stamped) {
    if (intoSkill) {
      // The launcher's folder, launcher/KEY, made once nothing can refuse.
      const std::size_t cut =
          s.path.find_last_of(kNativeFlavor == PathFlavor::kWindows ? "/\\" : "/");
      if (Error e = fs::createDirectories(s.path.substr(0, cut))) {
        output.err += "skill-launcher-kit launchers: " + e.message() + "\n";
        return kExitUsage;
      }
    }
    if (Error e = fs::replaceFile(s.path, s.bytes, kLauncherMode)) {
      output.err +=
          "skill-launcher-kit launchers: cannot write " + s.path + ": " + e.message() + "\n";
      return kExitUsage;
    }
    output.out += s.path + ": " + s.platform + " launcher with the configuration of " + configPath +
                  " (" + std::to_string(text.size()) + " of " + std::to_string(s.capacity) +
                  " bytes)\n";
    if (s.signatureKept) {
      output.err += "skill-launcher-kit launchers: " + s.path + ": " + s.signatureMessage +
                    "; macOS will refuse to start it until it is signed again on a Mac, with that "
                    "identity or ad hoc: codesign --force --sign - " +
                    s.path + "\n";
      code = kExitFindings;
    }
  }
  return code;
}

}  // namespace sl::kit
