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
  std::string name;        // its last name
  std::string nativePath;  // the Skill root joined with it
  fs::FileType type = fs::FileType::kOther;
  std::uint32_t permissions = 0;
  std::int64_t size = 0;
};

struct SkillLauncher {
  std::string path;        // as in SkillEntry
  std::string platform;    // the key the launcher was built for
  std::string configText;  // its configuration text, as embedded
  Config config;           // decoded; meaningful when `invalid` is empty
  Error invalid;           // why the launcher would answer manifest_invalid
};

// A directory of the Skill that could not be opened or listed.
struct UnreadableDirectory {
  std::string nativePath;
  Error why;
};

struct SkillTree {
  // Every entry below the root, in the walk's order (validation/walk.h);
  // links are reported as links and never followed.
  std::vector<SkillEntry> entries;
  // The launchers among its regular files, recognised by their
  // configuration region wherever they are and whatever their names. A
  // file that starts like an executable but holds no configuration region
  // is no launcher.
  std::vector<SkillLauncher> launchers;
  // Directories the walk could not open or list; nothing below them is in
  // `entries`.
  std::vector<UnreadableDirectory> unreadable;
};

// Walks the Skill root `root` by directory handles, so that neither its
// depth nor the length of its paths is bounded.
Result<SkillTree> readSkillTree(const std::string& root);

// Where two configurations differ, field by field, each as "FIELD: A
// against B" (the values shown safely); empty when they say the same thing.
std::vector<std::string> configDifferences(const Config& a, const Config& b);

}  // namespace sl::kit
