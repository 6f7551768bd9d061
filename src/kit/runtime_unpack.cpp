/*
 * Unpacks a runtime archive in two passes over the same entries. The first judges names, types,
 * duplicates and checksums without touching the disk; the second creates the directory and writes
 * the files. Because the passes are separate, a refusal of the last member still leaves the disk
 * as it was. memberRefusal holds the rules for one member and works on a ZipMemberInfo alone,
 * without the archive.
 */
#include "kit/runtime_unpack.h"

#include <set>

#include "config/rules.h"
#include "kit/report.h"
#include "kit/zip_reader.h"
#include "platform/fs.h"
#include "platform/write/directories.h"
#include "platform/write/file_write.h"
#include "support/path_rules.h"

namespace sl::kit {
namespace {

// Octal file type bits of a Unix mode: 0100755 masked gives 0100000, a regular file, and 0120777
// gives 0120000, a link.
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kRegular = 0100000;
constexpr std::uint32_t kDirectoryType = 0040000;
constexpr std::uint32_t kLink = 0120000;
}  // namespace

std::string memberRefusal(const ZipMemberInfo& member) {
  std::string_view name = member.name;
  if (member.unixModeKnown) {
    const std::uint32_t type = member.unixMode & kTypeMask;
    if (type == kLink) return "a symbolic link; a careful agent unpacks no links";
    // Type 0 passes: such a mode holds permission bits but no file type.
    if (type != 0 && type != kRegular && type != kDirectoryType) {
      return "a special file (neither a file nor a directory)";
    }
  }
  if (name.empty()) return "an empty name";
  if (name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':')) {
    return "an absolute path; members must be relative to the runtime directory";
  }
  // One trailing slash marks a directory and is not part of its path; left on, it would count as
  // an empty segment below.
  if (member.directory && name.ends_with("/")) name.remove_suffix(1);
  std::size_t start = 0;
  // With "a/../b" the first slash is at 1, giving "a"; the next search starts at 2, finds the
  // slash at 4 and gives "..", which is refused. The last segment has no slash after it and ends
  // the loop.
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::string_view segment = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "..") return "a '..' segment, which would leave the runtime directory";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (name.find('\\') != std::string_view::npos) {
    return "a backslash, which some systems take as a separator";
  }
  if (validateRelativePath(name)) {
    return "a path the launcher refuses (empty or '.' segments, control or reserved characters, "
           "a device name)";
  }
  return {};
}

Result<UnpackSummary> unpackRuntimeZip(const std::string& zipPath, const std::string& directory) {
  Result<ZipReader> zip = ZipReader::open(zipPath);
  if (zip.error) return {{}, zip.error};
  const std::vector<ZipEntry>& entries = zip.value.entries();
  auto infoOf = [](const ZipEntry& e) {
    ZipMemberInfo info;
    info.name = e.name;
    info.unixMode = e.unixMode();
    // A mode of 0 counts as not recorded, so memberRefusal skips its type check.
    info.unixModeKnown = info.unixMode != 0;
    info.directory = e.isDirectory();
    return info;
  };
  // Every member is judged, and its bytes checked against their CRC, before
  // the first byte is written.
  std::set<std::string> seen;
  for (const ZipEntry& e : entries) {
    const ZipMemberInfo info = infoOf(e);
    std::string why = memberRefusal(info);
    if (why.empty() && e.isLink()) why = "a symbolic link; a careful agent unpacks no links";
    if (!why.empty()) {
      return {{},
              Error::make(zipPath + ": member '" + e.name + "' is refused: " + why +
                          "; nothing was unpacked")};
    }
    // Without the trailing slash a directory "a/" and a file "a" share one key, so the pair is
    // refused as a duplicate.
    std::string key = e.name;
    if (!key.empty() && key.back() == '/') key.pop_back();
    if (!seen.insert(key).second) {
      return {{},
              Error::make(zipPath + ": member '" + e.name + "' comes twice; nothing was unpacked")};
    }
    // The sink drops the bytes and returns an empty Error; extract runs here for its verdict
    // alone.
    if (Error bad = zip.value.extract(e, [](std::string_view) { return Error(); })) {
      return {{}, bad};
    }
  }
  Result<fs::FileStatus> there = fs::status(directory, false);
  if (there.ok()) {
    return {{},
            Error::make(directory + " exists already; the runtime goes into a new, clean "
                                    "directory")};
  }
  if (Error e = fs::createDirectories(directory)) return {{}, e};
  UnpackSummary summary;
  for (const ZipEntry& e : entries) {
    const ZipMemberInfo info = infoOf(e);
    std::string relative = e.name;
    if (info.directory) {
      while (!relative.empty() && relative.back() == '/') relative.pop_back();
    }
    const std::string target =
        joinPath(kNativeFlavor, directory, fromSlash(kNativeFlavor, relative));
    if (info.directory) {
      if (Error err = fs::createDirectories(target)) return {{}, err};
      continue;
    }
    // An archive need not list a file's directories, or may list them later, so the parent is
    // created here.
    if (Error err = fs::createDirectories(dirPath(kNativeFlavor, target))) return {{}, err};
    Result<std::string> bytes = zip.value.read(e, e.size);
    if (bytes.error) return {{}, bytes.error};
    // One execute bit, whether owner, group or other, is enough: 0100744 & 0111 is 0100, so the
    // file gets 0755. A mode of 0100644, or an unrecorded one, gives 0644.
    const bool executable = (info.unixMode & 0111) != 0;
    if (Error err = fs::replaceFile(target, bytes.value, executable ? 0755 : 0644))
      return {{}, err};
    ++summary.files;
    if (executable) ++summary.executables;
  }
  return {summary, {}};
}

}  // namespace sl::kit
