/*
 * Walks a Skill root once and gathers its entries, the launchers among its regular files and the
 * directories that could not be listed; it also builds the documented launcher path and compares
 * two configurations. A launcher is told by its content, never by its name: four bytes rule out
 * other files cheaply, and only then is the file read whole. A file that cannot be read is an
 * error, while a directory below the root that cannot be listed is only recorded.
 */
#include "kit/skill_tree.h"

#include <optional>

#include "image/image.h"
#include "kit/english.h"
#include "kit/report.h"
#include "support/path_rules.h"
#include "validation/walk.h"

namespace sl::kit {

std::string documentedLauncherPath(std::string_view platform) {
  std::string path(kLauncherDirectory);
  path += '/';
  path += platform;
  path += "/skill-launcher";
  path += executableSuffix(platform);
  return path;
}

namespace {

// ELF, PE and 64-bit little-endian Mach-O are told by their first bytes; a universal Mach-O file
// starts otherwise and does not match. The ELF literal is in two pieces because "E" is a hex digit
// and would be taken into the \x7f escape.
bool looksExecutable(std::string_view head) {
  return head.starts_with(
             "\x7f"
             "ELF") ||
         head.starts_with("MZ") || head.starts_with("\xcf\xfa\xed\xfe");
}

// The launcher a regular file of the walk is, if it is one: read through
// the directory that holds it.
Result<std::optional<SkillLauncher>> launcherAt(const WalkEntry& e, const SkillEntry& entry) {
  // Too short for the four bytes asked for below, so an empty or tiny file is not even opened.
  if (entry.size < 4) return {std::nullopt, {}};
  fs::ReadResult head = e.parent->readFileLimited(*e.name, e.nativePath, 4);
  if (Error err = head.openError ? head.openError : head.readError) {
    return {std::nullopt, Error::wrap("cannot read " + entry.nativePath + ": ", err)};
  }
  if (!looksExecutable(head.bytes)) return {std::nullopt, {}};
  // One byte more than the limit is asked for, so that a longer file shows: with a limit of 100, a
  // file of 100 bytes gives 100 and passes, and one of 5000 gives 101 and is refused.
  fs::ReadResult bytes = e.parent->readFileLimited(*e.name, e.nativePath, kLauncherFileLimit + 1);
  if (Error err = bytes.openError ? bytes.openError : bytes.readError) {
    return {std::nullopt, Error::wrap("cannot read " + entry.nativePath + ": ", err)};
  }
  if (bytes.bytes.size() > kLauncherFileLimit) {
    return {std::nullopt, tooLarge(entry.nativePath, kLauncherFileLimit)};
  }
  Result<image::Launcher> launcher = image::readLauncher(bytes.bytes);
  // An executable that is no launcher is no error here: the Skill may hold other programs, and
  // they stay plain entries.
  if (launcher.error) return {std::nullopt, {}};
  SkillLauncher found;
  found.path = entry.path;
  found.platform = launcher.value.region.platform;
  found.configText = launcher.value.region.text;
  // A configuration that does not decode does not drop the launcher: it is listed with the reason
  // in `invalid`, for the callers to report.
  Result<Config> config = decodeConfig(found.configText);
  found.config = std::move(config.value);
  found.invalid = config.error;
  return {std::move(found), {}};
}

}  // namespace

Result<SkillTree> readSkillTree(const std::string& root) {
  Result<SkillTree> r;
  SkillTree& tree = r.value;
  r.error = walkTree(
      root,
      [&](const WalkEntry& e) -> Error {
        // The walk hands over the root itself as "."; it is checked to be a directory and gets no
        // entry of its own.
        if (e.relativePath == ".") {
          if (e.type == fs::FileType::kDirectory) return {};
          return Error::make("cannot list " + root + ": not a directory");
        }
        SkillEntry entry;
        entry.path = e.relativePath;
        entry.name = *e.name;
        entry.nativePath = joinPath(kNativeFlavor, root, fromSlash(kNativeFlavor, entry.path));
        Result<fs::FileStatus> st = e.status();
        if (st.error) return Error::wrap("cannot look at ", st.error);
        entry.type = st.value.type;
        entry.permissions = st.value.permissions;
        entry.size = st.value.size;
        if (entry.type == fs::FileType::kRegular) {
          // Must come before the entry is moved into the list below, since launcherAt reads its
          // path and size.
          Result<std::optional<SkillLauncher>> launcher = launcherAt(e, entry);
          if (launcher.error) return launcher.error;
          if (launcher.value) tree.launchers.push_back(std::move(*launcher.value));
        }
        tree.entries.push_back(std::move(entry));
        return {};
      },
      [&](const WalkEntry& dir, const Error& why) -> Error {
        // The root itself must be readable; below it, the walk goes on and
        // the callers say what they could not look at.
        if (dir.relativePath == ".") return Error::wrap("cannot list ", why);
        tree.unreadable.push_back(
            {joinPath(kNativeFlavor, root, fromSlash(kNativeFlavor, dir.relativePath)), why});
        return {};
      });
  return r;
}

std::vector<std::string> configDifferences(const Config& a, const Config& b) {
  std::vector<std::string> out;
  auto compare = [&out](std::string_view field, const std::string& x, const std::string& y) {
    if (x != y) out.push_back(std::string(field) + ": " + shown(x) + " against " + shown(y));
  };
  compare("schemaVersion", std::to_string(a.schemaVersion), std::to_string(b.schemaVersion));
  compare("launcherProtocolVersion", std::to_string(a.launcherProtocolVersion),
          std::to_string(b.launcherProtocolVersion));
  compare("skillId", a.skillId, b.skillId);
  compare("skillVersion", a.skillVersion, b.skillVersion);
  compare("installDocUrl", a.installDocUrl, b.installDocUrl);
  compare("runtimeArchiveUrlTemplate", a.runtimeArchiveUrlTemplate, b.runtimeArchiveUrlTemplate);
  compare("skillArchiveUrlTemplate", a.skillArchiveUrlTemplate, b.skillArchiveUrlTemplate);
  // This loop takes every platform of `a`, the next only those `a` lacks, so a platform in both is
  // compared once. With linux in `a` and linux and windows in `b`, windows comes from the second
  // loop as "(none)" against its entry.
  for (const auto& [key, value] : a.platforms) {
    auto it = b.platforms.find(key);
    compare("platforms." + key + ".entry", value.entry,
            it == b.platforms.end() ? std::string("(none)") : it->second.entry);
  }
  for (const auto& [key, value] : b.platforms) {
    if (a.platforms.count(key) == 0) {
      compare("platforms." + key + ".entry", "(none)", value.entry);
    }
  }
  return out;
}

}  // namespace sl::kit
