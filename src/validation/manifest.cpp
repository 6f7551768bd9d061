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
#include "texts/texts.h"

namespace sl {
namespace {

enum class FileField { kPath, kBytes, kExecutable };
constexpr json::FieldName<FileField> kFileFields[] = {
    {"path", FileField::kPath},
    {"bytes", FileField::kBytes},
    {"executable", FileField::kExecutable},
};

Error decodeRequiredFile(json::Reader& r, RequiredFile& out) {
  return r.readObject([&](const std::string& key) -> Error {
    const std::optional<FileField> field = json::matchField(key, kFileFields);
    if (!field) return json::unknownField(key, r.offset());
    switch (*field) {
      case FileField::kPath:
        return json::readStringField(r, "path", out.path);
      case FileField::kBytes:
        return json::readInt64Field(r, "bytes", out.bytes);
      case FileField::kExecutable:
        return json::readBoolField(r, "executable", out.executable);
    }
    return {};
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

enum class PackageField {
  kSchemaVersion,
  kLauncherProtocolVersion,
  kSkillId,
  kRuntimeVersion,
  kPlatform,
  kEntry,
  kRequiredFiles,
};
constexpr json::FieldName<PackageField> kPackageFields[] = {
    {"schemaVersion", PackageField::kSchemaVersion},
    {"launcherProtocolVersion", PackageField::kLauncherProtocolVersion},
    {"skillId", PackageField::kSkillId},
    {"runtimeVersion", PackageField::kRuntimeVersion},
    {"platform", PackageField::kPlatform},
    {"entry", PackageField::kEntry},
    {"requiredFiles", PackageField::kRequiredFiles},
};

Error decodePackageValue(json::Reader& r, RuntimePackage& p) {
  Result<bool> isNull = r.tryNull();
  if (isNull.error) return isNull.error;
  if (isNull.value) return {};
  return r.readObject([&](const std::string& key) -> Error {
    const std::optional<PackageField> field = json::matchField(key, kPackageFields);
    if (!field) return json::unknownField(key, r.offset());
    switch (*field) {
      case PackageField::kSchemaVersion:
        return json::readInt64Field(r, "schemaVersion", p.schemaVersion);
      case PackageField::kLauncherProtocolVersion:
        return json::readInt64Field(r, "launcherProtocolVersion", p.launcherProtocolVersion);
      case PackageField::kSkillId:
        return json::readStringField(r, "skillId", p.skillId);
      case PackageField::kRuntimeVersion:
        return json::readStringField(r, "runtimeVersion", p.runtimeVersion);
      case PackageField::kPlatform:
        return json::readStringField(r, "platform", p.platform);
      case PackageField::kEntry:
        return json::readStringField(r, "entry", p.entry);
      case PackageField::kRequiredFiles:
        return decodeRequiredFiles(r, p.requiredFiles);
    }
    return {};
  });
}

Error decodeVersionsValue(json::Reader& r, ProtocolVersions& v) {
  Result<bool> isNull = r.tryNull();
  if (isNull.error) return isNull.error;
  if (isNull.value) return {};
  // Only the two version keys of the full record are read here.
  static constexpr json::FieldName<PackageField> kVersionFields[] = {
      {"schemaVersion", PackageField::kSchemaVersion},
      {"launcherProtocolVersion", PackageField::kLauncherProtocolVersion},
  };
  return r.readObject([&](const std::string& key) -> Error {
    const std::optional<PackageField> field = json::matchField(key, kVersionFields);
    if (field == PackageField::kSchemaVersion) {
      return json::readInt64Field(r, "schemaVersion", v.schemaVersion);
    }
    if (field == PackageField::kLauncherProtocolVersion) {
      return json::readInt64Field(r, "launcherProtocolVersion", v.launcherProtocolVersion);
    }
    return r.skipValue();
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
  return json::decodeSingleValue(bytes, text::kSingleValueMessage,
                                 [&](json::Reader& r) { return decodePackageValue(r, out); });
}

Error decodeProtocolVersions(std::string_view bytes, ProtocolVersions& out) {
  return json::decodeSingleValue(bytes, text::kSingleValueMessage,
                                 [&](json::Reader& r) { return decodeVersionsValue(r, out); });
}

Error unsafeManifestPathError(std::string_view reason, std::string_view path, const Error& rule) {
  return Error::withDetail(std::string(reason), ErrorKind::kUnsafeManifestPath, std::string(path))
      .because(rule);
}

namespace {

// The one walk of the path rules: each error goes to `report`, which says
// whether to go on.
template <typename Report>
void walkManifestPaths(const RuntimePackage& package, Report report) {
  // Empty paths pass here; validatePackageFiles refuses them as plain
  // inconsistencies rather than unsafe paths.
  if (!package.entry.empty()) {
    if (Error rule = validateRelativePath(package.entry)) {
      if (!report(unsafeManifestPathError(text::kUnsafeEntryPathMessage, package.entry, rule))) {
        return;
      }
    }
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
    if (Error rule = validateRelativePath(file.path)) {
      if (!report(unsafeManifestPathError(text::kUnsafeRequiredPathMessage, file.path, rule))) {
        return;
      }
      continue;
    }
    // Two paths that differ only in letter case name one file on a file
    // system that ignores case.
    std::string_view folded = file.path;
    if (!isLowerAscii(folded)) folded = lowered.emplace_back(unicode::toLowerString(folded));
    if (!seen.insert(folded).second) {
      if (!report(unsafeManifestPathError(text::kRequiredPathClashMessage, file.path, {}))) return;
    }
  }
}

}  // namespace

Error validateManifestPaths(const RuntimePackage& package) {
  Error first;
  walkManifestPaths(package, [&first](Error e) {
    first = std::move(e);
    return false;
  });
  return first;
}

std::vector<Error> manifestPathErrors(const RuntimePackage& package) {
  std::vector<Error> all;
  walkManifestPaths(package, [&all](Error e) {
    all.push_back(std::move(e));
    return true;
  });
  return all;
}

Error validatePackageFiles(const RuntimePackage& package) {
  if (Error e = validateManifestPaths(package)) return e;
  if (!validVersion(package.runtimeVersion) || package.entry.empty() ||
      package.requiredFiles.empty()) {
    return Error::of(ErrorKind::kManifestFields, text::kManifestFieldsMessage);
  }
  bool entryExecutable = false;
  for (const RequiredFile& file : package.requiredFiles) {
    if (file.path.empty() || file.bytes < 0 || file.path == kRuntimeManifestName) {
      return Error::withDetail(std::string(text::kRequiredFileInvalidMessage),
                               ErrorKind::kManifestFileInvalid, file.path);
    }
    if (file.path == package.entry) entryExecutable = file.executable;
  }
  if (!entryExecutable) {
    return Error::of(ErrorKind::kEntryNotExecutable, text::kEntryNotExecutableMessage);
  }
  return {};
}

}  // namespace sl
