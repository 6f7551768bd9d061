#include "validation/manifest.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "config/rules.h"
#include "support/arena.h"
#include "support/json_decode.h"
#include "support/json_reader.h"
#include "support/unicode.h"

namespace sl {
namespace {

Error decodeRequiredFile(json::Reader& r, RequiredFile& out) {
  return r.readObject([&](const std::string& key) -> Error {
    switch (json::matchField(key, {"path", "bytes", "executable"})) {
      case 0:
        return json::readStringField(r, "path", out.path);
      case 1:
        return json::readInt64Field(r, "bytes", out.bytes);
      case 2:
        return json::readBoolField(r, "executable", out.executable);
      default:
        return json::unknownField(key);
    }
  });
}

Error decodeRequiredFiles(json::Reader& r, std::vector<RequiredFile>& out) {
  // A repeated key replaces the list read before it; null empties it.
  out.clear();
  Result<bool> isNull = r.tryNull();
  if (isNull.error) return isNull.error;
  if (isNull.value) return {};
  return r.readArray([&]() -> Error {
    RequiredFile file;
    Result<bool> elementNull = r.tryNull();
    if (elementNull.error) return elementNull.error;
    if (!elementNull.value) {
      if (Error e = decodeRequiredFile(r, file)) return e;
    }
    out.push_back(std::move(file));
    return {};
  });
}

Error decodePackageValue(json::Reader& r, RuntimePackage& p) {
  Result<bool> isNull = r.tryNull();
  if (isNull.error) return isNull.error;
  if (isNull.value) return {};
  return r.readObject([&](const std::string& key) -> Error {
    switch (json::matchField(key, {"schemaVersion", "launcherProtocolVersion", "skillId",
                                   "runtimeVersion", "platform", "entry", "requiredFiles"})) {
      case 0:
        return json::readInt64Field(r, "schemaVersion", p.schemaVersion);
      case 1:
        return json::readInt64Field(r, "launcherProtocolVersion", p.launcherProtocolVersion);
      case 2:
        return json::readStringField(r, "skillId", p.skillId);
      case 3:
        return json::readStringField(r, "runtimeVersion", p.runtimeVersion);
      case 4:
        return json::readStringField(r, "platform", p.platform);
      case 5:
        return json::readStringField(r, "entry", p.entry);
      case 6:
        return decodeRequiredFiles(r, p.requiredFiles);
      default:
        return json::unknownField(key);
    }
  });
}

Error decodeVersionsValue(json::Reader& r, ProtocolVersions& v) {
  Result<bool> isNull = r.tryNull();
  if (isNull.error) return isNull.error;
  if (isNull.value) return {};
  return r.readObject([&](const std::string& key) -> Error {
    switch (json::matchField(key, {"schemaVersion", "launcherProtocolVersion"})) {
      case 0:
        return json::readInt64Field(r, "schemaVersion", v.schemaVersion);
      case 1:
        return json::readInt64Field(r, "launcherProtocolVersion", v.launcherProtocolVersion);
      default:
        return r.skipValue();
    }
  });
}

// True when every byte is ASCII and none is an upper-case letter: the text
// is its own lower case.
bool isLowerAscii(std::string_view s) {
  // No early exit: the loop has no branch, and the compiler can test many
  // bytes at a time.
  unsigned char other = 0;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    other |= static_cast<unsigned char>((b >> 7) | (static_cast<unsigned char>(b - 'A') < 26));
  }
  return other == 0;
}

}  // namespace

Error decodeJson(std::string_view bytes, RuntimePackage& out) {
  return json::decodeSingleValue(bytes,
                                 [&](json::Reader& r) { return decodePackageValue(r, out); });
}

Error decodeProtocolVersions(std::string_view bytes, ProtocolVersions& out) {
  return json::decodeSingleValue(bytes,
                                 [&](json::Reader& r) { return decodeVersionsValue(r, out); });
}

Error unsafeManifestPathError(std::string reason) {
  return Error::make(std::move(reason), ErrorKind::kUnsafeManifestPath);
}

Error validateManifestPaths(const RuntimePackage& package) {
  // Empty paths pass here; validatePackageFiles refuses them as plain
  // inconsistencies rather than unsafe paths.
  if (!package.entry.empty() && validateRelativePath(package.entry)) {
    return unsafeManifestPathError("运行时入口包含不安全路径");
  }
  // The set views the paths themselves where lower-casing changes nothing
  // (the usual all lower-case ASCII path), and the lower-cased copies kept
  // in `lowered` otherwise; a deque never moves what it holds.
  // Nodes come from one growing buffer and are dropped with it at once.
  Arena nodes;
  ArenaViewSet seen{ArenaViewSet::allocator_type(&nodes)};
  seen.reserve(package.requiredFiles.size());
  std::deque<std::string> lowered;
  for (const RequiredFile& file : package.requiredFiles) {
    if (file.path.empty()) continue;
    if (validateRelativePath(file.path)) {
      return unsafeManifestPathError("必需文件包含不安全路径");
    }
    // Two paths that differ only in letter case name one file on a file
    // system that ignores case.
    std::string_view folded = file.path;
    if (!isLowerAscii(folded)) folded = lowered.emplace_back(unicode::toLowerString(folded));
    if (!seen.insert(folded).second) {
      return unsafeManifestPathError("必需文件路径重复或大小写冲突");
    }
  }
  return {};
}

Error validatePackageFiles(const RuntimePackage& package) {
  if (Error e = validateManifestPaths(package)) return e;
  if (!validVersion(package.runtimeVersion) || package.entry.empty() ||
      package.requiredFiles.empty()) {
    return Error::make("运行时版本、入口或必需文件列表无效");
  }
  bool entryExecutable = false;
  for (const RequiredFile& file : package.requiredFiles) {
    if (file.path.empty() || file.bytes < 0 || file.path == kRuntimeManifestName) {
      return Error::make("必需文件路径或大小无效");
    }
    if (file.path == package.entry) entryExecutable = file.executable;
  }
  if (!entryExecutable) return Error::make("入口必须在必需文件中列出并声明可执行");
  return {};
}

}  // namespace sl
