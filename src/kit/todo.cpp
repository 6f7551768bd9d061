/*
 * Lists what an author still has to do before publishing, each item with its place and its fix. It
 * looks in turn at the configuration's placeholder hosts, the text of SKILL.md, the launchers in
 * their documented places and the runtime's entry. It only reads, and a file it cannot read
 * becomes an item or is passed over, never an error.
 */
#include "kit/todo.h"

#include "image/image.h"
#include "kit/placeholders.h"
#include "kit/report.h"
#include "kit/skill_tree.h"
#include "platform/fs.h"
#include "skill_package/skill_package.h"
#include "support/path_rules.h"

namespace sl::kit {
namespace {

// A file that cannot be opened or read counts as holding no mark, so a missing SKILL.md gives no
// item here.
bool holdsMark(const std::string& path) {
  fs::ReadResult file = fs::readFileLimited(path, kMaxSkillFileBytes);
  return file.openError.ok() && file.readError.ok() &&
         file.bytes.find(kInitPlaceholderMark) != std::string::npos;
}

}  // namespace

std::vector<Todo> publishingTodos(const TodoInputs& in) {
  std::vector<Todo> todos;
  // The caller must have set `config`; its default is null, and it is used here without a test.
  const Config& config = *in.config;
  auto where = [&in](std::string_view relative) {
    return joinPath(kNativeFlavor, in.skillRoot, fromSlash(kNativeFlavor, relative));
  };
  // A configuration taken from a launcher has no JSON file to name, so the commands below show
  // "CONFIG.json" for the author to fill in.
  const std::string configFile = in.fromLauncher ? "CONFIG.json" : in.configSource;
  for (const PlaceholderUrl& p : placeholderUrls(config)) {
    todos.push_back(
        {in.configSource, placeholderLine(p),
         in.fromLauncher
             ? "replace the host in the configuration this launcher was stamped "
               "from, then stamp the launchers again"
             : "replace the host in " + in.configSource + ", then stamp the launchers"});
  }
  if (holdsMark(where("SKILL.md"))) {
    todos.push_back({where("SKILL.md"), "SKILL.md still holds the text init wrote",
                     "describe the Skill for the agent: its description line and what its "
                     "program does"});
  }
  // The documented place, once the Skill uses it: every configured platform
  // has its launcher there, built for it with this configuration.
  Result<fs::FileStatus> folder = fs::status(where(kLauncherDirectory), false);
  // Without this directory no launcher is asked for at all.
  if (folder.ok() && folder.value.type == fs::FileType::kDirectory) {
    for (const auto& [platform, entry] : config.platforms) {
      const std::string path = where(documentedLauncherPath(platform));
      // The kit finds the placeholder launchers beside itself: the fix is
      // one command from wherever the author is.
      const std::string stamp = "skill-launcher-kit launchers --config " + configFile +
                                " --skill " + in.skillRoot + " --platform " + platform;
      // Each test below needs the result of the one before, so a platform gets at most one item:
      // no launcher, the wrong one, or another configuration.
      Result<std::string> bytes = readInput(path, kLauncherFileLimit);
      if (bytes.error) {
        todos.push_back({path, "no launcher for " + platform, stamp});
        continue;
      }
      Result<image::Launcher> launcher = image::readLauncher(bytes.value);
      // Catches a launcher copied to the wrong directory, such as the linux one under a windows
      // platform's name.
      if (launcher.error || launcher.value.region.platform != platform) {
        todos.push_back({path, "this is not the launcher built for " + platform, stamp});
        continue;
      }
      Result<Config> carried = decodeConfig(launcher.value.region.text);
      // Decoded configurations are compared, not their texts, so JSON that differs only in spacing
      // makes no item.
      if (carried.error || !sameConfig(carried.value, config)) {
        todos.push_back(
            {path, "the launcher carries another configuration than " + in.configSource, stamp});
      }
    }
  }
  if (!in.runtimeDir.empty()) {
    auto it = config.platforms.find(in.platform);
    // A platform the configuration does not name has no entry to look for.
    if (it != config.platforms.end()) {
      const std::string entry =
          joinPath(kNativeFlavor, in.runtimeDir, fromSlash(kNativeFlavor, it->second.entry));
      if (holdsMark(entry)) {
        todos.push_back({entry, "the runtime's entry is still the placeholder init wrote",
                         "put the business program for " + in.platform + " there"});
      }
    }
  }
  return todos;
}

}  // namespace sl::kit
