// A Skill root as the kit sees it before publishing: every entry of the
// tree, and the launchers among its files (recognised by their configuration
// region, wherever they are and whatever their names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/fs.h"
#include "support/error.h"

namespace sl::kit {

// Where the documentation puts the launchers: launcher/<platform>/ in the
// Skill root. "launcher" is no name the launcher reserves for old runtime
// content, and one directory per platform lets every launcher keep the name
// skill-launcher (skill-launcher.exe on Windows).
inline constexpr std::string_view kLauncherDirectory = "launcher";

// "launcher/<platform>/skill-launcher", ".exe" added for Windows;
// "/"-separated, relative to the Skill root.
std::string documentedLauncherPath(std::string_view platform);

struct SkillEntry {
  std::string path;        // "/"-separated, relative to the Skill root
  std::string nativePath;  // the Skill root joined with it
  fs::FileType type = fs::FileType::kOther;
  std::uint32_t permissions = 0;
  std::int64_t size = 0;
};

// Every entry below `root`, depth first, each directory's names in ascending
// byte order; links are reported as links and never followed.
Result<std::vector<SkillEntry>> walkSkillTree(const std::string& root);

struct SkillLauncher {
  std::string path;        // as in SkillEntry
  std::string platform;    // the key the launcher was built for
  std::string configText;  // its configuration text, as embedded
  Config config;           // decoded; meaningful when `invalid` is empty
  Error invalid;           // why the launcher would answer manifest_invalid
};

// The launchers among the regular files of `entries`. A file that starts
// like an executable but holds no configuration region is no launcher.
Result<std::vector<SkillLauncher>> findLaunchers(const std::vector<SkillEntry>& entries);

// Whether two configurations say the same thing (field by field).
bool sameConfig(const Config& a, const Config& b);

}  // namespace sl::kit
