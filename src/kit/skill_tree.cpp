#include "kit/skill_tree.h"

#include "image/image.h"
#include "kit/report.h"
#include "support/path_rules.h"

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

Error walk(const std::string& native, const std::string& relative, std::vector<SkillEntry>& out) {
  Result<std::vector<fs::DirectoryEntry>> listing = fs::listDirectory(native);
  if (listing.error) return Error::wrap("cannot list ", listing.error);
  for (const fs::DirectoryEntry& e : listing.value) {
    SkillEntry entry;
    entry.path = relative.empty() ? e.name : relative + "/" + e.name;
    entry.nativePath = joinPath(kNativeFlavor, native, e.name);
    Result<fs::FileStatus> st = fs::status(entry.nativePath, false);
    if (st.error) return Error::wrap("cannot look at ", st.error);
    entry.type = st.value.type;
    entry.permissions = st.value.permissions;
    entry.size = st.value.size;
    const bool directory = entry.type == fs::FileType::kDirectory;
    std::string childNative = entry.nativePath;
    std::string childRelative = entry.path;
    out.push_back(std::move(entry));
    if (directory) {
      if (Error err = walk(childNative, childRelative, out)) return err;
    }
  }
  return {};
}

bool looksExecutable(std::string_view head) {
  return head.starts_with(
             "\x7f"
             "ELF") ||
         head.starts_with("MZ") || head.starts_with("\xcf\xfa\xed\xfe");
}

}  // namespace

Result<std::vector<SkillEntry>> walkSkillTree(const std::string& root) {
  Result<std::vector<SkillEntry>> r;
  r.error = walk(root, "", r.value);
  return r;
}

Result<std::vector<SkillLauncher>> findLaunchers(const std::vector<SkillEntry>& entries) {
  Result<std::vector<SkillLauncher>> r;
  for (const SkillEntry& e : entries) {
    if (e.type != fs::FileType::kRegular || e.size < 4) continue;
    fs::ReadResult head = fs::readFileLimited(e.nativePath, 4);
    if (Error err = head.openError ? head.openError : head.readError) {
      r.error = Error::wrap("cannot read " + e.nativePath + ": ", err);
      return r;
    }
    if (!looksExecutable(head.bytes)) continue;
    Result<std::string> bytes = readInput(e.nativePath, kLauncherFileLimit);
    if (bytes.error) {
      r.error = bytes.error;
      return r;
    }
    Result<image::Launcher> launcher = image::readLauncher(bytes.value);
    if (launcher.error) continue;
    SkillLauncher found;
    found.path = e.path;
    found.platform = launcher.value.region.platform;
    found.configText = launcher.value.region.text;
    Result<Config> config = decodeConfig(found.configText);
    found.config = std::move(config.value);
    found.invalid = config.error;
    r.value.push_back(std::move(found));
  }
  return r;
}

bool sameConfig(const Config& a, const Config& b) {
  if (a.schemaVersion != b.schemaVersion ||
      a.launcherProtocolVersion != b.launcherProtocolVersion || a.skillId != b.skillId ||
      a.skillVersion != b.skillVersion || a.installDocUrl != b.installDocUrl ||
      a.runtimeArchiveUrlTemplate != b.runtimeArchiveUrlTemplate ||
      a.skillArchiveUrlTemplate != b.skillArchiveUrlTemplate ||
      a.platforms.size() != b.platforms.size()) {
    return false;
  }
  for (const auto& [key, value] : a.platforms) {
    auto it = b.platforms.find(key);
    if (it == b.platforms.end() || it->second.entry != value.entry) return false;
  }
  return true;
}

}  // namespace sl::kit
