#include "kit/runtime_unpack.h"

#include <set>

#include "config/rules.h"
#include "kit/deflate.h"
#include "kit/report.h"
#include "platform/directories.h"
#include "platform/file_write.h"
#include "platform/fs.h"
#include "support/path_rules.h"

namespace sl::kit {
namespace {

constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kRegular = 0100000;
constexpr std::uint32_t kDirectoryType = 0040000;
constexpr std::uint32_t kLink = 0120000;
// Runtime archives are far below this; a file this large is no runtime ZIP.
constexpr std::size_t kArchiveLimit = std::size_t{1} << 31;

struct Member {
  ZipMemberInfo info;
  std::string data;
};

std::uint32_t get16(std::string_view b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
std::uint32_t get32(std::string_view b, std::size_t at) {
  return get16(b, at) | get16(b, at + 2) << 16;
}

// The members of a ZIP archive with their data, CRCs checked.
// TODO(zip reader): the kit's ZIP reader replaces this walk once it lands;
// until then deflated members are refused.
Result<std::vector<Member>> readMembers(std::string_view zip) {
  Result<std::vector<Member>> r;
  auto bad = [&r](const std::string& why) {
    r.error = Error::make("not a ZIP archive the kit can read: " + why);
    return r;
  };
  if (zip.size() < 22) return bad("too short");
  std::size_t end = zip.size() - 22;
  for (;; --end) {
    if (get32(zip, end) == 0x06054b50) break;
    if (end == 0 || zip.size() - end > 22 + 0xffff) return bad("no end of central directory");
  }
  const std::uint32_t count = get16(zip, end + 10);
  std::size_t at = get32(zip, end + 16);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || get32(zip, at) != 0x02014b50) return bad("a damaged central directory");
    const std::uint32_t madeBy = get16(zip, at + 4) >> 8;
    const std::uint32_t flags = get16(zip, at + 8);
    const std::uint32_t method = get16(zip, at + 10);
    const std::uint32_t crc = get32(zip, at + 16);
    const std::uint32_t packed = get32(zip, at + 20);
    const std::uint32_t size = get32(zip, at + 24);
    const std::uint32_t nameLength = get16(zip, at + 28);
    const std::uint32_t extra = get16(zip, at + 30);
    const std::uint32_t comment = get16(zip, at + 32);
    const std::uint32_t attributes = get32(zip, at + 38);
    const std::uint32_t offset = get32(zip, at + 42);
    if (at + 46 + nameLength > zip.size()) return bad("a damaged central directory");
    Member m;
    m.info.name = std::string(zip.substr(at + 46, nameLength));
    m.info.unixModeKnown = madeBy == 3 && (attributes >> 16) != 0;
    m.info.unixMode = attributes >> 16;
    m.info.directory = m.info.name.ends_with("/") ||
                       (m.info.unixModeKnown && (m.info.unixMode & kTypeMask) == kDirectoryType);
    at += 46 + nameLength + extra + comment;
    if (flags & 1) return bad(m.info.name + " is encrypted");
    if (offset + 30 > zip.size() || get32(zip, offset) != 0x04034b50) {
      return bad(m.info.name + ": a damaged local header");
    }
    const std::size_t data = offset + 30 + get16(zip, offset + 26) + get16(zip, offset + 28);
    if (data + packed > zip.size()) return bad(m.info.name + " is cut short");
    const std::string_view stored = zip.substr(data, packed);
    if (method == 0) {
      m.data = std::string(stored);
    } else {
      return bad(m.info.name + " is compressed (method " + std::to_string(method) +
                 "); the kit's ZIP reader for compressed members is not in this build yet");
    }
    if (m.data.size() != size || crc32(m.data) != crc) {
      return bad(m.info.name + ": its CRC or size does not match its data");
    }
    r.value.push_back(std::move(m));
  }
  return r;
}

}  // namespace

std::string memberRefusal(const ZipMemberInfo& member) {
  std::string_view name = member.name;
  if (member.unixModeKnown) {
    const std::uint32_t type = member.unixMode & kTypeMask;
    if (type == kLink) return "a symbolic link; a careful agent unpacks no links";
    if (type != 0 && type != kRegular && type != kDirectoryType) {
      return "a special file (neither a file nor a directory)";
    }
  }
  if (name.empty()) return "an empty name";
  if (name.front() == '/' || name.front() == '\\' ||
      (name.size() >= 2 && name[1] == ':')) {
    return "an absolute path; members must be relative to the runtime directory";
  }
  if (member.directory) name.remove_suffix(1);
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::string_view segment =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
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
  Result<std::string> bytes = readInput(zipPath, kArchiveLimit);
  if (bytes.error) return {{}, bytes.error};
  Result<std::vector<Member>> members = readMembers(bytes.value);
  if (members.error) return {{}, Error::make(zipPath + ": " + members.error.message())};
  // Every member is judged before the first byte is written.
  std::set<std::string> seen;
  for (const Member& m : members.value) {
    const std::string why = memberRefusal(m.info);
    if (!why.empty()) {
      return {{}, Error::make(zipPath + ": member '" + m.info.name + "' is refused: " + why +
                              "; nothing was unpacked")};
    }
    std::string key = m.info.name;
    if (m.info.directory) key.pop_back();
    if (!seen.insert(key).second) {
      return {{}, Error::make(zipPath + ": member '" + m.info.name +
                              "' comes twice; nothing was unpacked")};
    }
  }
  Result<fs::FileStatus> there = fs::status(directory, false);
  if (there.ok()) {
    return {{}, Error::make(directory + " exists already; the runtime goes into a new, clean "
                            "directory")};
  }
  if (Error e = fs::createDirectories(directory)) return {{}, e};
  UnpackSummary summary;
  for (const Member& m : members.value) {
    std::string relative = m.info.name;
    if (m.info.directory) relative.pop_back();
    const std::string target = joinPath(kNativeFlavor, directory, fromSlash(kNativeFlavor, relative));
    if (m.info.directory) {
      if (Error e = fs::createDirectories(target)) return {{}, e};
      continue;
    }
    if (Error e = fs::createDirectories(dirPath(kNativeFlavor, target))) return {{}, e};
    const bool executable = m.info.unixModeKnown && (m.info.unixMode & 0111) != 0;
    if (Error e = fs::replaceFile(target, m.data, executable ? 0755 : 0644)) return {{}, e};
    ++summary.files;
    if (executable) ++summary.executables;
  }
  return {summary, {}};
}

}  // namespace sl::kit
