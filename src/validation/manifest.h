// The runtime package manifest (runtime-package.json): its records, the two
// decodings (the lenient one that reads only the protocol versions, and the
// strict one of the whole record) and the consistency rules of its file
// list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace sl {

inline constexpr std::string_view kRuntimeManifestName = "runtime-package.json";

// The most bytes of runtime-package.json the launcher reads (2 MiB); it
// reads one byte more so that a larger file is told apart from one exactly
// at the limit.
inline constexpr std::size_t kMaxManifestBytes = 2 * 1024 * 1024;

struct RequiredFile {
  std::string path;
  std::int64_t bytes = 0;
  bool executable = false;
};

struct RuntimePackage {
  std::int64_t schemaVersion = 0;
  std::int64_t launcherProtocolVersion = 0;
  std::string skillId;
  std::string runtimeVersion;
  std::string platform;
  std::string entry;
  std::vector<RequiredFile> requiredFiles;
};

// Strict decoding of exactly one JSON object: keys matched exactly, else by
// case folding; a key that selects no field fails at every level; null
// leaves a field empty (a null element of requiredFiles is an empty file).
Error decodeJson(std::string_view bytes, RuntimePackage& out);

struct ProtocolVersions {
  std::int64_t schemaVersion = 0;
  std::int64_t launcherProtocolVersion = 0;
};

// Lenient decoding that reads only the two protocol versions, so that a
// manifest made for a newer protocol can be told apart from a broken one:
// every other key is skipped whatever it holds, but the whole content must
// still be one well-formed JSON value.
Error decodeProtocolVersions(std::string_view bytes, ProtocolVersions& out);

// An error of kind kUnsafeManifestPath whose text is `reason`, naming `path`
// (its detail) and the path rule it breaks (its cause; none for a clash).
Error unsafeManifestPathError(std::string_view reason, std::string_view path, const Error& rule);

// The path rules: a safe entry, safe required paths and no two required
// paths equal after lower-casing. Every error is of kind kUnsafeManifestPath.
Error validateManifestPaths(const RuntimePackage& package);

// Every error of the path rules, in the order validateManifestPaths meets
// them (it returns the first): for the kit, which names every such path.
std::vector<Error> manifestPathErrors(const RuntimePackage& package);

// All consistency rules, the path rules first.
Error validatePackageFiles(const RuntimePackage& package);

}  // namespace sl
